#include "unzip/unzip_operation.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_paths.h"
#include "platform/file_permissions.h"
#include "platform/file_services.h"
#include "platform/file_status.h"
#include "platform/folder_handle.h"
#include "platform/local_name.h"
#include "platform/memory_stream.h"
#include "platform/platform_errors.h"
#include "platform/staging.h"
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

// The names of a path in the system's form, empty ones left out.
std::vector<std::string> Parts(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// From the root or with a drive: not below the current folder.
bool IsAbsolutePath(std::string_view path) {
  return (!path.empty() && path[0] == '\\') || (path.size() >= 2 && path[1] == ':');
}

// Runs its action on every way out of a scope.
template <typename TAction>
class TScopeExit {
 public:
  explicit TScopeExit(TAction action) : action_(std::move(action)) {}
  ~TScopeExit() { action_(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  TAction action_;
};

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
      if (tree_) {
        MakeLinks();
        FinishFolders();
      }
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
  if (!owner_.TestOnly) OpenDestination();
  // Entries of a spanned archive are visited in archive order, so disks are asked for in turn.
  spanned_ = owner_.EndRecord().ThisDiskNumber != 0;
  if (spanned_ && owner_.SortMode != TZipSortMode::ByNone) {
    saved_sort_mode_ = owner_.SortMode;
    owner_.ApplySortMode(TZipSortMode::ByNone);
    switched_order_ = true;
  }
  if (!spanned_) {
    window_ = std::make_unique<TArchiveWindow>(*archive_);
    archive_ = window_.get();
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
  if (window_) archive_ = &window_->Archive();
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
  const std::string relative = RelativeDir();
  if (entry_.IsDirectory()) {
    ExtractFolder(index, relative);
    return;
  }
  const std::string leaf = LocalName(entry_.FileName());
  if (relative.empty() && (leaf == "." || leaf == "..")) {
    Skip(TSkipReason::srIsDestination, DestinationName(), index);
    SkipEntry();
    return;
  }
  std::string fName = BaseDir() + relative + leaf;
  bool skip = false;
  if (owner_.OnStartUnZip) owner_.OnStartUnZip(owner_, index, fName, skip);
  if (skip) return;
  TTarget target;
  if (!Reach(index, fName, target)) {
    SkipEntry();
    return;
  }
  if (entry_.Encrypted() && !CheckPassword(index)) {
    Skip(TSkipReason::srWrongPassword, entry_.FullName(), index);
    SkipEntry();
    return;
  }
  // Where nobody else writes, a new file is made at its name at once; only a name found taken
  // there (by an earlier entry of the same name) is looked at.
  THandle created = kInvalidHandle;
  if (Private(target) && !IsSymbolicLink()) {
    created = target.folder->CreateFile(target.leaf);
    if (created == kInvalidHandle && LastFailureKind() != TFailureKind::NameTaken) {
      Skip(TSkipReason::srCannotCreate, fName, index, LastErrorText());
      SkipEntry();
      return;
    }
  }
  std::optional<TFileStatus> existing;
  if (created == kInvalidHandle) existing = target.folder->Status(target.leaf);
  if (existing && existing->Kind == TFileKind::Directory) {
    Skip(TSkipReason::srCannotCreate, fName, index);
    SkipEntry();
    return;
  }
  if (existing && !ShouldWrite(index, fName)) {
    Skip(TSkipReason::srNotReplaced, fName, index);
    SkipEntry();
    return;
  }
  if (IsSymbolicLink()) {
    CollectLink(index, fName, target);
    return;
  }
  WriteFile(index, fName, target, existing, created);
}

// A folder made fresh for the run (a staging folder the caller commits as a whole, and sweeps
// when a run was killed) is its owner's alone until the end: nobody else can make, replace or
// look at a name in it, and a run killed outright leaves nothing at the final place, so a file
// needs no temporary name there. A folder this run made below an existing destination is private
// too, but it is already in place: a file written at its name there and cut short by a kill
// would be taken for whole by a later run that keeps existing files, so files there are staged.
bool TUnzipOperation::Private(const TTarget& target) const {
  return fresh_ && target.folder != &outside_;
}

// A folder entry: the folder is made where missing and its bits and time wait for the end.
// Without RecreateDirs nothing is made for it, but it still counts, as it always has.
void TUnzipOperation::ExtractFolder(int32_t index, const std::string& relative) {
  if (!owner_.RecreateDirs) {
    ++extracted_;
    return;
  }
  // The destination is the user's: an entry that names it ("/", "." or nothing at all) must
  // not give it the archive's bits or time.
  if (relative.empty()) {
    Skip(TSkipReason::srIsDestination, DestinationName(), index);
    return;
  }
  const std::string path = ExcludeTrailingBackslash(BaseDir() + relative);
  const std::vector<std::string> parts = Parts(relative);
  if (!WithinLimits(index, path, parts, "") || !MoveTo(index, path, parts)) return;
  deferred_.AddFolder(tree_->TopNode(), index, EntryTime(), UnixMode());
  ++extracted_;
}

// Where fName lands: inside the destination, through the tree (one name at a time, every
// folder on the way made where missing); elsewhere, where a handler chose a name outside it,
// in the folder of that name, made by its path as the destination's own path is.
bool TUnzipOperation::Reach(int32_t index, const std::string& fName, TTarget& target) {
  const std::string base = BaseDir();
  const bool inside = fName.compare(0, base.size(), base) == 0 &&
                      (!base.empty() || !IsAbsolutePath(fName));
  std::vector<std::string> parts;
  if (inside) parts = Parts(std::string_view(fName).substr(base.size()));
  // A NUL would end the name short of what it says, where its path is made by the system.
  if (fName.find('\0') != std::string::npos) {
    Skip(TSkipReason::srCannotCreate, fName, index, "the name holds a NUL byte");
    return false;
  }
  if (inside && !parts.empty() &&
      std::all_of(parts.begin(), parts.end(), [](const std::string& part) {
        return IsSingleName(part);
      })) {
    target.leaf = std::move(parts.back());
    parts.pop_back();
    if (!WithinLimits(index, fName, parts, target.leaf) || !MoveTo(index, fName, parts))
      return false;
    target.folder = &tree_->Top();
    return true;
  }
  const std::string folder = ExtractFileDir(fName);
  target.leaf = ExtractFileName(fName);
  if (!IsSingleName(target.leaf)) {
    Skip(TSkipReason::srCannotCreate, fName, index, "no file name");
    return false;
  }
  if (!folder.empty() && !DirExists(folder)) ForceDirs(folder);
  outside_ = TFolderHandle::Open(folder);
  if (!outside_.IsOpen()) {
    Skip(TSkipReason::srCannotCreate, fName, index, LastErrorText());
    return false;
  }
  target.folder = &outside_;
  return true;
}

bool TUnzipOperation::MoveTo(int32_t index, const std::string& path,
                             const std::vector<std::string>& parts) {
  if (!tree_) {
    Skip(TSkipReason::srCannotCreate, path, index, destination_error_);
    return false;
  }
  if (tree_->MoveTo(parts, true, index)) return true;
  using TFailure = TDestinationTree::TFailure;
  switch (tree_->Failure()) {
    case TFailure::ThroughLink:
      Skip(TSkipReason::srThroughLink, path, index);
      break;
    case TFailure::NotAFolder:
      Skip(TSkipReason::srCannotCreate, path, index, "a file has the name of a folder on its way");
      break;
    case TFailure::Moved:
      Skip(TSkipReason::srCannotCreate, path, index, "a folder on its way was moved meanwhile");
      break;
    default:
      Skip(TSkipReason::srCannotCreate, path, index, LastErrorText());
      break;
  }
  return false;
}

// A name is refused before anything of it is made when the file system could never hold it:
// a single name longer than the system's limit, or a path below the destination longer than
// any path the system can open.
bool TUnzipOperation::WithinLimits(int32_t index, const std::string& path,
                                   const std::vector<std::string>& parts,
                                   const std::string& leaf) {
  size_t total = OsNameLength(leaf);
  std::string cause;
  for (const std::string& part : parts) {
    const size_t length = OsNameLength(part);
    if (length > limits_.Name && cause.empty())
      cause = "a name on its way is " + std::to_string(length) + " long, the system allows " +
              std::to_string(limits_.Name);
    total += length + 1;
  }
  if (OsNameLength(leaf) > limits_.Name)
    cause = "its name is " + std::to_string(OsNameLength(leaf)) + " long, the system allows " +
            std::to_string(limits_.Name);
  else if (cause.empty() && total >= limits_.Path)
    cause = "its path is " + std::to_string(total) + " long, the system allows " +
            std::to_string(limits_.Path - 1);
  if (cause.empty()) return true;
  Skip(TSkipReason::srNameTooLong, path, index, cause);
  return false;
}

// The file is written under a private temporary name beside its place and given the place in
// one rename, which replaces an existing file only where the entry was allowed to: until then
// the old file stays as it was, and a failed, skipped or stopped entry leaves nothing behind.
// In a private folder (see Private) a new file is made at its name at once, or comes made
// (created).
void TUnzipOperation::WriteFile(int32_t index, const std::string& fName, const TTarget& target,
                                const std::optional<TFileStatus>& existing, THandle created) {
  const TFolderHandle& folder = *target.folder;
  if (existing && (existing->Mode & 0200) == 0 && existing->Kind == TFileKind::Regular &&
      !owner_.ReplaceReadOnly) {
    // A read-only file refuses to be replaced even where the process could write it anyway.
    Skip(TSkipReason::srCannotCreate, fName, index, "the file there is read-only");
    SkipEntry();
    return;
  }
  const bool direct = created != kInvalidHandle || (Private(target) && !existing);
  std::optional<TStagedFile> staged;
  THandle handle = created;
  if (direct) {
    if (handle == kInvalidHandle) handle = folder.CreateFile(target.leaf);
  } else {
    staged.emplace(folder, target.leaf);
    handle = staged->Handle();
  }
  if (handle == kInvalidHandle) {
    Skip(TSkipReason::srCannotCreate, fName, index, LastErrorText());
    SkipEntry();
    return;
  }
  // A file made at its name is taken away again on every way out, unless it is kept.
  bool keep = false;
  const TScopeExit removeUnlessKept([&] {
    if (direct && !keep) folder.Remove(target.leaf);
  });
  auto output =
      std::make_unique<TLFNFileStream>(handle, fName, owner_.FlushFilesOnClose, kOutputBlock);
  const bool complete = ExtractData(*output);
  const bool applied = FinishFile(std::move(output), complete);
  if (!DataIntact(index, complete)) return;
  if (staged && !staged->Commit(existing ? TReplace::Allowed : TReplace::Never)) {
    Skip(LastFailureKind() == TFailureKind::NameTaken ? TSkipReason::srNotReplaced
                                                      : TSkipReason::srCannotCreate,
         fName, index, LastErrorText());
    return;
  }
  keep = true;
  if (!applied)
    Skip(TSkipReason::srAttributesNotSet, fName, index, attributes_error_);
  Extracted(index, fName);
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
void TUnzipOperation::CollectLink(int32_t index, const std::string& fName, const TTarget& target) {
  if (entry_.UncompressedSize > TDeferredRestore::kMaxLinkTarget) {
    Skip(TSkipReason::srCannotCreate, fName, index, "its link target is too long");
    SkipEntry();
    return;
  }
  // Links are made at the end through the tree; a handler's name outside the destination has
  // no place in it.
  if (target.folder == &outside_) {
    Skip(TSkipReason::srCannotCreate, fName, index, "a link only lands inside the destination");
    SkipEntry();
    return;
  }
  TMemoryStream data;
  const bool complete = ExtractData(data);
  if (!DataIntact(index, complete)) return;
  std::string text(static_cast<size_t>(data.Size()), '\0');
  data.SetPosition(0);
  data.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
  deferred_.AddLink(*tree_, target.leaf, fName, text, index, EntryTime());
}

void TUnzipOperation::MakeLinks() {
  deferred_.MakeLinks(*tree_, [this](int32_t index, const std::string& path, bool made,
                                     bool dated) {
    if (!made) {
      Skip(TSkipReason::srCannotCreate, path, index, LastErrorText());
      return;
    }
    if (!dated) Skip(TSkipReason::srAttributesNotSet, path, index, LastErrorText());
    Extracted(index, path);
  });
}

void TUnzipOperation::FinishFolders() {
  deferred_.FinishFolders(*tree_, DefaultPermissions(true),
                          [this](int32_t index, const std::string& path) {
                            Skip(TSkipReason::srAttributesNotSet, path, index, LastErrorText());
                          });
}

std::string TUnzipOperation::BaseDir() const {
  return owner_.DestDir().empty() ? "" : owner_.DestDir() + "\\";
}

std::string TUnzipOperation::DestinationName() const {
  return owner_.DestDir().empty() ? "." : owner_.DestDir();
}

// The destination is opened once; from then on nothing reaches it by its path again. A path
// given by the user is the user's choice, links on the way and all, and is made where missing.
void TUnzipOperation::OpenDestination() {
  const TFolderHandle* root = owner_.dest_folder_;
  fresh_ = root != nullptr && owner_.dest_fresh_;
  if (root == nullptr) {
    const std::string& path = owner_.DestDir();
    if (!path.empty() && !DirExists(path)) ForceDirs(path);
    owned_root_ = TFolderHandle::Open(path);
    if (!owned_root_.IsOpen()) {
      destination_error_ = LastErrorText();
      return;
    }
    root = &owned_root_;
  }
  limits_ = root->NameLimits();
  default_file_mode_ = DefaultPermissions(false);
  tree_ = std::make_unique<TDestinationTree>(*root);
  if (fresh_) return;
  // What runs killed outright left on their way to a name here, and in every folder found on
  // the way, goes before anything new is written beside it.
  TStagedFile::SweepStale(*root);
  tree_->OnFoundExisting = [](const TFolderHandle& folder) { TStagedFile::SweepStale(folder); };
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
// stay ordered by their start, so each check is one look at the neighbours on either side. A
// span that goes on where the one before it ends is merged into it: an archive read in its
// order keeps one span per disk.
void TUnzipOperation::CheckOverlap() {
  const TSpan span{entry_.DiskNumberStart, entry_.RelativeOffset};
  const int64_t end = entry_.RelativeOffset + kLocalHeaderSize + local_name_length_ +
                      local_extra_length_ + std::max<int64_t>(entry_.CompressedSize, 0);
  // The same entry again (a retry with another password) is no overlap.
  if (last_span_ && last_span_->first == span && last_span_->second == end) return;
  const auto next = spans_.lower_bound(span);
  const auto sameDisk = [&](auto at) { return at->first.first == span.first; };
  if (next != spans_.end() && sameDisk(next) && next->first.second < end)
    throw EOverlappedEntries();
  const auto before = next == spans_.begin() ? spans_.end() : std::prev(next);
  if (before != spans_.end() && sameDisk(before) && before->second > span.second)
    throw EOverlappedEntries();
  last_span_.emplace(span, end);
  if (before != spans_.end() && sameDisk(before) && before->second == span.second)
    before->second = end;
  else
    spans_.emplace(span, end);
}

std::string TUnzipOperation::RelativeDir() const {
  if (!owner_.RecreateDirs || entry_.Directory().empty()) return "";
  std::string_view work = entry_.Directory();
  const std::string& root = owner_.RootDir();
  if (!root.empty() && StartsWithIgnoringCase(work, root)) work.remove_prefix(root.size());
  // A path from the root or with a drive letter lands under the destination as well; in a
  // Unix-made name kept as it is, "x:" is a folder's name.
  const bool unixName = (entry_.VersionMadeBy >> 8) == kUnixHost && NamesHoldBackslashAndColon();
  if (!unixName && work.size() >= 2 && work[0] != '\\' && work[1] == ':')
    work.remove_prefix(2);
  return WithoutDotComponents(work);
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
    case TUZOverwriteMode::Always:
      return true;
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

bool TUnzipOperation::FinishFile(std::unique_ptr<TLFNFileStream> output, bool complete) {
  // The stream's destructor cannot report a refused last block, so it is written here first:
  // a file cut short must not pass as extracted.
  try {
    output->Commit();
  } catch (const EWriteError&) {
    output.reset();
    throw ECantWriteUCF();
  }
  // Dated and given its bits through the handle still open: no second look-up of the name.
  if (!complete) return true;
  attributes_error_.clear();
  if (FileSetPermissions(output->Handle(), FileMode()) != 0) attributes_error_ = LastErrorText();
  if (!TDeferredRestore::SetTime(output->Handle(), EntryTime()) && attributes_error_.empty())
    attributes_error_ = LastErrorText();
  return attributes_error_.empty();
}

TEntryTime TUnzipOperation::EntryTime() const { return EntryTimeOf(entry_); }

std::optional<uint32_t> TUnzipOperation::UnixMode() const {
  return EntryModeOf(entry_, owner_.RetainAttributes);
}

// A file is made private and gets its bits only once it is whole: the entry's from a Unix-made
// archive with RetainAttributes, else those of a file made the ordinary way, less the write
// bits for a DOS read-only file.
uint32_t TUnzipOperation::FileMode() const {
  const uint32_t unixMode = entry_.ExternalAttributes >> 16;
  if ((entry_.VersionMadeBy >> 8) == kUnixHost && unixMode != 0) {
    // A symbolic link arrives as a plain file holding the link's text; link permissions
    // (always 0777) would make that text executable, so the file keeps the default ones.
    if (!owner_.RetainAttributes || (unixMode & kUnixTypeMask) == kUnixSymlink)
      return default_file_mode_;
    return unixMode & 0777;
  }
  if (owner_.RetainAttributes && (entry_.ExternalAttributes & faReadOnly) != 0)
    return default_file_mode_ & ~0222u;
  return default_file_mode_;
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

void TUnzipOperation::Skip(TSkipReason reason, const std::string& fName, int32_t index,
                           const std::string& cause) {
  owner_.skip_cause_ = cause;
  if (owner_.OnSkippingFile) owner_.OnSkippingFile(owner_, reason, fName, index, skip_retry_);
  owner_.skip_cause_.clear();
}

void TUnzipOperation::SkipEntry() { path_->TotalBytes -= entry_.UncompressedSize; }
