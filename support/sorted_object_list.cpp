/*
 * Keeps items ordered by key through binary search, turning every Add and Insert into a search for
 * the key's place and refusing Put, which could break the order. KeyOf and Compare supply the key
 * and its ordering; DuplicateMode decides whether an equal key is skipped, raises EListError or is
 * inserted. The stream form puts the duplicate mode byte before the base list's data.
 */
#include "support/sorted_object_list.h"

#include "platform/platform_errors.h"

void TSortedObjectList::Put(int32_t, TObject*) {
  throw EListError("Cannot <Put> an Object in a sorted list!");
}

int32_t TSortedObjectList::Add(TObject* item) {
  // Returns 0 wherever the item landed, and even when it was ignored as a duplicate.
  Insert(0, item);
  return 0;
}

int32_t TSortedObjectList::IndexOf(const TObject* item) const {
  // Matches by key, not identity: any item with an equal key counts as found.
  int32_t index;
  return Search(KeyOf(item), index) ? index : -1;
}

void TSortedObjectList::Insert(int32_t, TObject* item) {
  int32_t index;
  if (Search(KeyOf(item), index)) {
    // Nothing is added, so LoadFromStream sees the count unchanged and frees the item itself.
    if (DuplicateMode == TDuplicateMode::DuplicatesIgnored) return;
    if (DuplicateMode == TDuplicateMode::DuplicatesRejected)
      throw EListError("Duplicate Object index");
  }
  // With duplicates accepted, index is the first of the equal run, so the new item goes before its
  // equals.
  TObjectList::Insert(index, item);
}

void TSortedObjectList::LoadFromStream(TStream& stream) {
  uint8_t mode;
  stream.ReadBuffer(&mode, 1);
  // The byte is cast without a range check.
  DuplicateMode = static_cast<TDuplicateMode>(mode);
  TObjectList::LoadFromStream(stream);
}

void TSortedObjectList::SaveToStream(TStream& stream) {
  const auto mode = static_cast<uint8_t>(DuplicateMode);
  stream.WriteBuffer(&mode, 1);
  TObjectList::SaveToStream(stream);
}

bool TSortedObjectList::Search(TKey key, int32_t& index) const {
  int32_t lo = 0;
  int32_t hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = Compare(KeyOf(Get(mid)), key);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Only accepted duplicates need the first of the equal run; otherwise stop here.
        if (DuplicateMode != TDuplicateMode::DuplicatesAccepted) lo = mid;
      }
    }
  }
  // lo is the insertion point: keys 10, 20, 30 searched for 25 end with lo = 2.
  index = lo;
  return found;
}
