// Building a sorted view at once must give exactly what one insertion per entry gives: the
// same order with the same tie rules, and the same list capacity.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/platform_errors.h"
#include "tests/zip_builder.h"
#include "unzip/sorted_zip.h"

namespace {

constexpr TZipSortMode kSortingModes[] = {
    TZipSortMode::ByName, TZipSortMode::ByFileName,       TZipSortMode::ByDirectoryName,
    TZipSortMode::ByDate, TZipSortMode::ByCompressedSize, TZipSortMode::ByUnCompressedSize,
    TZipSortMode::ByRate,
};

// A catalogue in archive order whose fields come from small pools, so that every order meets
// many equal keys: names equal but for letter case, equal dates (and invalid ones), equal sizes
// and equal rates.
class RandomCatalogue {
 public:
  RandomCatalogue(uint32_t seed, int count, bool wideSizes = false)
      : catalogue_(TDuplicateMode::DuplicatesRejected) {
    std::mt19937 random(seed);
    const std::vector<std::string> directories = {"",       "a\\",   "A\\",  "b\\c\\",
                                                  "B\\C\\", "a_b\\", "ab\\", "\xE5\x9B\xBE\\"};
    const std::vector<std::string> names = {"x", "X", "y.txt", "Y.TXT", "a_b", "ab", "a", "", "z"};
    const std::vector<uint32_t> dates = {
        testing_support::DosDateTime(1999, 1, 1, 0, 0, 0),
        testing_support::DosDateTime(2020, 6, 1, 12, 0, 0),
        testing_support::DosDateTime(2020, 6, 1, 12, 0, 2),
        testing_support::DosDateTime(2020, 2, 31, 0, 0, 0),  // no date: counts as day 0
        0};
    std::vector<int32_t> sizes = {0, 1, 10, 100, 100000, 65536};
    if (wideSizes) sizes.insert(sizes.end(), {-1, -2, 2147483647, -2147483647 - 1});
    for (int i = 0; i < count; ++i) {
      auto entry = std::make_unique<TZipHeaderInfo>();
      entry->SetDirectory(directories[random() % directories.size()]);
      entry->SetFileName(names[random() % names.size()]);
      entry->FileDateTime = dates[random() % dates.size()];
      entry->CompressedSize = sizes[random() % sizes.size()];
      entry->UncompressedSize = sizes[random() % sizes.size()];
      entry->RelativeOffset = i * 100;
      catalogue_.Add(entry.release());
    }
  }

  const TSortedZip& Catalogue() const { return catalogue_; }

 private:
  TSortedZip catalogue_;
};

std::unique_ptr<TSortedZip> NewView(TZipSortMode mode) {
  auto view = std::make_unique<TSortedZip>(TDuplicateMode::DuplicatesAccepted);
  view->SortMode = mode;
  view->OwnsItems = false;
  return view;
}

std::unique_ptr<TSortedZip> InsertedOneByOne(const TSortedZip& catalogue, TZipSortMode mode) {
  auto view = NewView(mode);
  for (int32_t i = 0; i < catalogue.Count(); ++i) view->Add(catalogue.Get(i));
  return view;
}

std::unique_ptr<TSortedZip> AddedAtOnce(const TSortedZip& catalogue, TZipSortMode mode) {
  auto view = NewView(mode);
  view->AddAll(catalogue);
  return view;
}

// The entries by identity, so that two entries with equal keys are told apart.
std::vector<const TObject*> Items(const TSortedZip& list) {
  std::vector<const TObject*> items;
  for (int32_t i = 0; i < list.Count(); ++i) items.push_back(list.Get(i));
  return items;
}

void ExpectSameView(const TSortedZip& catalogue, TZipSortMode mode) {
  const auto expected = InsertedOneByOne(catalogue, mode);
  const auto actual = AddedAtOnce(catalogue, mode);
  EXPECT_EQ(Items(*actual), Items(*expected)) << "sort mode " << static_cast<int>(mode);
  EXPECT_EQ(actual->Capacity(), expected->Capacity()) << "sort mode " << static_cast<int>(mode);
}

TEST(SortedViewBuild, EqualsTheInsertionBuiltViewOnRandomCataloguesWithManyTies) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const RandomCatalogue random(seed, static_cast<int>(seed * 37 % 600));
    for (TZipSortMode mode : kSortingModes) ExpectSameView(random.Catalogue(), mode);
  }
}

TEST(SortedViewBuild, EqualsTheInsertionBuiltViewForSmallCatalogues) {
  // The capacity grows by 4, 8 and then 16 slots; every count up to a few steps of each.
  for (int count = 0; count <= 40; ++count) {
    const RandomCatalogue random(1000 + static_cast<uint32_t>(count), count);
    for (TZipSortMode mode : kSortingModes) ExpectSameView(random.Catalogue(), mode);
  }
}

TEST(SortedViewBuild, SizesFarApartStillGiveTheInsertionBuiltOrder) {
  // With sizes 2^31 or more apart the wrapped size comparison is no order at all; the view
  // must still be the one that inserting entry by entry produces.
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    const RandomCatalogue random(seed, 200, true);
    ExpectSameView(random.Catalogue(), TZipSortMode::ByCompressedSize);
    ExpectSameView(random.Catalogue(), TZipSortMode::ByUnCompressedSize);
  }
}

TEST(SortedViewBuild, ListsThatAlreadyHoldItemsOrRejectDuplicatesBehaveAsRepeatedAdd) {
  const RandomCatalogue random(7, 50);
  const TSortedZip& catalogue = random.Catalogue();

  // A view that already holds entries places the new ones among them.
  auto expected = NewView(TZipSortMode::ByName);
  auto actual = NewView(TZipSortMode::ByName);
  for (int32_t i = 0; i < 10; ++i) {
    expected->Add(catalogue.Get(i));
    actual->Add(catalogue.Get(i));
  }
  for (int32_t i = 0; i < catalogue.Count(); ++i) expected->Add(catalogue.Get(i));
  actual->AddAll(catalogue);
  EXPECT_EQ(Items(*actual), Items(*expected));

  // A list that rejects duplicates raises at the first equal key, as Add does.
  TSortedZip rejecting(TDuplicateMode::DuplicatesRejected);
  rejecting.SortMode = TZipSortMode::ByFileName;
  rejecting.OwnsItems = false;
  EXPECT_THROW(rejecting.AddAll(catalogue), EListError);
}

TEST(SortedViewBuild, ArchiveOrderOfACatalogue) {
  // The catalogue itself is kept in archive order (disk, then offset), whatever the order in
  // which its entries are added.
  const RandomCatalogue random(3, 30);
  TSortedZip reordered(TDuplicateMode::DuplicatesRejected);
  reordered.OwnsItems = false;
  TObjectList backwards;
  backwards.OwnsItems = false;
  for (int32_t i = random.Catalogue().Count() - 1; i >= 0; --i)
    backwards.Add(random.Catalogue().Get(i));
  reordered.AddAll(backwards);
  EXPECT_EQ(Items(reordered), Items(random.Catalogue()));
}

}  // namespace
