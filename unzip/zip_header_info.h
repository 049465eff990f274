#pragma once
// The reader's view of the ZIP records it reads: one catalogue entry (from a central or a local
// header) and the end of central directory record. Readers never raise on bad data: they answer
// false and leave the stream where the attempt began, so the caller can try something else there.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/object.h"
#include "unzip/extra_field.h"

class TStream;

constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kEndSignature = 0x06054B50;

constexpr int kCentralHeaderSize = 46;
constexpr int kLocalHeaderSize = 30;
constexpr int kEndRecordSize = 22;
constexpr int kDataDescriptorSize = 16;

class TZipHeaderInfo;

// Called for a central header cut short by the end of a disk: moves to the next disk and puts
// its stream into the reference, from which the rest of the header is then read.
using TNextVolumeHandler = std::function<void(TZipHeaderInfo& record, TStream*& stream)>;

class TZipHeaderInfo : public TPersistent {
 public:
  TZipHeaderInfo() { Clear(); }
  std::string ClassName() const override { return "TZipHeaderInfo"; }
  TZipHeaderInfo(const TZipHeaderInfo&) = delete;
  TZipHeaderInfo& operator=(const TZipHeaderInfo&) = delete;
  // A copy handed out of the catalogue moves to its receiver.
  TZipHeaderInfo(TZipHeaderInfo&&) = default;

  void Clear();

  // One central header at the stream's position. On success the stream stands after the
  // extra field (where it would stand had the field been there in full).
  bool ReadCentralRecord(TStream*& stream, const TNextVolumeHandler& nextVolume);
  // One local header at the stream's position. On success the stream stands after the extra
  // field, at the entry's data.
  bool ReadLocalRecord(TStream& stream);

  // The name and the extra field after a local header's fixed part, read whatever its signature
  // says: the operation goes to an entry's data by the lengths the header states.
  void ReadLocalTail(TStream& stream, const uint8_t (&record)[kLocalHeaderSize]);

  // The fixed part, the stored name and the extra-field block of a header. The block's fields
  // become entry fields here and nowhere else.
  void SetFromCentral(const uint8_t (&record)[kCentralHeaderSize], const std::string& name,
                      std::string_view extra);
  void SetFromLocal(const uint8_t (&record)[kLocalHeaderSize], const std::string& name,
                    std::string_view extra);
  // The comment stored in the header, or the Unicode comment field's text when that field
  // belongs to it.
  std::string CommentFromHeader(std::string stored) const;

  // The archive's OEM code page to the names' code page (UTF-8 here), whole name at once.
  void ConvertOEMName(std::string& name) const;

  const std::string& FileName() const { return file_name_; }
  const std::string& Directory() const { return directory_; }
  // Directory followed by FileName: the entry's path inside the archive, with backslashes.
  std::string FullName() const { return directory_ + file_name_; }
  void SetFileName(const std::string& value);
  void SetDirectory(const std::string& value);
  // Replaces the cached comment (none for nullopt) and its length.
  void SetCommentText(std::optional<std::string> text);

  bool HasComment() const { return FileCommentLength != 0; }
  bool Encrypted() const { return (GeneralPurposeFlags & 0x0001) != 0; }
  bool HasDataDescriptor() const { return (GeneralPurposeFlags & 0x0008) != 0; }
  bool IsDirectory() const { return file_name_.empty(); }
  // A symbolic link made on Unix; Windows-made entries never are, whatever their attributes say.
  bool IsSymbolicLink() const {
    return (VersionMadeBy >> 8) == 3 && ((ExternalAttributes >> 16) & 0170000) == 0120000;
  }
  // Encrypted with WinZip AES: method 99 and the field that names the strength and real method.
  bool IsAes() const {
    return Encrypted() && CompressionMethod == extra_field::kWinZipAesMethod && WinZipAes;
  }
  // The method that decodes the data: for AES entries the one under the encryption.
  uint16_t DataMethod() const { return IsAes() ? WinZipAes->Method : CompressionMethod; }

  // Takes from the entry's local header what its central header left out: the AES field (some
  // writers name the encryption there only) and the modification time in UTC.
  void CompleteFromLocal(const TZipHeaderInfo& local);

  // From another entry: every field but OEMConvert and OemCodePage.
  void Assign(const TPersistent& source) override;

  uint16_t VersionMadeBy;
  uint16_t VersionNeeded;
  uint16_t GeneralPurposeFlags;
  uint16_t CompressionMethod;
  uint32_t FileDateTime;  // DOS time in the low half, DOS date in the high half
  uint32_t CRC32;
  int64_t CompressedSize;
  int64_t UncompressedSize;
  uint16_t FileNameLength;
  uint16_t ExtraFieldLength;
  uint16_t LocalExtraFieldLength;
  uint16_t FileCommentLength;
  uint16_t DiskNumberStart;
  uint16_t InternalAttributes;
  uint32_t ExternalAttributes;
  int64_t RelativeOffset;
  int64_t CentralRecordOffset;
  std::optional<std::string> CommentText;
  // From the extra field: the UTF-8 comment, checked against the stored one when it is read.
  std::optional<extra_field::TUnicodeText> UnicodeComment;
  // From the WinZip AES field: the strength and the method under the encryption.
  std::optional<extra_field::TWinZipAesField> WinZipAes;
  // The entry carries the seal (extra_field::kSealed): its data are a whole folder's archive.
  bool Sealed = false;
  // The modification time in UTC seconds from the header's time fields: the extended
  // timestamp (0x5455), else the NTFS times (0x000A), else the old Unix field (0x5855). It
  // outranks the DOS time (local, to two seconds) whenever a header carries one.
  std::optional<int64_t> ModifiedTimeUtc;
  uint8_t Selected;
  bool OEMConvert = false;
  // The code page of DOS-made names; 0 follows the platform's setting.
  int OemCodePage = 0;

 protected:
  void AssignTo(TPersistent& destination) const override;

 private:
  // Turns the block's fields into entry fields; nameInOem is whether the stored name still
  // needs the OEM conversion, so the name is applied last.
  void ApplyExtraFields(std::string_view block, const std::string& storedName, bool nameInOem);
  void ApplyZip64(std::string_view data);
  void ApplyName(std::string name, bool convert);

  std::string file_name_;
  std::string directory_;
};

class TEndCentral : public TPersistent {
 public:
  TEndCentral() { Clear(); }
  std::string ClassName() const override { return "TEndCentral"; }
  TEndCentral(const TEndCentral&) = delete;
  TEndCentral& operator=(const TEndCentral&) = delete;

  void Clear();
  // Finds the end record in the last 65557 bytes and reads its fixed part. An empty stream is
  // an empty archive and counts as found.
  bool LocateInStream(TStream& stream);
  bool HasComment() const { return CommentLength != 0; }
  // Replaces the cached comment (none for an empty string) and its length.
  void SetCommentText(const std::string& text);
  // The ZIP64 end record named by the locator before the end record: its values replace the
  // narrower ones. False, leaving them, where there is none.
  bool ReadZip64End(TStream& stream);
  // From another end record: everything but CommentModified.
  void Assign(const TPersistent& source) override;

  uint32_t Signature;
  uint16_t ThisDiskNumber;
  uint16_t CentralStartDisk;
  uint64_t EntriesOnThisDisk;
  // The ZIP64 end record's wider values where it has one.
  uint64_t TotalEntries;
  uint64_t CentralDirSize;
  int64_t CentralDirOffset;
  uint16_t CommentLength;
  std::optional<std::string> CommentText;
  int64_t CommentPosition;
  // The file ends before the comment the end record announces.
  bool CommentCut;
  // Where the directory ends: the ZIP64 end record, else the end record.
  int64_t DirectoryEnd;
  bool CommentModified;

 protected:
  void AssignTo(TPersistent& destination) const override;
};
