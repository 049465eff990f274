#pragma once
// The catalogue of a loaded archive: every entry's header fields in one compact record, all the
// names in one block of memory, and the fields few entries have (sizes past 32 bits, comments,
// the directory offset that only a comment is read from) in small side tables. An entry costs
// 64 bytes beyond its name, where a TZipHeaderInfo with its two strings took about 360; the
// component copies an entry into a TZipHeaderInfo only where it works on it (the unzip
// operation's current entry, Entry()).
//
// An entry keeps the id it was added under; the catalogue's own order is archive order (by disk,
// then by the offset of the local header), in which two entries with the same disk and offset
// cannot coexist. Directories are nearly always written in archive order, and then the ids are
// that order and cost nothing more; an entry that arrives out of order makes the catalogue keep
// the order in a list of ids.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "unzip/extra_field.h"
#include "unzip/zip_header_info.h"

class TZipCatalogue;

// One entry looked at in place: the fields the component's loops read, without a copy.
class TCatalogueEntry {
 public:
  TCatalogueEntry(const TZipCatalogue& catalogue, int32_t id) : catalogue_(&catalogue), id_(id) {}

  int32_t Id() const { return id_; }
  // Directory followed by FileName, with backslashes; Directory ends in one unless empty.
  std::string_view FullName() const;
  std::string_view Directory() const;
  std::string_view FileName() const;
  bool IsDirectory() const;
  bool Encrypted() const;
  bool IsAes() const;
  uint8_t AesStrength() const;
  uint16_t DataMethod() const;
  int64_t CompressedSize() const;
  int64_t UncompressedSize() const;
  int64_t RelativeOffset() const;
  uint16_t DiskNumberStart() const;
  uint32_t FileDateTime() const;
  bool Selected() const;

 private:
  const TZipCatalogue* catalogue_;
  int32_t id_;
};

class TZipCatalogue {
 public:
  TZipCatalogue() = default;
  TZipCatalogue(const TZipCatalogue&) = delete;
  TZipCatalogue& operator=(const TZipCatalogue&) = delete;

  int32_t Count() const { return static_cast<int32_t>(records_.size()); }
  // Room for this many entries and name bytes, so that a large directory is not copied over and
  // over while it is read.
  void Reserve(int64_t entries, int64_t nameBytes);

  // Adds the entry and returns its id; raises EListError "Duplicate Object index" when an entry
  // with the same disk and offset is there.
  int32_t Add(const TZipHeaderInfo& entry);
  // The id of the entry with that disk and offset; -1 when there is none.
  int32_t Find(uint16_t disk, int64_t offset) const;
  // The id of the entry at position in archive order.
  int32_t InArchiveOrder(int32_t position) const {
    return order_.empty() ? position : order_[static_cast<size_t>(position)];
  }

  TCatalogueEntry Entry(int32_t id) const { return {*this, id}; }
  // Every field of the entry into record, as TZipHeaderInfo::Assign copies one entry into
  // another (OEMConvert and OemCodePage stay the record's).
  void CopyTo(int32_t id, TZipHeaderInfo& record) const;
  // The entry takes record's fields but keeps its disk and offset: a central header completing
  // an entry that the local headers gave.
  void Complete(int32_t id, const TZipHeaderInfo& record);

  void SetSelected(int32_t id, bool selected);
  // A header that declared an extra field which is not there.
  void ClearExtraFieldLength(int32_t id) { records_[static_cast<size_t>(id)].ExtraFieldLength = 0; }
  uint16_t FileCommentLength(int32_t id) const {
    return records_[static_cast<size_t>(id)].FileCommentLength;
  }
  // The comment once read (or set); nullptr while it is not.
  const std::string* CommentText(int32_t id) const;
  // Replaces the held comment (none for nullopt) and the comment length, as
  // TZipHeaderInfo::SetCommentText does.
  void SetCommentText(int32_t id, std::optional<std::string> text);
  // Where the entry's central header begins; kept for entries with a comment, which is read
  // from there on demand, and 0 for the others.
  int64_t CentralRecordOffset(int32_t id) const;
  // The comment as stored, or the text of the entry's Unicode comment field where that field
  // belongs to it.
  std::string CommentFromHeader(int32_t id, std::string stored) const;

 private:
  friend class TCatalogueEntry;

  // Sizes past what 32 bits hold (and the negative ones a test may set) live in wide_.
  static constexpr uint32_t kWide = 0xFFFFFFFF;
  enum TFlag : uint8_t {
    kSelected = 1,
    kHasUtc = 2,
    kAesVersion1 = 4,  // AE-1, which keeps the CRC; AE-2 otherwise
    kSealed = 32,      // above the AES strength's two bits
  };
  static constexpr int kAesShift = 3;
  // Names stored as UTF-8 may be three times the 65535 bytes a header holds.
  static constexpr uint32_t kMaxNameLength = 0xFFFFF;
  struct TRecord {
    int64_t RelativeOffset;
    int64_t ModifiedTimeUtc;  // with kHasUtc
    uint32_t CompressedSize;
    uint32_t UncompressedSize;
    uint32_t NameOffset;  // in names_
    uint32_t CRC32;
    uint32_t FileDateTime;
    uint32_t ExternalAttributes;
    uint16_t NameLength;       // the low 16 bits; the next 4 in LengthHigh's low half
    uint16_t DirectoryLength;  // the same, in LengthHigh's high half
    uint16_t VersionMadeBy;
    uint16_t VersionNeeded;
    uint16_t GeneralPurposeFlags;
    uint16_t CompressionMethod;
    uint16_t DiskNumberStart;
    uint16_t InternalAttributes;
    uint16_t ExtraFieldLength;
    uint16_t FileCommentLength;
    uint16_t AesMethod;
    uint8_t Flags;  // TFlag bits, and the AES strength (0: no WinZip AES field) at kAesShift
    uint8_t LengthHigh;
  };
  static_assert(sizeof(TRecord) == 64);
  struct TWideSizes {
    int64_t Compressed;
    int64_t Uncompressed;
  };

  // A few entries' values, by id, in a vector kept sorted.
  template <class T>
  class TSideTable {
   public:
    const T* Find(int32_t id) const;
    void Set(int32_t id, T value);
    void Erase(int32_t id);

   private:
    std::vector<std::pair<int32_t, T>> items_;
  };

  const TRecord& Record(int32_t id) const { return records_[static_cast<size_t>(id)]; }
  void Fill(TRecord& record, int32_t id, const TZipHeaderInfo& entry);
  // Where key (disk, offset) belongs in archive order, and whether an entry holds it already.
  std::pair<size_t, bool> Locate(uint16_t disk, int64_t offset) const;
  int64_t CompressedSize(int32_t id) const;
  int64_t UncompressedSize(int32_t id) const;
  std::string_view Name(int32_t id) const;

  std::vector<TRecord> records_;
  std::string names_;
  std::vector<int32_t> order_;  // ids in archive order, once an entry came out of order
  TSideTable<TWideSizes> wide_;
  TSideTable<int64_t> central_offsets_;
  TSideTable<std::string> comments_;
  TSideTable<extra_field::TUnicodeText> unicode_comments_;
};

// Archive order: by disk, then by the local header's offset; negative when a comes first.
int CompareArchiveOrder(uint16_t diskA, int64_t offsetA, uint16_t diskB, int64_t offsetB);
