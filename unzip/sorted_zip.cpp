#include "unzip/sorted_zip.h"

#include <algorithm>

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
// in which the entries were added.
int LargerFirst(int32_t a, int32_t b) {
  int32_t difference = static_cast<int32_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a));
  return difference > 0 ? 1 : -1;
}

int Rate(const TZipHeaderInfo& entry) {
  return PercentOf(entry.UncompressedSize, entry.CompressedSize);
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
