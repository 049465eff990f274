#include "unzip/unzip_operation.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_paths.h"
#include "platform/file_permissions.h"
#include "platform/file_services.h"
#include "platform/local_name.h"
#include "platform/memory_stream.h"
#include "platform/platform_errors.h"
#include "platform/user_interface.h"
#include "support/buffered_stream.h"
#include "support/dos_date_time.h"
#include "support/file_helpers.h"
#include "support/wildcard.h"
#include "unzip/decompress/explode.h"
#include "unzip/decompress/inflate.h"
#include "unzip/decompress/unreduce.h"
#include "unzip/decompress/unshrink.h"
#include "unzip/sorted_zip.h"
#include "unzip/unzip_component.h"
#include "unzip/unzip_errors.h"

namespace {

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         LowerAscii(std::string(text.substr(0, prefix.size()))) == LowerAscii(std::string(prefix));
}

// The directory part with every empty, "." and ".." component left out, so that no stored
// name can climb out of the destination, and each other one a name this system can hold as
// it is (LocalName); ends in a backslash unless empty.
std::string WithoutDotComponents(std::string_view directory) {
  std::string result;
  size_t start = 0;
  while (start <= directory.size()) {
    size_t end = directory.find('\\', start);
    if (end == std::string_view::npos) end = directory.size();
    const std::string_view part = directory.substr(start, end - start);
    if (!part.empty() && part != "." && part != "..") {
      result.append(LocalName(part));
      result.push_back('\\');
    }
    start = end + 1;
  }
  return result;
}

uint16_t LittleEndian16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t LittleEndian32(const uint8_t* bytes) {
  return LittleEndian16(bytes) | static_cast<uint32_t>(LittleEndian16(bytes + 2)) << 16;
}

constexpr uint8_t kUnixHost = 3;
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixSymlink = 0120000;

// Where a tested entry's data go: they are decoded and checked, and kept nowhere.
class TDiscardStream : public TStream {
 public:
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void*, int32_t count) override { return count; }
  int64_t Seek64(int64_t, int) override { return 0; }
};

// The data path hands an output file whole windows, so its stream keeps no block of its own:
// one write per window, and a small file in one write.
constexpr int32_t kOutputBlock = 1;

}  // namespace

int32_t TUnZip::RunExtraction(TStream*& archive) {
  TUnzipOperation operation(*this, archive);
  return operation.Run();
}

TUnzipOperation::TUnzipOperation(TUnZip& owner, TStream*& archive)
    : owner_(owner), archive_(archive), entry_(*owner.current_entry_) {}

int32_t TUnzipOperation::Run() {
  try {
    Prepare();
    const int32_t numFiles = SelectEntries();
    bool stopNow = false;
    if (owner_.OnStartUnZipInfo)
      owner_.OnStartUnZipInfo(owner_, numFiles, path_->TotalBytes, stopNow);
    extracted_ = 0;
    if (numFiles > 0 && !stopNow) {
      ExtractAll();
      MakeLinks();
      deferred_.FinishFolders();
    }
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
  return extracted_;
}

void TUnzipOperation::Prepare() {
  saved_keep_open_ = owner_.KeepZipOpen;
  owner_.KeepZipOpen = true;
  path_ = std::make_unique<TEntryDataPath>(owner_, cipher_, aes_);
  if (!owner_.TestOnly && !owner_.DestDir().empty() && !DirExists(owner_.DestDir()))
    ForceDirs(owner_.DestDir());
  // Entries of a spanned archive are visited in archive order, so disks are asked for in turn.
  spanned_ = owner_.EndRecord().ThisDiskNumber != 0;
  if (spanned_ && owner_.SortMode != TZipSortMode::ByNone) {
    saved_sort_mode_ = owner_.SortMode;
    owner_.ApplySortMode(TZipSortMode::ByNone);
    switched_order_ = true;
  }
  path_->TotalBytes = 0;
  path_->TotalBytesDone = 0;
}

int32_t TUnzipOperation::SelectEntries() {
  const int32_t count = owner_.EntryCount();
  std::vector<std::string> patterns;
  for (const std::string& pattern : owner_.FilesList) patterns.push_back(LowerAscii(pattern));
  TZipCatalogue& catalogue = *owner_.catalogue_;
  int32_t numFiles = count;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = owner_.IdAt(i);
    const TCatalogueEntry entry = catalogue.Entry(id);
    bool selected = owner_.DoAll;
    if (entry.IsDirectory() && !owner_.RecreateDirs) {
      catalogue.SetSelected(id, false);
      --numFiles;
      continue;
    }
    if (!patterns.empty()) {
      const std::string name = LowerAscii(std::string(entry.FullName()));
      for (const std::string& pattern : patterns) {
        if (PatternMatches(pattern, name)) {
          selected = true;
          break;
        }
      }
    }
    catalogue.SetSelected(id, selected);
    if (selected)
      path_->TotalBytes += entry.UncompressedSize();
    else
      --numFiles;
  }
  return numFiles;
}

void TUnzipOperation::ExtractAll() {
  for (int32_t i = 0; i < owner_.EntryCount(); ++i) {
    // With DoAll, directory entries left out of the count are still made (and counted).
    if (!owner_.DoAll && !owner_.EntryAt(i).Selected()) continue;
    do {
      ExtractEntry(i);
    } while (retry_entry_);
  }
}

void TUnzipOperation::Finish() {
  path_.reset();
  owner_.FilesList.clear();
  if (switched_order_) owner_.ApplySortMode(saved_sort_mode_);
  if (owner_.OnUnZipComplete) owner_.OnUnZipComplete(owner_, extracted_);
  owner_.KeepZipOpen = saved_keep_open_;
}

// ---------------------------------------------------------------------------------------------
// One entry

void TUnzipOperation::ExtractEntry(int32_t index) {
  index_ = index;
  retry_entry_ = false;
  owner_.catalogue_->CopyTo(owner_.IdAt(index), entry_);
  if (!entry_.IsDirectory()) {
    DeriveKeysAhead(index);
    PositionAtEntryData();
  }
  if (owner_.TestOnly) {
    TestEntry(index);
    return;
  }
  const std::string directory = BuildEntryDir();
  if (deferred_.PassesThroughLink(BaseDir(), entry_.IsDirectory() ? directory : "")) {
    Skip(TSkipReason::srThroughLink, ExcludeTrailingBackslash(directory), index);
    return;
  }
  if (entry_.IsDirectory()) {
    if (owner_.RecreateDirs && !directory.empty() && !DirExists(directory)) {
      ForceDirs(directory);
      // A folder that could not be made is nothing restored; counting it would report
      // success where nothing was written.
      if (!DirExists(directory)) {
        Skip(TSkipReason::srCannotCreate, ExcludeTrailingBackslash(directory), index);
        return;
      }
    }
    if (owner_.RecreateDirs && !directory.empty())
      deferred_.AddFolder(ExcludeTrailingBackslash(directory), EntryTime(), UnixMode());
    ++extracted_;
    return;
  }
  std::string fName = directory + LocalName(entry_.FileName());
  bool skip = false;
  if (owner_.OnStartUnZip) owner_.OnStartUnZip(owner_, index, fName, skip);
  if (skip) return;
  if (deferred_.PassesThroughLink(BaseDir(), fName)) {
    Skip(TSkipReason::srThroughLink, fName, index);
    SkipEntry();
    return;
  }
  // A name without a directory part (a handler's choice) lies in the current directory.
  const size_t lastSeparator = fName.rfind('\\');
  if (lastSeparator != std::string::npos && lastSeparator > 0) {
    const std::string fileDir = fName.substr(0, lastSeparator);
    if (!DirExists(fileDir)) ForceDirs(fileDir);
  }
  if (entry_.Encrypted() && !CheckPassword(index)) {
    Skip(TSkipReason::srWrongPassword, entry_.FullName(), index);
    SkipEntry();
    return;
  }
  if (!ShouldWrite(index, fName)) {
    Skip(TSkipReason::srNotReplaced, fName, index);
    SkipEntry();
    return;
  }
  if (IsSymbolicLink()) {
    CollectLink(index, fName);
    return;
  }
  // A link already there is replaced, never written through.
  if (TDeferredRestore::IsLink(fName)) DeleteFile(fName);
  std::unique_ptr<TLFNFileStream> output = CreateOutput(fName);
  if (!output) {
    Skip(TSkipReason::srCannotCreate, fName, index);
    SkipEntry();
    return;
  }
  const bool complete = ExtractData(*output);
  FinishFile(std::move(output), complete);
  if (DataIntact(index, complete))
    Extracted(index, fName);
  else
    DeleteFile(fName);
}

void TUnzipOperation::TestEntry(int32_t index) {
  if (entry_.IsDirectory()) {
    ++extracted_;
    return;
  }
  std::string fName = entry_.FullName();
  bool skip = false;
  if (owner_.OnStartUnZip) owner_.OnStartUnZip(owner_, index, fName, skip);
  if (skip) return;
  if (entry_.Encrypted() && !CheckPassword(index)) {
    Skip(TSkipReason::srWrongPassword, entry_.FullName(), index);
    SkipEntry();
    return;
  }
  TDiscardStream sink;
  const bool complete = ExtractData(sink);
  if (DataIntact(index, complete)) Extracted(index, fName);
}

bool TUnzipOperation::IsSymbolicLink() const { return entry_.IsSymbolicLink(); }

// The target is the entry's data, checked like any file's, then kept until the end.
void TUnzipOperation::CollectLink(int32_t index, const std::string& fName) {
  if (entry_.UncompressedSize > TDeferredRestore::kMaxLinkTarget) {
    Skip(TSkipReason::srCannotCreate, fName, index);
    SkipEntry();
    return;
  }
  TMemoryStream target;
  const bool complete = ExtractData(target);
  if (!DataIntact(index, complete)) return;
  std::string text(static_cast<size_t>(target.Size()), '\0');
  target.SetPosition(0);
  target.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
  deferred_.AddLink(fName, text, index, EntryTime());
}

void TUnzipOperation::MakeLinks() {
  deferred_.MakeLinks([this](int32_t index, const std::string& path, bool made) {
    if (made)
      Extracted(index, path);
    else
      Skip(TSkipReason::srCannotCreate, path, index);
  });
}

std::string TUnzipOperation::BaseDir() const {
  return owner_.DestDir().empty() ? "" : owner_.DestDir() + "\\";
}

bool TUnzipOperation::DataIntact(int32_t index, bool complete) {
  return entry_.IsAes() ? CheckAesEntry(index, complete) : CheckCrc(index, complete);
}

void TUnzipOperation::Extracted(int32_t index, const std::string& fName) {
  if (owner_.OnEndUnZip) owner_.OnEndUnZip(owner_, index, fName);
  ++extracted_;
}

void TUnzipOperation::PositionAtEntryData() {
  if (spanned_ && entry_.DiskNumberStart != owner_.CurrentDisk())
    archive_ = owner_.LoadDisk(entry_.DiskNumberStart + 1);
  archive_->Seek64(entry_.RelativeOffset, soFromBeginning);
  uint8_t header[kLocalHeaderSize] = {};
  archive_->Read(header, kLocalHeaderSize);
  local_name_length_ = LittleEndian16(header + 26);
  local_extra_length_ = LittleEndian16(header + 28);
  local_.ReadLocalTail(*archive_, header);
  entry_.CompleteFromLocal(local_);
  CheckOverlap();
}

// Queues the salts of the next AES entries that the run will reach, up to the room there is, so
// that their keys are derived beside this entry's work. The reads go where the next seek goes
// anyway. A spanned archive gets none: its salts may lie on other disks.
void TUnzipOperation::DeriveKeysAhead(int32_t index) {
  if (spanned_) return;
  // A new password (from the password question) makes the jobs worthless; start over.
  if (keys_ahead_.UsePassword(owner_.Password)) next_ahead_ = index + 1;
  next_ahead_ = std::max(next_ahead_, index + 1);
  uint8_t salt[winzip_aes::kMaxSaltSize];
  while (next_ahead_ < owner_.EntryCount() && keys_ahead_.HasRoom()) {
    const TCatalogueEntry next = owner_.EntryAt(next_ahead_++);
    if (next.IsAes() && !next.IsDirectory() && (owner_.DoAll || next.Selected()) &&
        ReadSalt(next, salt))
      keys_ahead_.Queue(next.AesStrength(), salt);
  }
}

// The next entries the run will write, where the traditional cipher locks them and their data
// are compressed, or where their data are small and deflated, have their first chunks read now
// and decrypted, or decoded, beside this entry's work, with the password of the moment. A small
// entry's data are mostly that one chunk, which would otherwise be decrypted and decoded on this
// thread between one entry's writes and the next's; two entries ahead leave the other thread
// time to catch up after a run of tiny entries. True when the archive was moved.
bool TUnzipOperation::PrepareAhead() {
  if (spanned_) return false;
  bool moved = false;
  int32_t ahead = 0;
  for (int32_t i = index_ + 1; i < owner_.EntryCount() && ahead < TEntryDataPath::kPreparedEntries;
       ++i) {
    const TCatalogueEntry next = owner_.EntryAt(i);
    if ((!owner_.DoAll && !next.Selected()) || next.IsDirectory()) continue;
    ++ahead;
    // Entries prepared at an earlier entry are still held.
    if (i <= prepared_through_) continue;
    prepared_through_ = i;
    if (!path_->WorthPreparing(next)) continue;
    moved = true;
    if (SeekToData(next)) path_->PrepareEntry(*archive_, next, owner_.Password);
  }
  return moved;
}

bool TUnzipOperation::ReadSalt(const TCatalogueEntry& entry, uint8_t* salt) {
  if (!SeekToData(entry)) return false;
  const int32_t size = winzip_aes::SaltSize(entry.AesStrength());
  return archive_->Read(salt, size) == size;
}

bool TUnzipOperation::SeekToData(const TCatalogueEntry& entry) {
  uint8_t header[kLocalHeaderSize];
  archive_->Seek64(entry.RelativeOffset(), soFromBeginning);
  if (archive_->Read(header, kLocalHeaderSize) != kLocalHeaderSize ||
      LittleEndian32(header) != kLocalSignature)
    return false;
  // Name and extra field are usually short: passing them by reading keeps the buffer.
  int32_t skip = LittleEndian16(header + 26) + LittleEndian16(header + 28);
  uint8_t passed[256];
  while (skip > 0) {
    const int32_t n = std::min<int32_t>(skip, sizeof passed);
    if (archive_->Read(passed, n) != n) return false;
    skip -= n;
  }
  return true;
}

// Each entry's local header and data must lie apart from every other entry's. The spans seen
// stay ordered by their start, so each check is one look at the neighbours on either side.
void TUnzipOperation::CheckOverlap() {
  const TSpan span{entry_.DiskNumberStart, entry_.RelativeOffset};
  const int64_t end = entry_.RelativeOffset + kLocalHeaderSize + local_name_length_ +
                      local_extra_length_ + std::max<int64_t>(entry_.CompressedSize, 0);
  const auto next = spans_.lower_bound(span);
  // The same entry again (a retry with another password) is no overlap.
  if (next != spans_.end() && next->first == span && next->second == end) return;
  if (next != spans_.end() && next->first.first == span.first && next->first.second < end)
    throw EOverlappedEntries();
  if (next != spans_.begin()) {
    const auto before = std::prev(next);
    if (before->first.first == span.first && before->second > span.second)
      throw EOverlappedEntries();
  }
  spans_.emplace(span, end);
}

std::string TUnzipOperation::BuildEntryDir() const {
  // An empty DestDir means the current directory, never the root of the file system.
  const std::string base = owner_.DestDir().empty() ? "" : owner_.DestDir() + "\\";
  if (!owner_.RecreateDirs || entry_.Directory().empty()) return base;
  std::string_view work = entry_.Directory();
  const std::string& root = owner_.RootDir();
  if (!root.empty() && StartsWithIgnoringCase(work, root)) work.remove_prefix(root.size());
  // A path from the root or with a drive letter lands under the destination as well.
  if (work.size() >= 2 && work[0] != '\\' && work[1] == ':') work.remove_prefix(2);
  return base + WithoutDotComponents(work);
}

// ---------------------------------------------------------------------------------------------
// Password and overwrite checks

bool TUnzipOperation::CheckPassword(int32_t index) {
  for (;;) {
    if (ReadPasswordCheck()) return true;
    if (!owner_.OnBadPassword) return false;
    std::string newPassword = owner_.Password;
    owner_.OnBadPassword(owner_, index, newPassword);
    if (newPassword == owner_.Password) return false;
    owner_.Password = newPassword;
    archive_->Seek(-EncryptionHeaderSize(), soFromCurrent);
    entry_.CompressedSize += EncryptionOverhead();
  }
}

// Reads the encryption header and takes the encryption's bytes off CompressedSize.
bool TUnzipOperation::ReadPasswordCheck() {
  if (entry_.IsAes()) return ReadAesVerifier();
  // A writer that streams (flag bit 3) does not know the CRC in advance and checks the time.
  const uint8_t check = entry_.HasDataDescriptor() ? static_cast<uint8_t>(entry_.FileDateTime >> 8)
                                                   : static_cast<uint8_t>(entry_.CRC32 >> 24);
  return ReadEncryptHeader() == check;
}

bool TUnzipOperation::ReadAesVerifier() {
  using namespace winzip_aes;
  const uint8_t strength = entry_.WinZipAes->Strength;
  const int32_t saltSize = SaltSize(strength);
  uint8_t header[kMaxSaltSize + kVerifierSize] = {};
  archive_->Read(header, saltSize + kVerifierSize);
  entry_.CompressedSize -= Overhead(strength);
  const TWinZipAes::TVerifier verifier = keys_ahead_.Begin(aes_, owner_.Password, strength, header);
  return verifier[0] == header[saltSize] && verifier[1] == header[saltSize + 1];
}

int32_t TUnzipOperation::EncryptionHeaderSize() const {
  if (!entry_.IsAes()) return entry_.Encrypted() ? kEncryptHeaderSize : 0;
  return winzip_aes::SaltSize(entry_.WinZipAes->Strength) + winzip_aes::kVerifierSize;
}

int32_t TUnzipOperation::EncryptionOverhead() const {
  return entry_.IsAes() ? winzip_aes::Overhead(entry_.WinZipAes->Strength) : EncryptionHeaderSize();
}

uint8_t TUnzipOperation::ReadEncryptHeader() {
  uint8_t header[kEncryptHeaderSize] = {};
  archive_->Read(header, kEncryptHeaderSize);
  entry_.CompressedSize -= kEncryptHeaderSize;
  return cipher_.DecryptHeader(owner_.Password, header);
}

bool TUnzipOperation::ShouldWrite(int32_t index, std::string& fName) {
  if (owner_.OverwriteMode == TUZOverwriteMode::Always || !FileExistsName(fName)) return true;
  switch (owner_.OverwriteMode) {
    case TUZOverwriteMode::Prompt:
      if (owner_.OnPromptForOverwrite) {
        bool overWriteIt = false;
        owner_.OnPromptForOverwrite(owner_, overWriteIt, index, fName);
        return overWriteIt;
      }
      return ShowMessageBox("Replace existing file " + entry_.FileName() + "?", "File Exists Alert",
                            MB_YESNO) == IDYES;
    case TUZOverwriteMode::ifNewer:
      return IsNewerThanFile(fName, true);
    case TUZOverwriteMode::ifOlder:
      return IsNewerThanFile(fName, false);
    default:
      return false;
  }
}

bool TUnzipOperation::IsNewerThanFile(const std::string& fName, bool newer) const {
  const int32_t age = FileAge(fName);
  if (age == -1) return true;  // gone meanwhile: nothing left to keep
  // DOS date-times order like the calendar when compared field by field, most significant
  // first, which is what comparing them as numbers does; so a day that no month has (the 30th
  // of February) still compares sensibly instead of failing the conversion.
  const uint32_t entryTime = ValidDosDateTime(entry_.FileDateTime);
  const uint32_t fileTime = static_cast<uint32_t>(age);
  return newer ? entryTime > fileTime : entryTime < fileTime;
}

// ---------------------------------------------------------------------------------------------
// Output file and data

std::unique_ptr<TLFNFileStream> TUnzipOperation::CreateOutput(const std::string& fName) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int32_t attributes = FileGetAttr(fName);
    const bool readOnlyFile =
        attributes != -1 && (attributes & faDirectory) == 0 && (attributes & faReadOnly) != 0;
    // A read-only file refuses to be replaced even where the process could write it anyway.
    if (!readOnlyFile) {
      try {
        return std::make_unique<TLFNFileStream>(fName, fmCreate, owner_.FlushFilesOnClose,
                                                kOutputBlock);
      } catch (const EFCreateError&) {
      }
    }
    if (attempt > 0 || !owner_.ReplaceReadOnly) break;
    if (readOnlyFile) FileSetAttr(fName, attributes & ~faReadOnly);
  }
  return nullptr;
}

bool TUnzipOperation::ExtractData(TStream& output) {
  path_->Archive = archive_;
  path_->Output = &output;
  // One absolute move, which costs nothing where the archive already stands at the data.
  archive_->Seek64(entry_.RelativeOffset + kLocalHeaderSize + local_name_length_ +
                       local_extra_length_ + EncryptionHeaderSize(),
                   soFromBeginning);
  path_->BeginEntry(entry_);
  // The next entries' starts are prepared only now: this entry has just taken what was prepared
  // for it. An entry decoded ahead goes through its steps first, which frees their room.
  const bool replaying = path_->Replaying();
  const int64_t resume = archive_->Seek64(0, soFromCurrent);
  if (!replaying && PrepareAhead()) archive_->Seek64(resume, soFromBeginning);
  bool complete = true;
  try {
    try {
      DispatchMethod();
    } catch (const EBiggerThanUncompressed&) {
      complete = false;
    }
    if (replaying) PrepareAhead();
    // Also after a decoder that gave up: what it left unread must still be authenticated.
    authentic_ = !entry_.IsAes() || path_->Authenticate();
  } catch (...) {
    if (path_->Archive != archive_) archive_ = owner_.archive_.get();
    throw;
  }
  // A disk change inside the data left the component with the following disk open.
  if (path_->Archive != archive_) archive_ = owner_.archive_.get();
  return complete;
}

void TUnzipOperation::DispatchMethod() {
  const uint16_t method = entry_.DataMethod();
  // AES is defined over stored and deflated data only.
  const bool allowed = !entry_.IsAes() || method == 0 || method == 8;
  switch (allowed ? method : -1) {
    case 0:
      path_->CopyStored();
      break;
    case 1:
      UnshrinkEntry(*path_);
      break;
    case 2:
    case 3:
    case 4:
    case 5:
      UnreduceEntry(*path_, method - 1);
      break;
    case 6:
      ExplodeEntry(*path_, entry_.GeneralPurposeFlags);
      break;
    case 8:
      if (!path_->ReplayDecoded()) InflateEntry(*path_);
      break;
    default:
      ShowMessageBox("Unknown Compression Method", "Zip Error", MB_OK);
      break;
  }
}

void TUnzipOperation::FinishFile(std::unique_ptr<TLFNFileStream> output, bool complete) {
  // The stream's destructor cannot report a refused last block, so it is written here first:
  // a file cut short must not pass as extracted.
  try {
    output->Commit();
  } catch (const EWriteError&) {
    output.reset();
    throw ECantWriteUCF();
  }
  // Dated and given its bits through the handle still open: no second look-up of the name.
  if (complete) {
    TDeferredRestore::SetTime(output->Handle(), EntryTime());
    if (owner_.RetainAttributes) ApplyAttributes(*output);
  }
}

TEntryTime TUnzipOperation::EntryTime() const {
  // A UTC time is exact and means the same in every time zone; the DOS time is local and
  // counts in two seconds, so it serves only where no header carries the former. A folder's
  // local header is never read: its time is the central header's.
  return {entry_.ModifiedTimeUtc, ValidDosDateTime(entry_.FileDateTime)};
}

// A folder's permission bits from a Unix-made archive and with RetainAttributes; nothing
// otherwise (a DOS read-only bit on a folder means nothing to the folder).
std::optional<uint32_t> TUnzipOperation::UnixMode() const {
  const uint32_t mode = entry_.ExternalAttributes >> 16;
  if (!owner_.RetainAttributes || (entry_.VersionMadeBy >> 8) != kUnixHost || mode == 0)
    return std::nullopt;
  return mode & 0777;
}

void TUnzipOperation::ApplyAttributes(const TLFNFileStream& output) const {
  const uint32_t unixMode = entry_.ExternalAttributes >> 16;
  if ((entry_.VersionMadeBy >> 8) == kUnixHost && unixMode != 0) {
    // A symbolic link arrives as a plain file holding the link's text; link permissions
    // (always 0777) would make that text executable, so the file keeps the default ones.
    if ((unixMode & kUnixTypeMask) == kUnixSymlink) return;
    FileSetPermissions(output.Handle(), unixMode & 0777);
    return;
  }
  FileSetAttr(output.FileName(), static_cast<int32_t>(entry_.ExternalAttributes));
}

bool TUnzipOperation::CheckCrc(int32_t index, bool complete) {
  const uint32_t calcCrc = ~path_->Crc;
  if (complete && calcCrc == entry_.CRC32) return true;
  if (entry_.Encrypted()) {
    if (owner_.OnBadPassword) {
      std::string newPassword = owner_.Password;
      owner_.OnBadPassword(owner_, index, newPassword);
      if (newPassword != owner_.Password) {
        owner_.Password = newPassword;
        retry_entry_ = true;
      }
    }
    if (!retry_entry_) Skip(TSkipReason::srWrongPassword, entry_.FullName(), index);
  } else if (owner_.OnBadCRC) {
    owner_.data_longer_than_declared_ = !complete;
    owner_.OnBadCRC(owner_, calcCrc, entry_.CRC32, index);
    owner_.data_longer_than_declared_ = false;
  }
  return false;
}

// The verifier has let only a right password through (but for one in 65536 wrong ones), so a
// failure here is damaged or tampered data, not a reason to ask for another password. AE-2
// carries no CRC: the code vouches for the data, and the size for the decoder's work.
bool TUnzipOperation::CheckAesEntry(int32_t index, bool complete) {
  const uint32_t calcCrc = ~path_->Crc;
  const bool crcKept = entry_.WinZipAes->Version == 1;
  if (authentic_ && complete && path_->BytesWritten == entry_.UncompressedSize &&
      (!crcKept || calcCrc == entry_.CRC32))
    return true;
  owner_.authentication_failed_ = !authentic_;
  if (owner_.OnBadCRC) owner_.OnBadCRC(owner_, calcCrc, entry_.CRC32, index);
  owner_.authentication_failed_ = false;
  return false;
}

void TUnzipOperation::Skip(TSkipReason reason, const std::string& fName, int32_t index) {
  if (owner_.OnSkippingFile) owner_.OnSkippingFile(owner_, reason, fName, index, skip_retry_);
}

void TUnzipOperation::SkipEntry() { path_->TotalBytes -= entry_.UncompressedSize; }
