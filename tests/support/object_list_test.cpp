/*
 * Exercises TObjectList and the sorted TSortedObjectList: index checks and their error texts,
 * capacity growth, which operations free items, neighbour and search lookups, the duplicate modes
 * of sorted lists, and streaming items through the class registry by name. TItem counts its living
 * instances in a static counter. The fixture zeroes that counter before each test and expects it
 * back at zero afterwards, so every test must delete exactly the items that no list owns. The
 * streaming tests register TItem with a factory and a one-byte reader and writer, then unregister
 * it, so the registry holds nothing between tests.
 */
#include "support/object_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_stream.h"
#include "platform/platform_errors.h"
#include "support/class_registry.h"
#include "support/sorted_object_list.h"

namespace {

// An item that counts its living instances, so that tests see what a list frees.
struct TItem : TObject {
  explicit TItem(int k = 0, std::string t = "") : key(k), tag(std::move(t)) { ++alive; }
  ~TItem() override { --alive; }
  std::string ClassName() const override { return "TItem"; }
  int key;
  std::string tag;
  static int alive;
};
int TItem::alive = 0;

class TItemList : public TSortedObjectList {
 public:
  using TSortedObjectList::TSortedObjectList;
  // Orders items by ascending key. A result of zero makes two items duplicates under the list's
  // duplicate mode.
  int Compare(TKey first, TKey second) const override {
    return static_cast<const TItem*>(first)->key - static_cast<const TItem*>(second)->key;
  }
};

// Returns the tags in list order, so for a sorted list the result shows the order the list chose.
std::vector<std::string> Tags(const TObjectList& list) {
  std::vector<std::string> tags;
  for (int32_t i = 0; i < list.Count(); ++i) tags.push_back(list.ItemAs<TItem>(i)->tag);
  return tags;
}

// Returns the message of an EListError thrown by action, or "(no error)" when action returns
// normally. Any other exception passes through to the test.
template <class F>
std::string ListErrorOf(F action) {
  try {
    action();
  } catch (const EListError& e) {
    return e.what();
  }
  return "(no error)";
}

class ObjectList : public testing::Test {
 protected:
  void SetUp() override { TItem::alive = 0; }
  void TearDown() override { EXPECT_EQ(TItem::alive, 0) << "items leaked"; }
};

TEST_F(ObjectList, InsertAcceptsZeroToCountOnly) {
  struct Case {
    int32_t index;
    const char* error;
  };
  const Case cases[] = {{3, nullptr},
                        {0, nullptr},
                        {4, "List index out of bounds (4)"},
                        {-1, "List index out of bounds (-1)"}};
  // Each case starts from a fresh list of three items, so a failed insert can be checked against
  // an unchanged count.
  for (const Case& c : cases) {
    TObjectList list;
    for (int i = 0; i < 3; ++i) list.Add(new TItem(i, std::to_string(i)));
    auto* item = new TItem(9, "new");
    // The list does not take a refused item, so the test deletes it to bring the alive count back
    // to zero.
    if (c.error) {
      EXPECT_EQ(ListErrorOf([&] { list.Insert(c.index, item); }), c.error);
      delete item;
      EXPECT_EQ(list.Count(), 3);
    } else {
      list.Insert(c.index, item);
      EXPECT_EQ(list.Get(c.index), item);
      EXPECT_EQ(list.Count(), 4);
    }
  }
}

TEST_F(ObjectList, CapacityGrowsByFourEightThenSixteen) {
  struct Case {
    int items;
    int32_t capacity;
  };
  // Capacity grows by 4 from 0 and from 4, by 8 from 8, and by 16 from 16 onwards. For example, 9
  // items push 8 to 16, 17 push 16 to 32, and 33 push 32 to 48.
  const Case cases[] = {{1, 4},   {4, 4},   {5, 8},   {8, 8},  {9, 16},
                        {16, 16}, {17, 32}, {33, 48}, {49, 64}};
  for (const Case& c : cases) {
    TObjectList list;
    for (int i = 0; i < c.items; ++i) list.Add(new TItem);
    EXPECT_EQ(list.Capacity(), c.capacity) << c.items << " items";
  }
}

TEST_F(ObjectList, GetOutsideTheListRaises) {
  TObjectList list;
  list.Add(new TItem);
  // Index Count (1 here) is already out of range for Get and Put, unlike Insert, which accepts it.
  EXPECT_EQ(ListErrorOf([&] { list.Get(1); }), "List index out of bounds (1)");
  EXPECT_EQ(ListErrorOf([&] { list.Get(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(ListErrorOf([&] { list.Put(1, nullptr); }), "List index out of bounds (1)");
}

TEST_F(ObjectList, SetCapacityAndSetCountRefuseImpossibleSizes) {
  TObjectList list;
  for (int i = 0; i < 3; ++i) list.Add(new TItem);
  // Capacity may not drop below Count, and 536870911 is refused as too large. After both errors
  // and the negative count, the three items remain.
  EXPECT_EQ(ListErrorOf([&] { list.SetCapacity(2); }), "List index out of bounds (2)");
  EXPECT_EQ(ListErrorOf([&] { list.SetCapacity(0x1FFFFFFF); }),
            "List index out of bounds (536870911)");
  EXPECT_EQ(ListErrorOf([&] { list.SetCount(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(list.Count(), 3);
}

TEST_F(ObjectList, SetCountAddsEmptySlotsAndDropsWithoutFreeing) {
  TObjectList list;
  auto* a = new TItem(1);
  auto* b = new TItem(2);
  list.Add(a);
  list.Add(b);
  // Growing through SetCount sets capacity to exactly the new count, 5, not to a growth step, and
  // fills the new slots with nullptr.
  list.SetCount(5);
  EXPECT_EQ(list.Capacity(), 5);
  EXPECT_EQ(list.Get(4), nullptr);
  // Shrinking only forgets b, so the test must free it. a is still owned and goes with the list.
  list.SetCount(1);
  EXPECT_EQ(TItem::alive, 2) << "shrinking freed an item";
  delete b;
}

TEST_F(ObjectList, PutReplacesWithoutFreeing) {
  TObjectList list;
  auto* old = new TItem(1);
  list.Add(old);
  // Put frees nothing: the old item stays with the test, and the list owns the new one.
  list.Put(0, new TItem(2));
  EXPECT_EQ(TItem::alive, 2);
  delete old;
}

TEST_F(ObjectList, OwningListFreesItsItemsAndOthersDoNot) {
  auto* kept = new TItem;
  {
    TObjectList owning;
    owning.Add(new TItem);
    owning.Add(new TItem);
    TObjectList borrowing;
    // With OwnsItems off the list frees nothing, so only kept survives the scope.
    borrowing.OwnsItems = false;
    borrowing.Add(kept);
  }
  EXPECT_EQ(TItem::alive, 1);
  delete kept;
}

TEST_F(ObjectList, FirstLastAndNeighbour) {
  TObjectList empty;
  // On an empty list, a null start going backwards asks for index Count - 1, which is -1, and
  // First asks for index 0. Both raise.
  EXPECT_EQ(ListErrorOf([&] { empty.Neighbour(nullptr, false); }), "List index out of bounds (-1)");
  EXPECT_EQ(ListErrorOf([&] { empty.First(); }), "List index out of bounds (0)");

  TObjectList list;
  auto* a = new TItem(1);
  auto* b = new TItem(2);
  list.Add(a);
  list.Add(b);
  // A null start yields the first item going forwards and the last going backwards. Stepping off
  // either end yields nullptr rather than an error.
  EXPECT_EQ(list.Neighbour(nullptr, true), a);
  EXPECT_EQ(list.Neighbour(nullptr, false), b);
  EXPECT_EQ(list.Neighbour(a, true), b);
  EXPECT_EQ(list.Neighbour(b, true), nullptr);
  EXPECT_EQ(list.Neighbour(a, false), nullptr);
  TItem stranger;
  // An object that is not in the list raises an error naming its class.
  EXPECT_EQ(ListErrorOf([&] { list.Neighbour(&stranger, true); }),
            "tObject TItem not in item list");
}

TEST_F(ObjectList, IndexOfFindsTheSameObjectOnly) {
  TObjectList list;
  auto* a = new TItem(1);
  list.Add(a);
  // A plain list finds only the very same object; an equal key is not enough.
  TItem twin(1);
  EXPECT_EQ(list.IndexOf(a), 0);
  EXPECT_EQ(list.IndexOf(&twin), -1);
}

TEST_F(ObjectList, SortedListsApplyTheirDuplicatePolicy) {
  struct Case {
    TDuplicateMode mode;
    std::vector<std::string> expected;
    const char* error;
  };
  // With accepted duplicates, the new equal item lands before the existing one. Ignored duplicates
  // are dropped silently, and rejected ones raise. In both refusing modes the list does not keep
  // the item.
  const Case cases[] = {
      {TDuplicateMode::DuplicatesAccepted, {"A2", "A1", "B"}, nullptr},
      {TDuplicateMode::DuplicatesIgnored, {"A1", "B"}, nullptr},
      {TDuplicateMode::DuplicatesRejected, {"A1", "B"}, "Duplicate Object index"},
  };
  for (const Case& c : cases) {
    TItemList list(c.mode);
    list.Add(new TItem(1, "A1"));
    list.Add(new TItem(2, "B"));
    auto* second = new TItem(1, "A2");
    const std::string error = ListErrorOf([&] { list.Add(second); });
    bool taken = false;
    // Whether the list took the item is read back from its contents, because an ignored item
    // raises nothing.
    for (int32_t i = 0; i < list.Count(); ++i) taken = taken || list.Get(i) == second;
    if (!taken) delete second;  // a refused item stays with the caller
    EXPECT_EQ(Tags(list), c.expected);
    EXPECT_EQ(error, c.error ? c.error : "(no error)");
  }
}

TEST_F(ObjectList, SortedAddReturnsZeroAndKeepsOrder) {
  TItemList list(TDuplicateMode::DuplicatesAccepted);
  // Add on a sorted list returns 0 here even when the item lands elsewhere, as key 4 does at index
  // 1.
  for (int key : {5, 1, 4, 2, 3}) EXPECT_EQ(list.Add(new TItem(key, std::to_string(key))), 0);
  EXPECT_EQ(Tags(list), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST_F(ObjectList, SortedInsertIgnoresTheIndexAndPutIsRefused) {
  TItemList list(TDuplicateMode::DuplicatesAccepted);
  list.Add(new TItem(1, "1"));
  // The index 99 is ignored and the item is placed by its key. On a sorted list, Put raises
  // instead.
  list.Insert(99, new TItem(0, "0"));
  EXPECT_EQ(Tags(list), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(ListErrorOf([&] { list.Put(0, nullptr); }), "Cannot <Put> an Object in a sorted list!");
}

TEST_F(ObjectList, SortedIndexOfFindsAnEqualKey) {
  TItemList list(TDuplicateMode::DuplicatesRejected);
  for (int key : {10, 20, 30}) list.Add(new TItem(key));
  TItem twin(20);
  TItem absent(25);
  // IndexOf on a sorted list compares keys, so a separate object with key 20 is found at index 1.
  EXPECT_EQ(list.IndexOf(&twin), 1);
  EXPECT_EQ(list.IndexOf(&absent), -1);
}

TEST_F(ObjectList, SearchWithAcceptedDuplicatesFindsTheFirstEqual) {
  TItemList list(TDuplicateMode::DuplicatesAccepted);
  for (int key : {1, 2, 2, 2, 3}) list.Add(new TItem(key));
  TItem probe(2);
  int32_t index = -1;
  // Search lands on the first of the equal keys, index 1. For a missing key it returns false and
  // sets the index to where the key would go, here 5, past the end.
  EXPECT_TRUE(list.Search(&probe, index));
  EXPECT_EQ(index, 1);
  TItem missing(4);
  EXPECT_FALSE(list.Search(&missing, index));
  EXPECT_EQ(index, 5);
}

// --- streaming through the class registry ---------------------------------------------------

class ObjectListStreaming : public ObjectList {
 protected:
  void SetUp() override {
    ObjectList::SetUp();
    // The writer stores the key as a single byte and the reader rebuilds the tag from it. Only
    // keys 0 to 255 survive a round trip, and loaded items carry their key as their tag.
    RegisterClass(
        "TItem", [] { return std::make_unique<TItem>(); },
        [](TObject& object, TStream& stream) {
          auto& item = static_cast<TItem&>(object);
          uint8_t key;
          stream.ReadBuffer(&key, 1);
          item.key = key;
          item.tag = std::to_string(key);
        },
        [](const TObject& object, TStream& stream) {
          const auto key = static_cast<uint8_t>(static_cast<const TItem&>(object).key);
          stream.WriteBuffer(&key, 1);
        });
  }
  void TearDown() override {
    UnregisterClass("TItem");
    ObjectList::TearDown();
  }
};

TEST_F(ObjectListStreaming, SortedListWritesModeOwnershipCountAndItems) {
  TItemList list(TDuplicateMode::DuplicatesRejected);
  list.Add(new TItem(7));
  list.Add(new TItem(3));
  TMemoryStream stream;
  list.SaveToStream(stream);
  // The list writes its items in sorted order, each after its class name, so key 3 comes out
  // before key 7 even though it was added second.
  const std::string expected("\x02\x01\x02\x00\x00\x00\x05TItem\x03\x05TItem\x07", 20);
  EXPECT_EQ(stream.View(), expected);
}

TEST_F(ObjectListStreaming, LoadAppendsSortsAndAppliesThePolicy) {
  TItemList source(TDuplicateMode::DuplicatesAccepted);
  for (int key : {3, 1, 3}) source.Add(new TItem(key));
  TMemoryStream stream;
  source.SaveToStream(stream);

  TItemList target(TDuplicateMode::DuplicatesRejected);
  target.Add(new TItem(2, "2"));
  stream.SetPosition(0);
  // The stream carries DuplicatesAccepted, which the target takes over before adding.
  target.LoadFromStream(stream);
  EXPECT_EQ(target.DuplicateMode, TDuplicateMode::DuplicatesAccepted);
  // The loaded items join the item already in the target instead of replacing it, and are sorted
  // in with it.
  EXPECT_EQ(Tags(target), (std::vector<std::string>{"1", "2", "3", "3"}));
}

TEST_F(ObjectListStreaming, RefusedDuplicatesFromAStreamAreFreed) {
  TItemList source(TDuplicateMode::DuplicatesAccepted);
  for (int key : {1, 1, 1}) source.Add(new TItem(key));
  TMemoryStream stream;
  source.SaveToStream(stream);
  // Seeks back to overwrite the first byte, the sorted list's duplicate mode, then rewinds for the
  // load.
  stream.Seek64(0, soFromBeginning);
  stream.WriteBuffer("\x00", 1);  // DuplicatesIgnored
  stream.SetPosition(0);
  TItemList target(TDuplicateMode::DuplicatesIgnored);
  target.LoadFromStream(stream);
  // The load frees the two refused items it created itself, since no caller holds them. TearDown's
  // zero count then confirms that nothing else is left.
  EXPECT_EQ(target.Count(), 1);
  EXPECT_EQ(TItem::alive, 4);  // three in source, one in target
}

TEST_F(ObjectListStreaming, LookupsIgnoreLetterCaseAndCutLongNames) {
  EXPECT_NE(FindRegisteredClass("titem"), nullptr);
  EXPECT_NE(FindRegisteredClass("TITEM"), nullptr);
  // Lookup compares the whole name, ignoring case, so a longer name does not match a shorter
  // registered one.
  EXPECT_EQ(FindRegisteredClass("TItems"), nullptr);
  const std::string longName(70, 'L');
  // Null procedures are enough for a lookup-only entry. Names count only up to their first 63
  // characters, so any name sharing those characters finds this entry.
  RegisterClass(longName, nullptr, nullptr, nullptr);
  EXPECT_NE(FindRegisteredClass(longName.substr(0, 63) + "different tail"), nullptr);
  UnregisterClass(longName);
}

TEST_F(ObjectListStreaming, RegistryFailuresNameTheClass) {
  struct TUnknown : TObject {
    std::string ClassName() const override { return "TUnknown"; }
  };
  struct Case {
    const char* name;
    std::function<void()> action;
    const char* message;
  };
  TObjectList withNil;
  // A list accepts a null item, but saving it fails because there is no class to name.
  withNil.Add(nullptr);
  TObjectList withUnknown;
  withUnknown.Add(new TUnknown);
  TMemoryStream unknownName;
  // A stream announcing one item of class TFoo, which is not registered.
  unknownName.WriteBuffer("\x01\x01\x00\x00\x00\x04TFoo", 10);
  const Case cases[] = {
      {"nil item",
       [&] {
         TMemoryStream s;
         withNil.SaveToStream(s);
       },
       "Nil Source Class!"},
      {"unregistered item",
       [&] {
         TMemoryStream s;
         withUnknown.SaveToStream(s);
       },
       "Source Class <TUnknown> not registered"},
      {"unknown name in stream",
       [&] {
         unknownName.SetPosition(0);
         TObjectList list;
         list.LoadFromStream(unknownName);
       },
       "Class <TFoo> not registered"},
  };
  for (const Case& c : cases) {
    try {
      c.action();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EClassNotFound& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
}

TEST_F(ObjectListStreaming, DamagedCountReservesNoMemory) {
  TMemoryStream stream;
  stream.WriteBuffer("\x01\xFF\xFF\xFF\x1F", 5);  // 536870911 items announced, none follow
  stream.SetPosition(0);
  TObjectList list;
  // Reading stops with EReadError once the items run out, and capacity stays 0, so the announced
  // count reserved no slots up front.
  EXPECT_THROW(list.LoadFromStream(stream), EReadError);
  EXPECT_EQ(list.Capacity(), 0);
}

// A filer that records what an object publishes.
struct TRecordingFiler : TFiler {
  // Collects every defined name but keeps only the last definition's procedures and data flag, so
  // the test can call those procedures directly.
  void DefineBinaryProperty(const std::string& name, TStreamProc read, TStreamProc write,
                            bool hasData) override {
    names.push_back(name);
    reader = std::move(read);
    writer = std::move(write);
    data = hasData;
  }
  std::vector<std::string> names;
  TStreamProc reader;
  TStreamProc writer;
  bool data = false;
};

TEST_F(ObjectListStreaming, PublishesItsItemsAsObjectContainer) {
  TObjectList list;
  TRecordingFiler emptyFiler;
  list.DefineProperties(emptyFiler);
  // An empty list still publishes ObjectContainer, only with hasData false.
  EXPECT_EQ(emptyFiler.names, std::vector<std::string>{"ObjectContainer"});
  EXPECT_FALSE(emptyFiler.data);

  list.Add(new TItem(4));
  TRecordingFiler filer;
  list.DefineProperties(filer);
  EXPECT_TRUE(filer.data);
  TMemoryStream stream;
  // Calling the recorded writer and then another list's recorded reader copies the items through
  // the stream.
  filer.writer(stream);
  stream.SetPosition(0);
  TObjectList copy;
  TRecordingFiler copyFiler;
  copy.DefineProperties(copyFiler);
  copyFiler.reader(stream);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.ItemAs<TItem>(0)->key, 4);
}

}  // namespace
