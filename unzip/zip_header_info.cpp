#include "unzip/zip_header_info.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/held_backslash.h"
#include "platform/local_name.h"
#include "platform/oem_code_page.h"
#include "platform/stream.h"
#include "support/dos_date_time.h"

namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads up to count bytes, however the stream splits them.
int32_t ReadUpTo(TStream& stream, uint8_t* buffer, int32_t count) {
  int32_t total = 0;
  while (total < count) {
    int32_t got = stream.Read(buffer + total, count - total);
    if (got <= 0) break;
    total += got;
  }
  return total;
}

// Reads the n name bytes at the stream's position; false when the stream ends first.
bool ReadName(TStream& stream, uint16_t length, std::string& name) {
  name.assign(length, '\0');
  if (length == 0) return true;
  return ReadUpTo(stream, reinterpret_cast<uint8_t*>(name.data()), length) == length;
}

// Reads a header's extra-field block. A block cut short by the end of the stream keeps what is
// there, and the stream still moves past the whole declared length as a skip would.
void ReadExtraBlock(TStream& stream, uint16_t length, std::string& block) {
  block.assign(length, '\0');
  if (length == 0) return;
  const int32_t got = ReadUpTo(stream, reinterpret_cast<uint8_t*>(block.data()), length);
  if (got == length) return;
  block.resize(got);
  stream.Seek(length - got, soFromCurrent);
}

constexpr uint16_t kUtf8NameFlag = 0x0800;
constexpr uint8_t kUnixHost = 3;

// Names written on DOS and Windows file systems (FAT 0, HPFS 6, NTFS 11, VFAT 14) are in the
// OEM code page; every other host writes them as its file system holds them.
std::string HoldBackslashes(std::string_view name) {
  std::string held;
  held.reserve(name.size());
  for (const char c : name) {
    if (c == '\\')
      held += kHeldBackslash;
    else
      held += c;
  }
  return held;
}

bool NameInOemCodePage(uint8_t host) { return host == 0 || host == 6 || host == 11 || host == 14; }

}  // namespace

void TZipHeaderInfo::Clear() {
  VersionMadeBy = 20;
  VersionNeeded = 20;
  GeneralPurposeFlags = 0;
  CompressionMethod = 8;
  FileDateTime = 0;
  CRC32 = 0xFFFFFFFF;
  CompressedSize = 0;
  UncompressedSize = 0;
  FileNameLength = 0;
  ExtraFieldLength = 0;
  LocalExtraFieldLength = 0;
  FileCommentLength = 0;
  DiskNumberStart = 0;
  InternalAttributes = 1;
  ExternalAttributes = 0x20;
  RelativeOffset = 0;
  CentralRecordOffset = 0;
  file_name_.clear();
  directory_.clear();
  CommentText.reset();
  UnicodeComment.reset();
  WinZipAes.reset();
  Sealed = false;
  Sealed = false;
  ModifiedTimeUtc.reset();
  Selected = 0;
}

bool TZipHeaderInfo::ReadCentralRecord(TStream*& stream, const TNextVolumeHandler& nextVolume) {
  const int64_t start = stream->Seek64(0, soFromCurrent);
  uint8_t record[kCentralHeaderSize];
  int32_t got = ReadUpTo(*stream, record, kCentralHeaderSize);
  // A header cut by the end of a disk continues on the next one.
  bool cut =
      got < kCentralHeaderSize && (got == 0 || (got >= 4 && Get32(record) == kCentralSignature));
  if (cut && nextVolume) {
    nextVolume(*this, stream);
    got += ReadUpTo(*stream, record + got, kCentralHeaderSize - got);
  }
  std::string name;
  if (got < kCentralHeaderSize || Get32(record) != kCentralSignature ||
      !ReadName(*stream, Get16(record + 28), name)) {
    stream->Seek64(start, soFromBeginning);
    return false;
  }
  std::string extra;
  ReadExtraBlock(*stream, Get16(record + 30), extra);
  SetFromCentral(record, name, extra);
  CentralRecordOffset = start;
  return true;
}

bool TZipHeaderInfo::ReadLocalRecord(TStream& stream) {
  const int64_t start = stream.Seek64(0, soFromCurrent);
  uint8_t record[kLocalHeaderSize];
  std::string name;
  if (ReadUpTo(stream, record, kLocalHeaderSize) < kLocalHeaderSize ||
      Get32(record) != kLocalSignature || !ReadName(stream, Get16(record + 26), name)) {
    stream.Seek64(start, soFromBeginning);
    return false;
  }
  std::string extra;
  ReadExtraBlock(stream, Get16(record + 28), extra);
  SetFromLocal(record, name, extra);
  RelativeOffset = start;
  return true;
}

void TZipHeaderInfo::ReadLocalTail(TStream& stream, const uint8_t (&record)[kLocalHeaderSize]) {
  std::string name;
  if (!ReadName(stream, Get16(record + 26), name)) name.clear();
  std::string extra;
  ReadExtraBlock(stream, Get16(record + 28), extra);
  SetFromLocal(record, name, extra);
}

void TZipHeaderInfo::SetFromCentral(const uint8_t (&r)[kCentralHeaderSize], const std::string& name,
                                    std::string_view extra) {
  VersionMadeBy = Get16(r + 4);
  VersionNeeded = Get16(r + 6);
  GeneralPurposeFlags = Get16(r + 8);
  CompressionMethod = Get16(r + 10);
  FileDateTime = ValidDosDateTime(Get32(r + 12));
  CRC32 = Get32(r + 16);
  CompressedSize = Get32(r + 20);
  UncompressedSize = Get32(r + 24);
  FileNameLength = Get16(r + 28);
  ExtraFieldLength = Get16(r + 30);
  FileCommentLength = Get16(r + 32);
  DiskNumberStart = Get16(r + 34);
  InternalAttributes = Get16(r + 36);
  ExternalAttributes = Get32(r + 38);
  RelativeOffset = Get32(r + 42);
  CentralRecordOffset = 0;
  const bool dosMade = NameInOemCodePage(static_cast<uint8_t>(VersionMadeBy >> 8));
  CommentText.reset();
  Selected = 0;
  ApplyExtraFields(extra, name, dosMade);
}

void TZipHeaderInfo::SetFromLocal(const uint8_t (&r)[kLocalHeaderSize], const std::string& name,
                                  std::string_view extra) {
  VersionMadeBy = 0;
  VersionNeeded = Get16(r + 4);
  GeneralPurposeFlags = Get16(r + 6);
  CompressionMethod = Get16(r + 8);
  FileDateTime = ValidDosDateTime(Get32(r + 10));
  CRC32 = Get32(r + 14);
  CompressedSize = Get32(r + 18);
  UncompressedSize = Get32(r + 22);
  FileNameLength = Get16(r + 26);
  LocalExtraFieldLength = Get16(r + 28);
  FileCommentLength = 0;
  DiskNumberStart = 0;
  InternalAttributes = 0;
  ExternalAttributes = 0;
  RelativeOffset = 0;
  CentralRecordOffset = 0;
  CommentText.reset();
  Selected = 0;
  // A local header names no host, so its name is taken to be DOS-made.
  ApplyExtraFields(extra, name, true);
}

void TZipHeaderInfo::ApplyExtraFields(std::string_view block, const std::string& storedName,
                                      bool nameInOem) {
  std::optional<extra_field::TUnicodeText> unicodeName;
  UnicodeComment.reset();
  WinZipAes.reset();
  // Writers that add a field of their own beside another's (a Windows zipper keeping the Unix
  // field it found) leave both: the most exact and most widely written one speaks.
  std::optional<int64_t> extendedTime, ntfsTime, oldUnixTime;
  for (const extra_field::TField& field : extra_field::Split(block)) {
    switch (field.Id) {
      case extra_field::kExtendedTime:
        if (const auto times = extra_field::DecodeExtendedTime(field.Data, FileDateTime))
          extendedTime = times->Modified;
        break;
      case extra_field::kNtfsTimes:
        ntfsTime = extra_field::DecodeNtfsModified(field.Data);
        break;
      case extra_field::kOldUnix:
        oldUnixTime = extra_field::DecodeOldUnixModified(field.Data, FileDateTime);
        break;
      case extra_field::kUnicodePath:
        unicodeName = extra_field::DecodeUnicodeText(field.Data);
        break;
      case extra_field::kZip64:
        ApplyZip64(field.Data);
        break;
      case extra_field::kUnicodeComment:
        UnicodeComment = extra_field::DecodeUnicodeText(field.Data);
        break;
      case extra_field::kWinZipAes:
        WinZipAes = extra_field::DecodeWinZipAes(field.Data);
        break;
      case extra_field::kSealed:
        Sealed = extra_field::DecodeSealed(field.Data);
        break;
      default:
        break;
    }
  }
  ModifiedTimeUtc = extendedTime ? extendedTime : ntfsTime ? ntfsTime : oldUnixTime;
  if (unicodeName && unicodeName->Matches(storedName)) {
    ApplyName(unicodeName->Text, false);
  } else {
    ApplyName(storedName, nameInOem);
  }
}

void TZipHeaderInfo::ApplyZip64(std::string_view data) {
  constexpr uint32_t kAllOnes = 0xFFFFFFFF;
  const extra_field::TZip64Field values =
      extra_field::DecodeZip64(data, UncompressedSize == kAllOnes, CompressedSize == kAllOnes,
                               RelativeOffset == kAllOnes, DiskNumberStart == 0xFFFF);
  // No archive holds 2^62 bytes: larger values are damage the data path stops at, held low
  // enough that a size plus a header or a descriptor still fits the signed range.
  const auto wide = [](uint64_t value) {
    return static_cast<int64_t>(std::min<uint64_t>(value, uint64_t{1} << 62));
  };
  if (values.UncompressedSize) UncompressedSize = wide(*values.UncompressedSize);
  if (values.CompressedSize) CompressedSize = wide(*values.CompressedSize);
  if (values.LocalHeaderOffset) RelativeOffset = wide(*values.LocalHeaderOffset);
  if (values.DiskNumberStart)
    DiskNumberStart = static_cast<uint16_t>(std::min<uint32_t>(*values.DiskNumberStart, 0xFFFF));
}

std::string TZipHeaderInfo::CommentFromHeader(std::string stored) const {
  if (UnicodeComment && UnicodeComment->Matches(stored)) return UnicodeComment->Text;
  return stored;
}

void TZipHeaderInfo::ApplyName(std::string name, bool dosMade) {
  // On Unix a "\" is a character of a name like any other (held as kHeldBackslash here), where
  // this system's names may hold one; in a DOS name it separates folders.
  const bool unixMade = (VersionMadeBy >> 8) == kUnixHost && NamesHoldBackslashAndColon();
  if (unixMade) name = HoldBackslashes(name);
  std::replace(name.begin(), name.end(), '/', '\\');
  // A name flagged as UTF-8 is already in the names' code page; converting it again from an
  // OEM code page would garble every non-ASCII character.
  if (OEMConvert && dosMade && (GeneralPurposeFlags & kUtf8NameFlag) == 0) ConvertOEMName(name);
  // The whole name is converted before it is split: in a double-byte code page a character's
  // second byte may be 0x5C (表 is 95 5C in Shift-JIS), while in UTF-8 no byte of a multi-byte
  // character is an ASCII delimiter, so the last one found is real.
  // So is a ":"; a DOS name's drive ends there.
  const size_t cut = unixMade ? name.rfind('\\') : name.find_last_of("\\:");
  if (cut == std::string::npos) {
    SetDirectory("");
    SetFileName(name);
  } else {
    SetDirectory(name.substr(0, cut + 1));
    SetFileName(name.substr(cut + 1));
  }
}

void TZipHeaderInfo::ConvertOEMName(std::string& name) const {
  name = OemToUtf8(name, OemCodePage != 0 ? OemCodePage : ::OemCodePage());
}

void TZipHeaderInfo::SetFileName(const std::string& value) {
  if (value == file_name_) return;
  file_name_ = value;
  FileNameLength = static_cast<uint16_t>(directory_.size() + file_name_.size());
}

void TZipHeaderInfo::SetDirectory(const std::string& value) {
  std::string directory = value;
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  if (directory == directory_) return;
  directory_ = directory;
  FileNameLength = static_cast<uint16_t>(directory_.size() + file_name_.size());
}

void TZipHeaderInfo::SetCommentText(std::optional<std::string> text) {
  CommentText = std::move(text);
  FileCommentLength = CommentText ? static_cast<uint16_t>(CommentText->size()) : 0;
}

void TZipHeaderInfo::CompleteFromLocal(const TZipHeaderInfo& local) {
  if (!WinZipAes) WinZipAes = local.WinZipAes;
  if (!ModifiedTimeUtc) ModifiedTimeUtc = local.ModifiedTimeUtc;
}

void TZipHeaderInfo::Assign(const TPersistent& source) {
  const auto* from = dynamic_cast<const TZipHeaderInfo*>(&source);
  if (from == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  if (from == this) return;
  VersionMadeBy = from->VersionMadeBy;
  VersionNeeded = from->VersionNeeded;
  GeneralPurposeFlags = from->GeneralPurposeFlags;
  CompressionMethod = from->CompressionMethod;
  FileDateTime = from->FileDateTime;
  CRC32 = from->CRC32;
  CompressedSize = from->CompressedSize;
  UncompressedSize = from->UncompressedSize;
  FileNameLength = from->FileNameLength;
  ExtraFieldLength = from->ExtraFieldLength;
  LocalExtraFieldLength = from->LocalExtraFieldLength;
  FileCommentLength = from->FileCommentLength;
  DiskNumberStart = from->DiskNumberStart;
  InternalAttributes = from->InternalAttributes;
  ExternalAttributes = from->ExternalAttributes;
  RelativeOffset = from->RelativeOffset;
  CentralRecordOffset = from->CentralRecordOffset;
  SetFileName(from->file_name_);
  SetDirectory(from->directory_);
  CommentText.reset();
  if (from->FileCommentLength != 0 && from->CommentText) CommentText = from->CommentText;
  UnicodeComment = from->UnicodeComment;
  WinZipAes = from->WinZipAes;
  Sealed = from->Sealed;
  ModifiedTimeUtc = from->ModifiedTimeUtc;
  Selected = from->Selected;
}

void TZipHeaderInfo::AssignTo(TPersistent& destination) const {
  if (auto* to = dynamic_cast<TZipHeaderInfo*>(&destination)) {
    to->Assign(*this);
    return;
  }
  TPersistent::AssignTo(destination);
}

// ---------------------------------------------------------------------------------------------

void TEndCentral::Clear() {
  Signature = kEndSignature;
  ThisDiskNumber = 0;
  CentralStartDisk = 0;
  EntriesOnThisDisk = 0;
  TotalEntries = 0;
  CentralDirSize = 0;
  CentralDirOffset = 0;
  CommentLength = 0;
  CommentText.reset();
  CommentPosition = 0;
  CommentCut = false;
  DirectoryEnd = 0;
  CommentModified = false;
}

bool TEndCentral::LocateInStream(TStream& stream) {
  const int64_t size = stream.Size();
  if (size < kEndRecordSize) return size == 0;
  // The end record with the longest possible comment fits in this window.
  const int32_t window = static_cast<int32_t>(std::min<int64_t>(kEndRecordSize + 65535, size));
  std::vector<uint8_t> buffer(window);
  stream.Seek64(size - window, soFromBeginning);
  if (ReadUpTo(stream, buffer.data(), window) < window) return false;
  const uint8_t first = kEndSignature & 0xFF;
  for (int32_t b = window - kEndRecordSize; b >= 0; --b) {
    if (buffer[b] != first || Get32(&buffer[b]) != kEndSignature) continue;
    const uint8_t* p = &buffer[b];
    ThisDiskNumber = Get16(p + 4);
    CentralStartDisk = Get16(p + 6);
    EntriesOnThisDisk = Get16(p + 8);
    TotalEntries = Get16(p + 10);
    CentralDirSize = Get32(p + 12);
    CentralDirOffset = Get32(p + 16);
    CommentLength = Get16(p + 20);
    DirectoryEnd = b + (size - window);
    CommentPosition = DirectoryEnd + kEndRecordSize;
    CommentCut = CommentPosition + CommentLength > size;
    ReadZip64End(stream);
    return true;
  }
  return false;
}

bool TEndCentral::ReadZip64End(TStream& stream) {
  constexpr uint32_t kLocatorSignature = 0x07064B50;
  constexpr uint32_t kZip64EndSignature = 0x06064B50;
  constexpr int kLocatorSize = 20;
  constexpr int kZip64EndSize = 56;
  uint8_t locator[kLocatorSize];
  if (DirectoryEnd < kLocatorSize) return false;
  stream.Seek64(DirectoryEnd - kLocatorSize, soFromBeginning);
  if (ReadUpTo(stream, locator, kLocatorSize) < kLocatorSize || Get32(locator) != kLocatorSignature)
    return false;
  // Bytes before the archive move the record as they move everything else; then it is found
  // right before the locator instead of at its stated offset.
  const int64_t stated =
      static_cast<int64_t>(Get32(locator + 8)) | static_cast<int64_t>(Get32(locator + 12)) << 32;
  for (const int64_t at : {stated, DirectoryEnd - kLocatorSize - kZip64EndSize}) {
    uint8_t r[kZip64EndSize];
    if (at < 0 || stream.Seek64(at, soFromBeginning) != at ||
        ReadUpTo(stream, r, kZip64EndSize) < kZip64EndSize || Get32(r) != kZip64EndSignature)
      continue;
    const std::string_view record(reinterpret_cast<const char*>(r), kZip64EndSize);
    // Disk numbers past 16 bits have no part file: the loader refuses the largest one.
    ThisDiskNumber = static_cast<uint16_t>(std::min<uint32_t>(Get32(r + 16), 0xFFFF));
    CentralStartDisk = static_cast<uint16_t>(std::min<uint32_t>(Get32(r + 20), 0xFFFF));
    EntriesOnThisDisk = extra_field::Get64(record, 24);
    TotalEntries = extra_field::Get64(record, 32);
    CentralDirSize = extra_field::Get64(record, 40);
    CentralDirOffset = static_cast<int64_t>(extra_field::Get64(record, 48));
    DirectoryEnd = at;
    return true;
  }
  return false;
}

void TEndCentral::SetCommentText(const std::string& text) {
  if (text.empty()) {
    CommentText.reset();
  } else {
    CommentText = text;
  }
  CommentLength = static_cast<uint16_t>(text.size());
}

void TEndCentral::Assign(const TPersistent& source) {
  const auto* from = dynamic_cast<const TEndCentral*>(&source);
  if (from == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  if (from == this) return;
  Signature = from->Signature;
  ThisDiskNumber = from->ThisDiskNumber;
  CentralStartDisk = from->CentralStartDisk;
  EntriesOnThisDisk = from->EntriesOnThisDisk;
  TotalEntries = from->TotalEntries;
  CentralDirSize = from->CentralDirSize;
  CentralDirOffset = from->CentralDirOffset;
  CommentLength = from->CommentLength;
  CommentText.reset();
  if (from->CommentLength != 0 && from->CommentText) {
    CommentText = from->CommentText;
    CommentLength = static_cast<uint16_t>(CommentText->size());
  }
  CommentPosition = from->CommentPosition;
  CommentCut = from->CommentCut;
  DirectoryEnd = from->DirectoryEnd;
}

void TEndCentral::AssignTo(TPersistent& destination) const {
  if (auto* to = dynamic_cast<TEndCentral*>(&destination)) {
    to->Assign(*this);
    return;
  }
  TPersistent::AssignTo(destination);
}
