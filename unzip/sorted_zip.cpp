#include "unzip/sorted_zip.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "support/numeric_helpers.h"

namespace {

int Fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

// An invalid DOS date counts as day 0, before every real one.
TDateTime EntryDate(const TCatalogueEntry& entry) {
  TDateTime value = 0;
  if (!TryFileDateToDateTime(static_cast<int32_t>(entry.FileDateTime()), value)) return 0;
  return value;
}

// Sizes compare through their wrapped 32-bit difference; never equal, so ties keep the order
// in which the entries were added. Sizes past 32 bits (ZIP64) compare as they are.
int LargerFirst(int64_t a, int64_t b) {
  if (a > UINT32_MAX || b > UINT32_MAX) return b > a ? 1 : -1;
  int32_t difference = static_cast<int32_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a));
  return difference > 0 ? 1 : -1;
}

int Rate(const TCatalogueEntry& entry) {
  return PercentOf64(entry.UncompressedSize(), entry.CompressedSize());
}

}  // namespace

int CompareZipText(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    int difference =
        Fold(static_cast<unsigned char>(a[i])) - Fold(static_cast<unsigned char>(b[i]));
    if (difference != 0) return difference;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

int TSortedZip::Compare(int32_t first, int32_t second) const {
  const TCatalogueEntry a = catalogue_.Entry(first);
  const TCatalogueEntry b = catalogue_.Entry(second);
  switch (mode_) {
    case TZipSortMode::ByName:
      return CompareZipText(a.FullName(), b.FullName());
    case TZipSortMode::ByFileName:
      return CompareZipText(a.FileName(), b.FileName());
    case TZipSortMode::ByDirectoryName:
      return CompareZipText(a.Directory(), b.Directory());
    case TZipSortMode::ByDate:
      return EntryDate(b) > EntryDate(a) ? 1 : -1;
    case TZipSortMode::ByCompressedSize:
      return LargerFirst(a.CompressedSize(), b.CompressedSize());
    case TZipSortMode::ByUnCompressedSize:
      return LargerFirst(a.UncompressedSize(), b.UncompressedSize());
    case TZipSortMode::ByRate:
      return Rate(b) - Rate(a);
    case TZipSortMode::ByNone:
      break;
  }
  return CompareArchiveOrder(a.DiskNumberStart(), a.RelativeOffset(), b.DiskNumberStart(),
                             b.RelativeOffset());
}

void TSortedZip::Add(int32_t id) {
  size_t lo = 0;
  size_t hi = ids_.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (Compare(ids_[mid], id) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  ids_.insert(ids_.begin() + static_cast<std::ptrdiff_t>(lo), id);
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

// A byte-for-byte comparison of the folded texts: what std::string's ordering of folded copies
// would say, without the copies.
bool FoldedLess(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const int x = Fold(static_cast<unsigned char>(a[i]));
    const int y = Fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

std::string_view TextKey(TZipSortMode mode, const TCatalogueEntry& entry) {
  if (mode == TZipSortMode::ByFileName) return entry.FileName();
  if (mode == TZipSortMode::ByDirectoryName) return entry.Directory();
  return entry.FullName();
}

// One entry's number to sort by, computed once instead of at every comparison; larger comes
// first.
struct TNumberKey {
  double number = 0;
  int32_t id = 0;
};

double NumberKey(TZipSortMode mode, const TCatalogueEntry& entry) {
  switch (mode) {
    case TZipSortMode::ByDate:
      return EntryDate(entry);
    case TZipSortMode::ByCompressedSize:
      return static_cast<double>(entry.CompressedSize());
    case TZipSortMode::ByUnCompressedSize:
      return static_cast<double>(entry.UncompressedSize());
    default:
      return Rate(entry);
  }
}

// Sizes compare through their wrapped 32-bit difference, which agrees with plain comparison
// only while no two sizes lie 2^31 or more apart.
bool SizesCompareConsistently(const std::vector<TNumberKey>& keys) {
  if (keys.empty()) return true;
  const auto [low, high] = std::minmax_element(
      keys.begin(), keys.end(),
      [](const TNumberKey& a, const TNumberKey& b) { return a.number < b.number; });
  return high->number - low->number <= 2147483647.0;
}

}  // namespace

void TSortedZip::AddAll() {
  if (AddAllSorted()) return;
  for (int32_t i = 0; i < catalogue_.Count(); ++i) Add(catalogue_.InArchiveOrder(i));
}

bool TSortedZip::AddAllSorted() {
  // A view that holds entries already places the new ones among them by the rules of Add.
  if (!ids_.empty() || mode_ == TZipSortMode::ByNone) return false;
  const int32_t n = catalogue_.Count();
  const bool reversed = TiesReversed(mode_);
  // Equal keys keep the order in which they are met, so for the reversing modes they are met
  // from the archive's end.
  const auto nth = [&](int32_t i) { return catalogue_.InArchiveOrder(reversed ? n - 1 - i : i); };
  const bool byText = mode_ == TZipSortMode::ByName || mode_ == TZipSortMode::ByFileName ||
                      mode_ == TZipSortMode::ByDirectoryName;
  if (byText) {
    std::vector<int32_t> ids(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) ids[static_cast<size_t>(i)] = nth(i);
    std::stable_sort(ids.begin(), ids.end(), [&](int32_t a, int32_t b) {
      return FoldedLess(TextKey(mode_, catalogue_.Entry(a)), TextKey(mode_, catalogue_.Entry(b)));
    });
    ids_ = std::move(ids);
    return true;
  }
  std::vector<TNumberKey> keys(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t id = nth(i);
    keys[static_cast<size_t>(i)] = {NumberKey(mode_, catalogue_.Entry(id)), id};
  }
  const bool bySize =
      mode_ == TZipSortMode::ByCompressedSize || mode_ == TZipSortMode::ByUnCompressedSize;
  if (bySize && !SizesCompareConsistently(keys)) return false;
  std::stable_sort(keys.begin(), keys.end(),
                   [](const TNumberKey& a, const TNumberKey& b) { return a.number > b.number; });
  ids_.reserve(static_cast<size_t>(n));
  for (const TNumberKey& key : keys) ids_.push_back(key.id);
  return true;
}
