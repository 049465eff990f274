/*
 * Stores each entry as a 64-byte record and appends its directory and file name to one shared
 * string. Sizes too wide for 32 bits, central header offsets, comments and Unicode comments go in
 * side tables kept sorted by id. Add finds an entry's place in archive order by binary search, and
 * keeps order_ empty while entries arrive in that order, so ids double as positions. Fill packs a
 * header into a record and refreshes every side table for that id, and Complete reuses it.
 * TCatalogueEntry reads fields back through Record without copying.
 */
#include "unzip/zip_catalogue.h"

#include <algorithm>
#include <limits>
#include <new>
#include <numeric>

#include "platform/platform_errors.h"

namespace {

// Any value outside 0..wide-1 becomes wide itself, the marker that the real value is in a side
// table: 5000000000, -1 and 0xFFFFFFFF alike give 0xFFFFFFFF.
uint32_t Narrow(int64_t value, uint32_t wide) {
  return value >= 0 && value < wide ? static_cast<uint32_t>(value) : wide;
}

}  // namespace

int CompareArchiveOrder(uint16_t diskA, int64_t offsetA, uint16_t diskB, int64_t offsetB) {
  // Both disks are 16 bits, so their difference fits an int and carries the order; offsets are
  // compared instead, since their difference may not fit.
  if (diskA != diskB) return diskA - diskB;
  if (offsetB < offsetA) return 1;
  return offsetB == offsetA ? 0 : -1;
}

// ---------------------------------------------------------------------------------------------
// Side tables

template <class T>
const T* TZipCatalogue::TSideTable<T>::Find(int32_t id) const {
  // items_ stays sorted by id because Set inserts at the lower bound, so the first item not below
  // id is the only candidate.
  const auto at = std::lower_bound(items_.begin(), items_.end(), id,
                                   [](const auto& item, int32_t key) { return item.first < key; });
  return at != items_.end() && at->first == id ? &at->second : nullptr;
}

template <class T>
void TZipCatalogue::TSideTable<T>::Set(int32_t id, T value) {
  const auto at = std::lower_bound(items_.begin(), items_.end(), id,
                                   [](const auto& item, int32_t key) { return item.first < key; });
  if (at != items_.end() && at->first == id)
    at->second = std::move(value);
  else
    items_.insert(at, {id, std::move(value)});
}

template <class T>
void TZipCatalogue::TSideTable<T>::Erase(int32_t id) {
  const auto at = std::lower_bound(items_.begin(), items_.end(), id,
                                   [](const auto& item, int32_t key) { return item.first < key; });
  if (at != items_.end() && at->first == id) items_.erase(at);
}

// ---------------------------------------------------------------------------------------------
// Adding and finding entries

void TZipCatalogue::Reserve(int64_t entries, int64_t nameBytes) {
  const auto limit = static_cast<int64_t>(std::numeric_limits<int32_t>::max());
  // A negative count reserves nothing, and counts are capped at what ids and 32-bit name offsets
  // can address, so a damaged count cannot ask for more.
  records_.reserve(static_cast<size_t>(std::clamp<int64_t>(entries, 0, limit)));
  names_.reserve(static_cast<size_t>(std::clamp<int64_t>(nameBytes, 0, UINT32_MAX)));
}

std::pair<size_t, bool> TZipCatalogue::Locate(uint16_t disk, int64_t offset) const {
  const auto compare = [&](int32_t id) {
    const TRecord& r = Record(id);
    return CompareArchiveOrder(r.DiskNumberStart, r.RelativeOffset, disk, offset);
  };
  const size_t count = records_.size();
  // A directory in archive order adds every entry after the last.
  if (count == 0 || compare(InArchiveOrder(static_cast<int32_t>(count - 1))) < 0)
    return {count, false};
  size_t lo = 0;
  size_t hi = count;
  // Lower bound over positions: lo ends at the first entry not before the key, which is the key's
  // own entry if it already exists.
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (compare(InArchiveOrder(static_cast<int32_t>(mid))) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return {lo, lo < count && compare(InArchiveOrder(static_cast<int32_t>(lo))) == 0};
}

int32_t TZipCatalogue::Add(const TZipHeaderInfo& entry) {
  const auto [position, found] = Locate(entry.DiskNumberStart, entry.RelativeOffset);
  // Checked before anything changes, so a duplicate leaves the catalogue as it was.
  if (found) throw EListError("Duplicate Object index");
  if (records_.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw std::bad_alloc();
  const auto id = static_cast<int32_t>(records_.size());
  records_.emplace_back();
  // If Fill throws, the half-filled record is removed again so that Count and the next id are
  // unchanged.
  try {
    Fill(records_.back(), id, entry);
  } catch (...) {
    records_.pop_back();
    throw;
  }
  // order_ is built the first time a new entry does not go at the end; the earlier ids were then
  // in order, so iota rebuilds that order before the insert. E.g. ids 0, 1, 2 at offsets 0, 100,
  // 200 and a new entry at 50: position 1, order_ becomes 0, 3, 1, 2.
  if (position != static_cast<size_t>(id) || !order_.empty()) {
    if (order_.empty()) {
      order_.resize(static_cast<size_t>(id));
      std::iota(order_.begin(), order_.end(), 0);
    }
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(position), id);
  }
  return id;
}

int32_t TZipCatalogue::Find(uint16_t disk, int64_t offset) const {
  const auto [position, found] = Locate(disk, offset);
  return found ? InArchiveOrder(static_cast<int32_t>(position)) : -1;
}

void TZipCatalogue::Fill(TRecord& r, int32_t id, const TZipHeaderInfo& entry) {
  const std::string& directory = entry.Directory();
  const std::string& file = entry.FileName();
  // The length must fit the 20 bits split over NameLength and LengthHigh, and the new end of
  // names_ must fit NameOffset's 32 bits.
  const size_t length = directory.size() + file.size();
  // The names' offsets are 32 bits: four gigabytes of names would not fit in memory anyway.
  if (length > kMaxNameLength || names_.size() + length > UINT32_MAX) throw std::bad_alloc();
  r.NameOffset = static_cast<uint32_t>(names_.size());
  r.NameLength = static_cast<uint16_t>(length);
  r.DirectoryLength = static_cast<uint16_t>(directory.size());
  // Bits 16 to 19 of the full length go to the low nibble and those of the directory length to the
  // high nibble; e.g. length 70000 (0x11170) and directory 65540 (0x10004) give NameLength 0x1170,
  // DirectoryLength 0x0004 and LengthHigh 0x11.
  r.LengthHigh = static_cast<uint8_t>((length >> 16) | (directory.size() >> 16) << 4);
  names_ += directory;
  names_ += file;
  r.VersionMadeBy = entry.VersionMadeBy;
  r.VersionNeeded = entry.VersionNeeded;
  r.GeneralPurposeFlags = entry.GeneralPurposeFlags;
  r.CompressionMethod = entry.CompressionMethod;
  r.FileDateTime = entry.FileDateTime;
  r.CRC32 = entry.CRC32;
  // When Narrow marks either size as wide, both full sizes go to wide_; otherwise any earlier
  // wide_ item for this id is erased, which matters when Complete refills a record.
  r.CompressedSize = Narrow(entry.CompressedSize, kWide);
  r.UncompressedSize = Narrow(entry.UncompressedSize, kWide);
  if (r.CompressedSize == kWide || r.UncompressedSize == kWide)
    wide_.Set(id, {entry.CompressedSize, entry.UncompressedSize});
  else
    wide_.Erase(id);
  r.ExtraFieldLength = entry.ExtraFieldLength;
  r.FileCommentLength = entry.FileCommentLength;
  r.DiskNumberStart = entry.DiskNumberStart;
  r.InternalAttributes = entry.InternalAttributes;
  r.ExternalAttributes = entry.ExternalAttributes;
  r.RelativeOffset = entry.RelativeOffset;
  r.ModifiedTimeUtc = entry.ModifiedTimeUtc.value_or(0);
  r.AesMethod = entry.WinZipAes ? entry.WinZipAes->Method : 0;
  // The AES strength goes into bits 3 and 4 of Flags, between kAesVersion1 and kSealed.
  r.Flags = static_cast<uint8_t>((entry.Selected ? kSelected : 0) |
                                 (entry.ModifiedTimeUtc ? kHasUtc : 0) |
                                 (entry.WinZipAes && entry.WinZipAes->Version == 1 ? kAesVersion1 : 0) |
                                 (entry.WinZipAes ? entry.WinZipAes->Strength << kAesShift : 0) |
                                 (entry.Sealed ? kSealed : 0));
  // The central header's offset is kept only for an entry with a comment, since only the comment
  // is read from there; CentralRecordOffset gives 0 otherwise.
  if (entry.FileCommentLength != 0 && entry.CentralRecordOffset != 0)
    central_offsets_.Set(id, entry.CentralRecordOffset);
  else
    central_offsets_.Erase(id);
  if (entry.FileCommentLength != 0 && entry.CommentText)
    comments_.Set(id, *entry.CommentText);
  else
    comments_.Erase(id);
  if (entry.UnicodeComment)
    unicode_comments_.Set(id, *entry.UnicodeComment);
  else
    unicode_comments_.Erase(id);
}

void TZipCatalogue::Complete(int32_t id, const TZipHeaderInfo& record) {
  TRecord& r = records_[static_cast<size_t>(id)];
  // Disk and offset are restored after Fill because they are the key that order_ and Locate's
  // binary search are sorted by; changing them would misplace the entry.
  const int64_t offset = r.RelativeOffset;
  const uint16_t disk = r.DiskNumberStart;
  // The new name goes to the end of the names; the old one's bytes stay unused.
  Fill(r, id, record);
  r.RelativeOffset = offset;
  r.DiskNumberStart = disk;
}

// ---------------------------------------------------------------------------------------------
// Reading entries

std::string_view TZipCatalogue::Name(int32_t id) const {
  const TRecord& r = Record(id);
  // Rebuilds the 20-bit length from NameLength and LengthHigh's low nibble.
  const size_t length = r.NameLength | static_cast<size_t>(r.LengthHigh & 0x0F) << 16;
  return std::string_view(names_).substr(r.NameOffset, length);
}

int64_t TZipCatalogue::CompressedSize(int32_t id) const {
  const TRecord& r = Record(id);
  // A record holding kWide always has a wide_ item, since Fill sets one whenever it stores that
  // marker.
  return r.CompressedSize != kWide ? r.CompressedSize : wide_.Find(id)->Compressed;
}

int64_t TZipCatalogue::UncompressedSize(int32_t id) const {
  const TRecord& r = Record(id);
  return r.UncompressedSize != kWide ? r.UncompressedSize : wide_.Find(id)->Uncompressed;
}

void TZipCatalogue::CopyTo(int32_t id, TZipHeaderInfo& record) const {
  const TRecord& r = Record(id);
  const TCatalogueEntry entry = Entry(id);
  record.VersionMadeBy = r.VersionMadeBy;
  record.VersionNeeded = r.VersionNeeded;
  record.GeneralPurposeFlags = r.GeneralPurposeFlags;
  record.CompressionMethod = r.CompressionMethod;
  record.FileDateTime = r.FileDateTime;
  record.CRC32 = r.CRC32;
  record.CompressedSize = CompressedSize(id);
  record.UncompressedSize = UncompressedSize(id);
  record.ExtraFieldLength = r.ExtraFieldLength;
  record.LocalExtraFieldLength = 0;
  record.FileCommentLength = r.FileCommentLength;
  record.DiskNumberStart = r.DiskNumberStart;
  record.InternalAttributes = r.InternalAttributes;
  record.ExternalAttributes = r.ExternalAttributes;
  record.RelativeOffset = r.RelativeOffset;
  record.CentralRecordOffset = CentralRecordOffset(id);
  record.SetFileName(std::string(entry.FileName()));
  record.SetDirectory(std::string(entry.Directory()));
  record.FileNameLength = static_cast<uint16_t>(entry.FullName().size());
  const std::string* comment = CommentText(id);
  record.CommentText = comment ? std::optional<std::string>(*comment) : std::nullopt;
  const extra_field::TUnicodeText* unicode = unicode_comments_.Find(id);
  record.UnicodeComment =
      unicode ? std::optional<extra_field::TUnicodeText>(*unicode) : std::nullopt;
  record.WinZipAes.reset();
  if (const uint8_t strength = entry.AesStrength())
    record.WinZipAes = extra_field::TWinZipAesField{
        static_cast<uint16_t>((r.Flags & kAesVersion1) ? 1 : 2), strength, r.AesMethod};
  record.ModifiedTimeUtc =
      (r.Flags & kHasUtc) ? std::optional<int64_t>(r.ModifiedTimeUtc) : std::nullopt;
  record.Sealed = (r.Flags & kSealed) != 0;
  record.Selected = entry.Selected();
}

void TZipCatalogue::SetSelected(int32_t id, bool selected) {
  TRecord& r = records_[static_cast<size_t>(id)];
  r.Flags = static_cast<uint8_t>(selected ? r.Flags | kSelected : r.Flags & ~kSelected);
}

const std::string* TZipCatalogue::CommentText(int32_t id) const {
  return Record(id).FileCommentLength != 0 ? comments_.Find(id) : nullptr;
}

void TZipCatalogue::SetCommentText(int32_t id, std::optional<std::string> text) {
  records_[static_cast<size_t>(id)].FileCommentLength =
      text ? static_cast<uint16_t>(text->size()) : 0;
  if (text)
    comments_.Set(id, std::move(*text));
  else
    comments_.Erase(id);
}

int64_t TZipCatalogue::CentralRecordOffset(int32_t id) const {
  const int64_t* offset = central_offsets_.Find(id);
  return offset ? *offset : 0;
}

std::string TZipCatalogue::CommentFromHeader(int32_t id, std::string stored) const {
  const extra_field::TUnicodeText* unicode = unicode_comments_.Find(id);
  // The Unicode comment replaces the stored one only when Matches accepts it against the stored
  // bytes.
  if (unicode && unicode->Matches(stored)) return unicode->Text;
  return stored;
}

// ---------------------------------------------------------------------------------------------
// One entry in place

std::string_view TCatalogueEntry::FullName() const { return catalogue_->Name(id_); }

std::string_view TCatalogueEntry::Directory() const {
  const TZipCatalogue::TRecord& r = catalogue_->Record(id_);
  // The directory length comes from DirectoryLength and LengthHigh's high nibble.
  return FullName().substr(0, r.DirectoryLength | static_cast<size_t>(r.LengthHigh >> 4) << 16);
}

std::string_view TCatalogueEntry::FileName() const {
  return FullName().substr(Directory().size());
}

// A name ending in a separator, such as a\b\, leaves no file name and counts as a directory.
bool TCatalogueEntry::IsDirectory() const { return FileName().empty(); }

bool TCatalogueEntry::Encrypted() const {
  return (catalogue_->Record(id_).GeneralPurposeFlags & 0x0001) != 0;
}

uint8_t TCatalogueEntry::AesStrength() const {
  return static_cast<uint8_t>(catalogue_->Record(id_).Flags >> TZipCatalogue::kAesShift & 3);
}

bool TCatalogueEntry::IsAes() const {
  // Requires the encryption flag bit, the WinZip AES method and a stored strength; without all
  // three the entry is not treated as AES.
  return Encrypted() && catalogue_->Record(id_).CompressionMethod == extra_field::kWinZipAesMethod &&
         AesStrength() != 0;
}

uint16_t TCatalogueEntry::DataMethod() const {
  const TZipCatalogue::TRecord& r = catalogue_->Record(id_);
  // For an AES entry the record's method is the AES marker, so the data's own method comes from
  // the AES field kept in AesMethod.
  return IsAes() ? r.AesMethod : r.CompressionMethod;
}

int64_t TCatalogueEntry::CompressedSize() const { return catalogue_->CompressedSize(id_); }

int64_t TCatalogueEntry::UncompressedSize() const { return catalogue_->UncompressedSize(id_); }

int64_t TCatalogueEntry::RelativeOffset() const { return catalogue_->Record(id_).RelativeOffset; }

uint16_t TCatalogueEntry::DiskNumberStart() const {
  return catalogue_->Record(id_).DiskNumberStart;
}

uint32_t TCatalogueEntry::FileDateTime() const { return catalogue_->Record(id_).FileDateTime; }

bool TCatalogueEntry::Selected() const {
  return (catalogue_->Record(id_).Flags & TZipCatalogue::kSelected) != 0;
}
