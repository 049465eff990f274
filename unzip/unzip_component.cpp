/*
 * Handles the unzip component's settings (archive name, destination, root), opening the archive
 * and loading its catalogue, extraction, lazy reads of comments and UTC times, and copying
 * settings between components. The archive comes from the installed opener when there is one,
 * otherwise from a file stream on zip_name_. It stays in archive_ between calls only while
 * KeepZipOpen holds. The catalogue is read on first use and read again when the file's date no
 * longer matches the recorded one. Changing the archive name through StoreZipName drops the
 * catalogue, its sorted view, the end-central record, the open stream and the opener together.
 */
#include "unzip/unzip_component.h"

#include <algorithm>
#include <cctype>

#include "platform/date_time.h"
#include "platform/file_paths.h"
#include "platform/file_permissions.h"
#include "platform/file_services.h"
#include "platform/platform_errors.h"
#include "platform/user_interface.h"
#include "support/buffered_stream.h"
#include "support/secure_wipe.h"
#include "unzip/deferred_restore.h"
#include "unzip/sorted_zip.h"
#include "unzip/unzip_errors.h"

namespace {

// Archive names compare as the file system of the archives' origin does: without letter case.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  // Different lengths can never match, so the per-byte loop only runs on equal lengths. Bytes go
  // through unsigned char because toupper is undefined for negative values; "C:\A.ZIP" and
  // "c:\a.zip" compare equal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Puts the cursor back on every way out of a scope.
class TCursorKeeper {
 public:
  // The cursor is saved on construction and restored in the destructor, so a throwing caller also
  // gets it back.
  TCursorKeeper() : saved_(ScreenCursor()) {}
  ~TCursorKeeper() { SetScreenCursor(saved_); }
  TCursorKeeper(const TCursorKeeper&) = delete;
  TCursorKeeper& operator=(const TCursorKeeper&) = delete;

 private:
  TCursor saved_;
};

}  // namespace

TUnZip::TUnZip(bool inDesigner) : in_designer_(inDesigner) {
  current_entry_ = NewEntryRecord();
  // Both records exist from construction on, so later code dereferences current_entry_ and
  // end_central_ without checks.
  end_central_ = std::make_unique<TEndCentral>();
  if (!inDesigner) {
    // Bound to whichever component fires it, so a copy made by Assign stays valid.
    OnGetNextDisk = [](TUnZip& sender, int32_t nextDisk, std::string& fName) {
      sender.DefaultGetNextDisk(sender, nextDisk, fName);
    };
  }
}

TUnZip::~TUnZip() {
  // ResetCatalogue goes through CloseArchive, which releases the stream even when KeepZipOpen is
  // set.
  ResetCatalogue();
  SecureWipe(Password);
}

void TUnZip::SetZipName(const std::string& value) {
  // With an opener installed, even the same name is stored again, which drops the opener and goes
  // back to reading the file by name.
  if (SameNameIgnoringCase(value, zip_name_) && !archive_opener_) return;
  // In the designer the name is only recorded: no chooser, and the catalogue is kept.
  if (in_designer_) {
    zip_name_ = value;
    return;
  }
  std::string name = value;
  // A name ending in '?' asks the user. A cancel throws before StoreZipName, so the old name and
  // catalogue stay.
  if (!value.empty() && value.back() == '?') name = ChooseArchive(value);
  StoreZipName(name);
}

std::string TUnZip::ChooseArchive(const std::string& value) {
  TOpenFileRequest request;
  request.Title = "Open a Zip File";
  request.Filter =
      "Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files (*.JAR)|*.jar|All Files (*.*)|*.*";
  // The directory is taken from the value without its '?', and used only if it exists.
  const std::string directory = ExtractFileDir(value.substr(0, value.size() - 1));
  // There are no drive letters here: the current directory stands in for "C:\".
  request.InitialDir =
      !directory.empty() && DirectoryExists(directory) ? directory : GetCurrentDir();
  std::string chosen;
  if (!UserInterface().ChooseOpenFile(request, chosen)) {
    throw EUserCanceled("User canceled setting zip file name.");
  }
  return chosen;
}

void TUnZip::SetZipStream(const std::string& name, TArchiveOpener open) {
  // StoreZipName clears archive_opener_, so the opener must be set after it, not before.
  StoreZipName(name);
  archive_opener_ = std::move(open);
}

std::unique_ptr<TStream> TUnZip::NewArchiveStream() const {
  // Each call gives a new stream of its own, apart from archive_, so callers can read it without
  // moving the component's position.
  if (archive_opener_) return archive_opener_();
  return std::make_unique<TFileStream>(zip_name_, fmOpenRead | fmShareDenyWrite);
}

void TUnZip::StoreZipName(const std::string& name) {
  zip_name_ = name;
  archive_opener_ = nullptr;
  DropCatalogue();
  catalogue_file_date_ = 0;
  end_central_->Clear();
  archive_.reset();
  recovering_ = false;
}

void TUnZip::SetDestDir(const std::string& value) {
  std::string directory = value;
  // The chooser starts at the current destination when that directory exists, otherwise at the
  // current directory; a cancel throws and leaves dest_dir_ as it was.
  if (value == "?") {
    std::string start = dest_dir_;
    if (!DirectoryExists(dest_dir_ + "\\")) start = GetCurrentDir();
    if (!UserInterface().ChooseDirectory(start, directory)) {
      throw EUserCanceled("User canceled Set Desination Directory");
    }
  }
  // One trailing backslash is removed: "C:\out\" becomes "C:\out".
  if (!directory.empty() && directory.back() == '\\') directory.pop_back();
  dest_dir_ = directory;
  // A plain path replaces any folder handle set by SetDestFolder.
  dest_folder_ = nullptr;
  dest_fresh_ = false;
}

void TUnZip::SetDestFolder(const TFolderHandle& folder, TDestFolderKind kind) {
  dest_dir_ = ExcludeTrailingBackslash(folder.Path());
  // The folder is kept by address, not owned, so it has to outlive its use as destination.
  dest_folder_ = &folder;
  dest_fresh_ = kind == TDestFolderKind::Fresh;
}

void TUnZip::SetRootDir(const std::string& value) {
  root_dir_ = value;
  // "dir" becomes "dir\"; an empty root stays empty.
  if (!root_dir_.empty() && root_dir_.back() != '\\') root_dir_ += '\\';
}

// ---------------------------------------------------------------------------------------------
// Opening and releasing

void TUnZip::OpenArchive() {
  // A stream still held from a previous call is reused. Without an opener, or when it yields
  // nothing, the archive is opened as a file.
  if (!archive_ && archive_opener_) archive_ = archive_opener_();
  if (!archive_) {
    archive_ = std::make_unique<TLFNFileStream>(zip_name_, fmShareDenyWrite, FlushFilesOnClose,
                                                kStreamBufferSize);
  }
  if (!catalogue_) {
    ReadCatalogue();
  } else if (FileDateOf(*archive_) != catalogue_file_date_) {
    ReadCatalogue();
  }
}

void TUnZip::ReleaseArchive() {
  if (!KeepZipOpen) archive_.reset();
}

void TUnZip::CloseArchive() {
  // The setting is cleared only around the release and then restored, so the stream is released
  // whatever KeepZipOpen says.
  const bool keep = KeepZipOpen;
  KeepZipOpen = false;
  ReleaseArchive();
  KeepZipOpen = keep;
}

void TUnZip::ResetCatalogue() {
  CloseArchive();
  DropCatalogue();
  end_central_->Clear();
  recovering_ = false;
  catalogue_file_date_ = 0;
  // Together with the name and opener cleared below, this brings the component back to having no
  // archive at all.
  SetSpanMode(TSpanMode::smNone);
  zip_name_.clear();
  archive_opener_ = nullptr;
}

void TUnZip::LoadCatalogue() {
  TCursorKeeper cursor;
  for (;;) {
    // This keeper saves the cursor before the hourglass goes up, so each failed attempt also ends
    // with the cursor as it was.
    TCursorKeeper attempt;
    SetScreenCursor(TCursor::crHourGlass);
    // The name is taken before the attempt so that, after a failure, a comparison can tell whether
    // the name was changed during it.
    const std::string attempted = zip_name_;
    try {
      OpenArchive();
      break;
    } catch (const EIncompleteZip&) {
      CloseArchive();
      // The handler has already answered for this file; only another file is worth another
      // attempt. Otherwise the catalogue stays unloaded and ExtractFiles reports the failure.
      if (!OnInCompleteZip || zip_name_ == attempted) break;
    } catch (...) {
      // Any other failure drops the catalogue and the archive name before it propagates.
      ResetCatalogue();
      throw;
    }
  }
  ReleaseArchive();
}

int32_t TUnZip::ExtractFiles() {
  // LoadCatalogue releases the stream unless KeepZipOpen is set; OpenArchive then opens it again,
  // and reads the catalogue again only if the file date changed.
  LoadCatalogue();
  int32_t extracted = 0;
  try {
    OpenArchive();
  } catch (...) {
    // Every extraction empties the list, also one that never started.
    FilesList.clear();
    ReleaseArchive();
    throw;
  }
  try {
    TStream* archive = archive_.get();
    extracted = RunExtraction(archive);
  } catch (...) {
    ReleaseArchive();
    throw;
  }
  ReleaseArchive();
  return extracted;
}

// ---------------------------------------------------------------------------------------------
// The catalogue and its view

void TUnZip::DropCatalogue() {
  sorted_view_.reset();
  catalogue_.reset();
}

void TUnZip::NewCatalogue() {
  DropCatalogue();
  catalogue_ = std::make_unique<TZipCatalogue>();
}

void TUnZip::ApplySortMode(TZipSortMode mode) {
  // The view is always rebuilt from scratch. ByNone or no catalogue leaves no view, and IdAt then
  // falls back to archive order.
  sorted_view_.reset();
  if (mode != TZipSortMode::ByNone && catalogue_) {
    sorted_view_ = std::make_unique<TSortedZip>(*catalogue_, mode);
    sorted_view_->AddAll();
  }
  SortMode = mode;
}

std::unique_ptr<TZipHeaderInfo> TUnZip::NewEntryRecord() const {
  auto record = std::make_unique<TZipHeaderInfo>();
  record->OEMConvert = OEMConvert;
  record->OemCodePage = OEMCodePage;
  return record;
}

int32_t TUnZip::EntryCount() const { return catalogue_ ? catalogue_->Count() : 0; }

void TUnZip::CheckIndex(int32_t index) const {
  // With no catalogue EntryCount is 0, so every index fails here.
  if (index < 0 || index >= EntryCount()) throw EListError::OutOfRange(index);
}

int32_t TUnZip::IdAt(int32_t index) const {
  // An index is a position in the current order. The id it maps to is the catalogue's own key,
  // which stays the same when the sort mode changes.
  return sorted_view_ ? sorted_view_->At(index) : catalogue_->InArchiveOrder(index);
}

bool TUnZip::FinishFolderAs(int32_t index, const TFolderHandle& folder) const {
  // A negative index stands for a folder with no entry: it gets default permissions and no time.
  if (index < 0) return folder.SetPermissions(DefaultPermissions(true));
  const TZipHeaderInfo entry = Entry(index);
  // Permissions are set before the time and both are always tried; the result is true only if both
  // succeed.
  const bool moded =
      folder.SetPermissions(EntryModeOf(entry, RetainAttributes).value_or(DefaultPermissions(true)));
  return TDeferredRestore::SetTime(folder, EntryTimeOf(entry)) && moded;
}

TZipHeaderInfo TUnZip::Entry(int32_t index) const {
  CheckIndex(index);
  TZipHeaderInfo entry;
  entry.OEMConvert = OEMConvert;
  entry.OemCodePage = OEMCodePage;
  catalogue_->CopyTo(IdAt(index), entry);
  return entry;
}

std::string TUnZip::EntryName(int32_t index) const {
  CheckIndex(index);
  return std::string(EntryAt(index).FileName());
}

// ---------------------------------------------------------------------------------------------
// Comments, read from the archive only when first asked for

std::string TUnZip::EntryComment(int32_t index) {
  CheckIndex(index);
  // A length of 0 and an already read text are both answered without opening the archive.
  if (catalogue_->FileCommentLength(IdAt(index)) == 0) return "";
  if (const std::string* text = catalogue_->CommentText(IdAt(index))) return *text;
  OpenArchive();
  // The load above may have replaced the catalogue; look the entry up again.
  CheckIndex(index);
  const int32_t id = IdAt(index);
  try {
    ReadEntryCommentFrom(*archive_, id);
  } catch (...) {
    ReleaseUnlessSpanned();
    throw;
  }
  ReleaseUnlessSpanned();
  const std::string* text = catalogue_->CommentText(id);
  return text ? *text : "";
}

std::optional<int64_t> TUnZip::EntryModifiedUtc(int32_t index) {
  CheckIndex(index);
  {
    const TZipHeaderInfo entry = Entry(index);
    // A stored UTC time, or a directory whether it has one or not, is answered from the catalogue
    // alone; only other entries read the local header.
    if (entry.ModifiedTimeUtc || entry.IsDirectory()) return entry.ModifiedTimeUtc;
  }
  OpenArchive();
  // The load above may have replaced the catalogue; look the entry up again.
  CheckIndex(index);
  const TCatalogueEntry entry = EntryAt(index);
  std::optional<int64_t> result;
  try {
    if (SpanMode() != TSpanMode::smNone && entry.DiskNumberStart() != current_disk_)
      LoadDisk(entry.DiskNumberStart() + 1);
    // Read as the extraction reads it: by the lengths the header states, whatever its signature.
    archive_->Seek64(entry.RelativeOffset(), soFromBeginning);
    uint8_t header[kLocalHeaderSize];
    // A short read leaves result empty, so the caller gets no time rather than an error.
    if (archive_->Read(header, kLocalHeaderSize) == kLocalHeaderSize) {
      TZipHeaderInfo local;
      local.ReadLocalTail(*archive_, header);
      result = local.ModifiedTimeUtc;
    }
  } catch (...) {
    ReleaseUnlessSpanned();
    throw;
  }
  ReleaseUnlessSpanned();
  return result;
}

void TUnZip::ReadEntryCommentFrom(TStream& stream, int32_t id) {
  // The stream's position is restored on both paths, so a caller in the middle of reading is not
  // disturbed.
  const int64_t position = stream.Seek64(0, soFromCurrent);
  try {
    stream.Seek64(catalogue_->CentralRecordOffset(id), soFromBeginning);
    uint8_t header[kCentralHeaderSize];
    stream.ReadBuffer(header, kCentralHeaderSize);
    // In the central header, bytes 28–29 and 30–31 hold the name and extra-field lengths, and
    // bytes 32–33 the comment length, all little-endian. Lengths 10 and 4 skip 14 bytes to reach
    // the comment.
    const int32_t skip = (header[28] | (header[29] << 8)) + (header[30] | (header[31] << 8));
    const int32_t length = header[32] | (header[33] << 8);
    stream.Seek(skip, soFromCurrent);
    std::string text(length, '\0');
    stream.ReadBuffer(text.data(), length);
    // The flag is saved and restored because StoreEntryComment sets it, and loading a comment from
    // disk is not a change.
    const bool modified = end_central_->CommentModified;
    StoreEntryComment(id, catalogue_->CommentFromHeader(id, text));
    end_central_->CommentModified = modified;
  } catch (...) {
    stream.Seek64(position, soFromBeginning);
    throw;
  }
  stream.Seek64(position, soFromBeginning);
}

void TUnZip::SetEntryComment(int32_t index, const std::string& text) {
  CheckIndex(index);
  StoreEntryComment(IdAt(index), text);
}

void TUnZip::StoreEntryComment(int32_t id, const std::string& text) {
  const std::string* held = catalogue_->CommentText(id);
  // Text equal to what is held changes nothing and does not mark the comment modified. Empty text
  // is stored as no text.
  if (text == (held ? *held : std::string())) return;
  catalogue_->SetCommentText(id, text.empty() ? std::nullopt : std::optional<std::string>(text));
  end_central_->CommentModified = true;
}

std::string TUnZip::ArchiveComment() {
  if (end_central_->CommentLength == 0) return "";
  if (end_central_->CommentText) return *end_central_->CommentText;
  OpenArchive();
  try {
    ReadArchiveCommentFrom(*archive_);
  } catch (...) {
    ReleaseUnlessSpanned();
    throw;
  }
  ReleaseUnlessSpanned();
  return end_central_->CommentText.value_or("");
}

void TUnZip::ReadArchiveCommentFrom(TStream& stream) {
  const int32_t position = stream.Seek(0, soFromCurrent);
  try {
    stream.Seek(end_central_->CommentPosition, soFromBeginning);
    // A comment cut short by the file's end is what there is of it.
    const int64_t present = std::clamp<int64_t>(stream.Size() - end_central_->CommentPosition, 0,
                                                end_central_->CommentLength);
    std::string text(static_cast<size_t>(present), '\0');
    stream.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
    const bool modified = end_central_->CommentModified;
    SetArchiveComment(text);
    end_central_->CommentModified = modified;
  } catch (...) {
    stream.Seek(position, soFromBeginning);
    throw;
  }
  stream.Seek(position, soFromBeginning);
}

void TUnZip::SetArchiveComment(const std::string& text) {
  // Setting the same text again does not mark the comment modified.
  if (text == end_central_->CommentText.value_or("")) return;
  end_central_->SetCommentText(text);
  end_central_->CommentModified = true;
}

void TUnZip::ReleaseUnlessSpanned() {
  // A spanned archive keeps the disk it is on open.
  if (SpanMode() == TSpanMode::smNone) ReleaseArchive();
}

// ---------------------------------------------------------------------------------------------
// Settings

void TUnZip::Assign(const TUnZip& source) {
  // Without this check, assigning a component to itself would re-store its own name and drop its
  // catalogue.
  if (&source == this) return;
  // The name is copied as stored, without the chooser; a different archive drops the catalogue.
  if (source.archive_opener_) {
    SetZipStream(source.zip_name_, source.archive_opener_);
  } else if (!SameNameIgnoringCase(source.zip_name_, zip_name_) || archive_opener_) {
    StoreZipName(source.zip_name_);
  }
  // Password, the catalogue, the open stream and the span state are not among what is copied.
  dest_dir_ = source.dest_dir_;
  dest_folder_ = source.dest_folder_;
  dest_fresh_ = source.dest_fresh_;
  root_dir_ = source.root_dir_;
  SortMode = source.SortMode;
  RecreateDirs = source.RecreateDirs;
  OverwriteMode = source.OverwriteMode;
  FilesList = source.FilesList;
  DoAll = source.DoAll;
  IncompleteZipMode = source.IncompleteZipMode;
  KeepZipOpen = source.KeepZipOpen;
  DoProcessMessages = source.DoProcessMessages;
  RetainAttributes = source.RetainAttributes;
  ReplaceReadOnly = source.ReplaceReadOnly;
  OnStartUnZipInfo = source.OnStartUnZipInfo;
  OnFilePercentDone = source.OnFilePercentDone;
  OnTotalPercentDone = source.OnTotalPercentDone;
  OnStartUnZip = source.OnStartUnZip;
  OnEndUnZip = source.OnEndUnZip;
  OnPromptForOverwrite = source.OnPromptForOverwrite;
  OnSkippingFile = source.OnSkippingFile;
  OnBadPassword = source.OnBadPassword;
  OnBadCRC = source.OnBadCRC;
  OnInCompleteZip = source.OnInCompleteZip;
  OnGetNextDisk = source.OnGetNextDisk;
  OnUnZipComplete = source.OnUnZipComplete;
  OnGetNextBuffer = source.OnGetNextBuffer;
}

void TUnZip::Loaded() {
  this_version_ = kThisVersion;
  // The current record was created in the constructor; this passes it the OEM settings as they
  // stand now.
  current_entry_->OEMConvert = OEMConvert;
  current_entry_->OemCodePage = OEMCodePage;
}

double TUnZip::FileDateOf(const TStream& stream) {
  // Only a file stream has a date. Other streams, and dates that do not convert, give 0.
  const auto* file = dynamic_cast<const TLFNFileStream*>(&stream);
  TDateTime value = 0;
  if (file == nullptr || !TryFileDateToDateTime(FileGetDate(file->Handle()), value)) return 0;
  return value;
}
