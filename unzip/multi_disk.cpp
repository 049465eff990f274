// Getting at another disk of a spanned archive: the component asks its OnGetNextDisk handler
// for the file of the disk, checks what it gets, and opens it as the new archive stream. The
// default handler names numbered part files (arch.001, arch.002, ...) or, for removable disks,
// asks the user to insert the disk.

#include <memory>
#include <string>

#include "platform/file_paths.h"
#include "platform/file_services.h"
#include "platform/format.h"
#include "platform/stream.h"
#include "platform/user_interface.h"
#include "platform/volume_label.h"
#include "support/buffered_stream.h"
#include "unzip/unzip_component.h"
#include "unzip/unzip_errors.h"
#include "unzip/zip_header_info.h"

namespace {

constexpr int kLabelLength = 11;  // what a FAT volume label holds

// Puts the cursor back on every way out of the question, also when the box fails.
class TCursorRestorer {
 public:
  TCursorRestorer() : saved_(ScreenCursor()) {}
  ~TCursorRestorer() { SetScreenCursor(saved_); }
  TCursorRestorer(const TCursorRestorer&) = delete;
  TCursorRestorer& operator=(const TCursorRestorer&) = delete;

 private:
  TCursor saved_;
};

[[noreturn]] void Refuse() { throw EUserCanceled("User canceled loading new disk."); }

}  // namespace

TLFNFileStream* TUnZip::LoadDisk(int32_t diskNumber) {
  archive_.reset();
  std::string name = zip_name_;
  for (;;) {
    // Without a handler nobody can name the disk; going on with the file open until now
    // would read the same disk twice.
    if (!OnGetNextDisk) Refuse();
    default_disk_name_.clear();
    OnGetNextDisk(*this, diskNumber, name);
    if (CheckVolumeLabels() && !name.empty() && !VolumeLabelMatches(diskNumber, name)) continue;
    if (name.empty()) Refuse();
    if (FileExists(name)) break;
    // The default handler would form the same missing name again at every request; an
    // application's own handler may yet come up with the file.
    if (name == default_disk_name_) Refuse();
  }
  auto disk = std::make_unique<TLFNFileStream>(name, fmOpenRead, false, kStreamBufferSize);
  TLFNFileStream* opened = disk.get();
  archive_ = std::move(disk);
  current_disk_ = diskNumber - 1;
  catalogue_file_date_ = FileDateOf(*archive_);
  zip_name_ = name;  // later requests start from the disk now open
  return opened;
}

void TUnZip::LoadNextDisk(TZipHeaderInfo&, TStream*& stream) {
  // No disk follows the one that holds the end record, and a directory copied into the zip
  // configuration file is one file: the header is simply cut short.
  if (current_disk_ >= end_central_->ThisDiskNumber || loader_stream_ != archive_.get()) return;
  stream = LoadDisk(current_disk_ + 2);
  loader_stream_ = stream;
}

void TUnZip::ReadSpannedEntryComment(int32_t id) {
  // The comment follows the extra field right where the loader stands. It is read
  // from here, not from CentralRecordOffset: a header cut by the end of a disk began on the
  // disk before, and its offset means nothing in the stream now open.
  TStream& stream = *loader_stream_;
  const int64_t position = stream.Seek64(0, soFromCurrent);
  std::string text(catalogue_->FileCommentLength(id), '\0');
  try {
    stream.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
  } catch (...) {
    stream.Seek64(position, soFromBeginning);
    throw;
  }
  stream.Seek64(position, soFromBeginning);
  // A comment read is no change.
  catalogue_->SetCommentText(id, catalogue_->CommentFromHeader(id, text));
}

bool TUnZip::VolumeLabelMatches(int32_t diskNumber) const {
  return VolumeLabelMatches(diskNumber, zip_name_);
}

bool TUnZip::VolumeLabelMatches(int32_t diskNumber, const std::string& fileName) const {
  if (SpanMode() != TSpanMode::smRemovable) return true;
  const std::string label = VolumeLabel(fileName).substr(0, kLabelLength);
  // Disks from 1000 on carry four digits; comparing only three would never accept them.
  const std::string number = Format("%3.3d", diskNumber);
  return label.size() >= number.size() &&
         label.compare(label.size() - number.size(), number.size(), number) == 0;
}

void TUnZip::DefaultGetNextDisk(TUnZip&, int32_t nextDisk, std::string& fName) {
  if (SpanMode() != TSpanMode::smRemovable) {
    fName = ChangeFileExt(fName, Format(".%3.3d", nextDisk));
    default_disk_name_ = fName;
    return;
  }
  TCursorRestorer cursor;
  SetScreenCursor(TCursor::crDefault);
  const std::string text =
      "Please insert disk " + std::to_string(nextDisk) + " of the multi-disk set.";
  if (ShowMessageBox(text, "", MB_OKCANCEL) == IDCANCEL) fName.clear();
}
