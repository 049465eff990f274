#include "unzip/sorted_zip.h"

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/date_time.h"
#include "support/numeric_helpers.h"

namespace {

int Fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

const TZipHeaderInfo& EntryOf(TSortedObjectList::TKey key) {
  return *static_cast<const TZipHeaderInfo*>(static_cast<const TObject*>(key));
}

// An invalid DOS date counts as day 0, before every real one.
TDateTime EntryDate(const TZipHeaderInfo& entry) {
  TDateTime value = 0;
  if (!TryFileDateToDateTime(static_cast<int32_t>(entry.FileDateTime), value)) return 0;
  return value;
}

// Sizes compare through their wrapped 32-bit difference; never equal, so ties keep the order
// in which the entries were added. Sizes past 32 bits (ZIP64) compare as they are.
int LargerFirst(int64_t a, int64_t b) {
  if (a > UINT32_MAX || b > UINT32_MAX) return b > a ? 1 : -1;
  int32_t difference = static_cast<int32_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a));
  return difference > 0 ? 1 : -1;
}

int Rate(const TZipHeaderInfo& entry) {
  return PercentOf64(entry.UncompressedSize, entry.CompressedSize);
}

int ArchiveOrder(const TZipHeaderInfo& a, const TZipHeaderInfo& b) {
  if (a.DiskNumberStart != b.DiskNumberStart) return a.DiskNumberStart - b.DiskNumberStart;
  if (b.RelativeOffset < a.RelativeOffset) return 1;
  return b.RelativeOffset == a.RelativeOffset ? 0 : -1;
}

}  // namespace

int CompareZipText(const std::string& a, const std::string& b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    int difference =
        Fold(static_cast<unsigned char>(a[i])) - Fold(static_cast<unsigned char>(b[i]));
    if (difference != 0) return difference;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

int TSortedZip::Compare(TKey first, TKey second) const {
  const TZipHeaderInfo& a = EntryOf(first);
  const TZipHeaderInfo& b = EntryOf(second);
  switch (SortMode) {
    case TZipSortMode::ByName:
      return CompareZipText(a.FullName(), b.FullName());
    case TZipSortMode::ByFileName:
      return CompareZipText(a.FileName(), b.FileName());
    case TZipSortMode::ByDirectoryName:
      return CompareZipText(a.Directory(), b.Directory());
    case TZipSortMode::ByDate:
      return EntryDate(b) > EntryDate(a) ? 1 : -1;
    case TZipSortMode::ByCompressedSize:
      return LargerFirst(a.CompressedSize, b.CompressedSize);
    case TZipSortMode::ByUnCompressedSize:
      return LargerFirst(a.UncompressedSize, b.UncompressedSize);
    case TZipSortMode::ByRate:
      return Rate(b) - Rate(a);
    case TZipSortMode::ByNone:
      break;
  }
  return ArchiveOrder(a, b);
}

// ---------------------------------------------------------------------------------------------
// Building a whole view at once

namespace {

// What one insertion does with equal keys: a mode whose comparison reports equality puts the
// new entry before the equal ones (so ties end up in reverse archive order); a mode that never
// reports equality puts it after them (ties keep archive order).
bool TiesReversed(TZipSortMode mode) {
  return mode == TZipSortMode::ByName || mode == TZipSortMode::ByFileName ||
         mode == TZipSortMode::ByDirectoryName || mode == TZipSortMode::ByRate;
}

std::string FoldedText(const std::string& text) {
  std::string folded = text;
  for (char& c : folded) c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
  return folded;
}

// One entry's sort key, computed once instead of at every comparison.
struct TViewKey {
  std::string text;   // folded name, for the three name orders
  double number = 0;  // date, size or rate; larger comes first
  TObject* item = nullptr;
};

TViewKey KeyFor(TZipSortMode mode, TObject* item) {
  const TZipHeaderInfo& entry = *static_cast<const TZipHeaderInfo*>(item);
  TViewKey key;
  key.item = item;
  switch (mode) {
    case TZipSortMode::ByName:
      key.text = FoldedText(entry.FullName());
      break;
    case TZipSortMode::ByFileName:
      key.text = FoldedText(entry.FileName());
      break;
    case TZipSortMode::ByDirectoryName:
      key.text = FoldedText(entry.Directory());
      break;
    case TZipSortMode::ByDate:
      key.number = EntryDate(entry);
      break;
    case TZipSortMode::ByCompressedSize:
      key.number = entry.CompressedSize;
      break;
    case TZipSortMode::ByUnCompressedSize:
      key.number = entry.UncompressedSize;
      break;
    case TZipSortMode::ByRate:
      key.number = Rate(entry);
      break;
    case TZipSortMode::ByNone:
      break;
  }
  return key;
}

// Sizes compare through their wrapped 32-bit difference, which agrees with plain comparison
// only while no two sizes lie 2^31 or more apart.
bool SizesCompareConsistently(const std::vector<TViewKey>& keys) {
  if (keys.empty()) return true;
  const auto [low, high] =
      std::minmax_element(keys.begin(), keys.end(),
                          [](const TViewKey& a, const TViewKey& b) { return a.number < b.number; });
  return high->number - low->number <= 2147483647.0;
}

// The capacity that growing one slot at a time would have reached.
int32_t GrownCapacity(int32_t capacity, int32_t count) {
  while (capacity < count) capacity += capacity > 8 ? 16 : capacity > 4 ? 8 : 4;
  return capacity;
}

}  // namespace

void TSortedZip::AddAll(const TObjectList& source) {
  if (AddAllSorted(source)) return;
  for (int32_t i = 0; i < source.Count(); ++i) Add(source.Get(i));
}

bool TSortedZip::AddAllSorted(const TObjectList& source) {
  // A descendant may compare differently, and a list that already holds items or treats
  // duplicates otherwise places them by other rules.
  if (typeid(*this) != typeid(TSortedZip) || Count() != 0 ||
      DuplicateMode != TDuplicateMode::DuplicatesAccepted || SortMode == TZipSortMode::ByNone)
    return false;
  const int32_t n = source.Count();
  const bool reversed = TiesReversed(SortMode);
  std::vector<TViewKey> keys;
  keys.reserve(static_cast<size_t>(n));
  // Equal keys keep the order in which they are met, so for the reversing modes they are met
  // from the archive's end.
  for (int32_t i = 0; i < n; ++i)
    keys.push_back(KeyFor(SortMode, source.Get(reversed ? n - 1 - i : i)));
  const bool bySize =
      SortMode == TZipSortMode::ByCompressedSize || SortMode == TZipSortMode::ByUnCompressedSize;
  if (bySize && !SizesCompareConsistently(keys)) return false;
  const bool byText = SortMode == TZipSortMode::ByName || SortMode == TZipSortMode::ByFileName ||
                      SortMode == TZipSortMode::ByDirectoryName;
  if (byText) {
    // std::string compares bytes as unsigned values and puts a prefix first, as the folded
    // comparison does.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const TViewKey& a, const TViewKey& b) { return a.text < b.text; });
  } else {
    std::stable_sort(keys.begin(), keys.end(),
                     [](const TViewKey& a, const TViewKey& b) { return a.number > b.number; });
  }
  SetCapacity(GrownCapacity(Capacity(), n));
  for (const TViewKey& key : keys) TObjectList::Insert(Count(), key.item);
  return true;
}
