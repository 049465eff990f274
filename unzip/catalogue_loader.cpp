// The unzip component's loader: finds the end record, reads the central directory into the
// catalogue, and rebuilds the catalogue from the local headers when the directory cannot be
// trusted.

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>

#include "platform/file_paths.h"
#include "platform/file_services.h"
#include "platform/platform_errors.h"
#include "platform/removable_medium.h"
#include "platform/user_interface.h"
#include "support/buffered_stream.h"
#include "unzip/sorted_zip.h"
#include "unzip/unzip_component.h"
#include "unzip/unzip_errors.h"

namespace {

constexpr int32_t kExeScanStart = 14000;     // past a self-extractor's program code
constexpr int32_t kMessageInterval = 10240;  // scanned bytes between message processing
constexpr uint16_t kMaxDiskNumber = 999;

bool IsExeName(const std::string& name) {
  std::string ext = ExtractFileExt(name);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext == ".EXE";
}

// Disk numbers above 999 have no numbered part file, and a directory that starts after the
// disk holding the end record cannot exist.
bool Plausible(const TEndCentral& end) {
  return end.ThisDiskNumber <= kMaxDiskNumber && end.CentralStartDisk <= kMaxDiskNumber &&
         end.ThisDiskNumber >= end.CentralStartDisk && end.CentralDirOffset >= 0;
}

// Moves forward by reading when the distance is short: a seek drops the stream's read-ahead,
// and hopping over every header's extra field would then read the directory many times over.
void SkipForward(TStream& stream, int64_t distance) {
  constexpr int32_t kShortSkip = 4096;
  if (distance <= 0) return;
  if (distance > kShortSkip) {
    stream.Seek64(distance, soFromCurrent);
    return;
  }
  uint8_t scratch[kShortSkip];
  stream.Read(scratch, static_cast<int32_t>(distance));
}

uint32_t SignatureAt(TStream& stream, int64_t position) {
  uint8_t bytes[4] = {};
  if (position < 0 || stream.Seek64(position, soFromBeginning) != position ||
      stream.Read(bytes, 4) != 4)
    return 0;
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

void TUnZip::ReadCatalogue() {
  catalogue_file_date_ = FileDateOf(*archive_);
  DropCatalogue();
  loader_stream_ = archive_.get();
  // Values of an earlier load must not survive into this one.
  end_central_->Clear();
  prefix_length_ = 0;
  bool found = end_central_->LocateInStream(*archive_) && Plausible(*end_central_);
  std::unique_ptr<TLFNFileStream> configuration;
  if (!found) {
    configuration = OpenConfigurationFile();
    found = configuration != nullptr;
    if (!found) end_central_->Clear();
  }
  if (configuration) loader_stream_ = configuration.get();
  try {
    LoadFromEndRecord(found, configuration != nullptr);
  } catch (...) {
    loader_stream_ = nullptr;
    throw;
  }
  loader_stream_ = nullptr;
}

std::unique_ptr<TLFNFileStream> TUnZip::OpenConfigurationFile() {
  if (archive_opener_) return nullptr;
  const std::string name = ChangeFileExt(zip_name_, ".zfc");
  if (!FileExists(name)) return nullptr;
  auto file = std::make_unique<TLFNFileStream>(name, fmOpenRead | fmShareDenyWrite, false,
                                               kStreamBufferSize);
  end_central_->Clear();
  if (!end_central_->LocateInStream(*file)) return nullptr;
  return file;
}

void TUnZip::LoadFromEndRecord(bool found, bool fromConfiguration) {
  const TEndCentral& end = *end_central_;
  stated_entries_ = found ? std::optional<uint64_t>(end.TotalEntries) : std::nullopt;
  if (found) {
    current_disk_ = fromConfiguration ? 0 : end.ThisDiskNumber;
    SetSpanMode(DetectSpanMode());
    if (end.TotalEntries > 0) {
      if (!fromConfiguration && SpanMode() != TSpanMode::smNone &&
          end.CentralStartDisk != current_disk_) {
        loader_stream_ = LoadDisk(end.CentralStartDisk + 1);
      }
      if (!fromConfiguration && SpanMode() == TSpanMode::smNone) prefix_length_ = PrefixLength();
      loader_stream_->Seek64(fromConfiguration ? 0 : end.CentralDirOffset + prefix_length_,
                             soFromBeginning);
    }
  } else {
    AnswerMissingEndRecord();
  }
  if (!catalogue_ || catalogue_->Count() == 0) NewCatalogue();
  ReserveForDirectory();
  ReadCentralDirectory();
  if (end.ThisDiskNumber > 0 && end.HasComment()) ReadSpannedArchiveComment(fromConfiguration);
  // CurrentDisk is left as the disk changes made it: a directory that ends before the disk of
  // the end record leaves that earlier disk open, and entries must not be read from it as if
  // it were the last one.
  ApplySortMode(SortMode);
}

int64_t TUnZip::PrefixLength() {
  // Bytes before the archive (the program a packed folder is appended to, a self-extractor's
  // code) move every offset by their length: the directory is then not at its stated offset
  // but ends where the end record begins. Its first entry's local header must lie as far past
  // its stated offset too, or the offset is simply damaged and the local headers tell.
  // The ZIP64 fields can say anything: a directory larger than what precedes its end, or an
  // offset past it, leaves no room for a prefix (and must not overflow the sums below).
  const TEndCentral& end = *end_central_;
  if (end.DirectoryEnd < 0 || end.CentralDirSize > static_cast<uint64_t>(end.DirectoryEnd))
    return 0;
  const int64_t directory = end.DirectoryEnd - static_cast<int64_t>(end.CentralDirSize);
  if (end.CentralDirOffset < 0 || end.CentralDirOffset >= directory) return 0;
  const int64_t prefix = directory - end.CentralDirOffset;
  TStream& stream = *loader_stream_;
  if (SignatureAt(stream, end.CentralDirOffset) == kCentralSignature) return 0;
  stream.Seek64(directory, soFromBeginning);
  TZipHeaderInfo first;
  TStream* from = &stream;
  if (!first.ReadCentralRecord(from, nullptr)) return 0;
  if (first.RelativeOffset > std::numeric_limits<int64_t>::max() - prefix) return 0;
  return SignatureAt(stream, first.RelativeOffset + prefix) == kLocalSignature ? prefix : 0;
}

void TUnZip::ReserveForDirectory() {
  // Sized once, a large directory is not copied over and over while it is read. No more
  // headers than the rest of the file can hold are believed, and their names take what the
  // directory holds beyond the headers' fixed parts at most (more only where names are
  // converted to UTF-8, and then the names grow as they must).
  const int64_t position = loader_stream_->Seek64(0, soFromCurrent);
  const int64_t room = std::max<int64_t>(loader_stream_->Size() - position, 0);
  const int64_t wanted = static_cast<int64_t>(
      std::min<uint64_t>(end_central_->TotalEntries, static_cast<uint64_t>(room / kCentralHeaderSize)));
  const int64_t directory =
      static_cast<int64_t>(std::min<uint64_t>(end_central_->CentralDirSize, static_cast<uint64_t>(room)));
  catalogue_->Reserve(wanted, directory - wanted * kCentralHeaderSize);
}

void TUnZip::AnswerMissingEndRecord() {
  const std::string name = zip_name_;
  if (OnInCompleteZip) OnInCompleteZip(*this, IncompleteZipMode);
  // A handler that picked another archive has closed this one: the caller starts over.
  if (zip_name_ != name || !archive_) throw EIncompleteZip();
  switch (IncompleteZipMode) {
    case TIncompleteZipMode::izAssumeNotAZip:
      throw ENotAZipFile();
    case TIncompleteZipMode::izAssumeMulti:
      throw EIncompleteZip();
    case TIncompleteZipMode::izAssumeBad:
      if (!ScanLocalHeaders()) {
        ResetCatalogue();
        throw EBadZipFile();
      }
      break;
  }
}

TSpanMode TUnZip::DetectSpanMode() const {
  if (end_central_->ThisDiskNumber == 0) return TSpanMode::smNone;
  // No drive letters here: the medium the archive lives on decides.
  return IsRemovableMedium(zip_name_) ? TSpanMode::smRemovable : TSpanMode::smFiles;
}

void TUnZip::ReadSpannedArchiveComment(bool fromConfiguration) {
  if (fromConfiguration) {
    ReadArchiveCommentFrom(*loader_stream_);
    end_central_->CommentModified = false;
    return;
  }
  if (end_central_->ThisDiskNumber != current_disk_) {
    loader_stream_ = LoadDisk(end_central_->ThisDiskNumber + 1);
  }
  ReadArchiveCommentFrom(*loader_stream_);
}

// ---------------------------------------------------------------------------------------------
// The central directory

void TUnZip::ReadCentralDirectory() {
  TCentralLoopState state;
  // One record serves every header: reading one sets all of its fields.
  const std::unique_ptr<TZipHeaderInfo> record = NewEntryRecord();
  for (uint64_t i = 0; i < end_central_->TotalEntries;) {
    if (!ReadCentralHeader(*record, state)) {
      if (recovering_) return;  // the catalogue keeps what the local headers gave
      RebuildOrFail();
      state = TCentralLoopState();
      i = 0;
      continue;
    }
    record->RelativeOffset += prefix_length_;
    if (recovering_) {
      CompleteFromCentral(*record, state);
    } else if (!AddToCatalogue(*record, state)) {
      state = TCentralLoopState();
      i = 0;
      continue;
    }
    ++i;
  }
}

bool TUnZip::ReadCentralHeader(TZipHeaderInfo& record, TCentralLoopState& state) {
  TNextVolumeHandler nextVolume;
  if (!recovering_ && SpanMode() != TSpanMode::smNone) {
    nextVolume = [this](TZipHeaderInfo& header, TStream*& stream) { LoadNextDisk(header, stream); };
  }
  if (record.ReadCentralRecord(loader_stream_, nextVolume)) return true;
  if (state.previousExtra <= 0) return false;
  // The header before declared an extra field that is not there: this header starts that many
  // bytes earlier.
  catalogue_->ClearExtraFieldLength(state.previous);
  loader_stream_->Seek(-state.previousExtra, soFromCurrent);
  state.previous = -1;
  state.previousExtra = 0;
  return record.ReadCentralRecord(loader_stream_, nextVolume);
}

void TUnZip::RebuildOrFail() {
  if (SpanMode() == TSpanMode::smNone && ScanLocalHeaders()) return;
  ResetCatalogue();
  throw EBadZipFile();
}

void TUnZip::CompleteFromCentral(const TZipHeaderInfo& record, TCentralLoopState& state) {
  const int32_t id = catalogue_->Find(record.DiskNumberStart, record.RelativeOffset);
  if (id >= 0) {
    catalogue_->Complete(id, record);
    state.previous = id;
    state.previousExtra = 0;
  }
  SkipForward(*loader_stream_, record.FileCommentLength);
}

bool TUnZip::AddToCatalogue(const TZipHeaderInfo& record, TCentralLoopState& state) {
  int32_t id = -1;
  try {
    id = catalogue_->Add(record);
  } catch (const EListError&) {
    // Two central headers name the same local header: the directory cannot be trusted.
    RebuildOrFail();
    return false;
  }
  if (end_central_->ThisDiskNumber > 0 && record.HasComment()) ReadSpannedEntryComment(id);
  SkipForward(*loader_stream_, record.FileCommentLength);
  if (record.ExtraFieldLength > 0) {
    state.previous = id;
    state.previousExtra = record.ExtraFieldLength;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Rebuilding from the local headers

bool TUnZip::ScanLocalHeaders() {
  if (recovering_) return false;
  recovering_ = true;
  DropCatalogue();
  // The local headers are in the archive, even when the directory came from elsewhere.
  loader_stream_ = archive_.get();
  TStream& stream = *loader_stream_;
  stream.Seek64(IsExeName(zip_name_) ? kExeScanStart : 0, soFromBeginning);
  if (!FindLocalSignature(stream)) return false;
  stream.Seek(-6, soFromCurrent);
  NewCatalogue();
  int64_t dataStart = -1;  // data of the last entry whose sizes follow its data
  for (;;) {
    std::unique_ptr<TZipHeaderInfo> record = NewEntryRecord();
    if (!record->ReadLocalRecord(stream)) {
      // Sizes written after the data (a streamed archive) leave the local header with 0: the
      // next header is wherever the next signature is.
      if (dataStart < 0 || !SeekNextHeader(stream, dataStart)) break;
      dataStart = -1;
      continue;
    }
    const int64_t skip = static_cast<int64_t>(record->CompressedSize) +
                         (record->HasDataDescriptor() ? kDataDescriptorSize : 0);
    const int64_t afterExtra = stream.Seek64(0, soFromCurrent);
    dataStart = record->HasDataDescriptor() ? afterExtra : -1;
    // A negative size would lead back over entries already read.
    if (skip < 0 || !AddScanned(*record)) break;
    SkipForward(stream, skip);
  }
  end_central_->ThisDiskNumber = 0;
  current_disk_ = 0;
  end_central_->CentralDirOffset = stream.Seek64(0, soFromCurrent);
  end_central_->TotalEntries = static_cast<uint64_t>(catalogue_->Count());
  // Nothing found is no repair: an archive whose directory cannot be read and whose local
  // headers give no entry has nothing to offer, and saying so beats an empty success.
  return catalogue_->Count() > 0;
}

bool TUnZip::SeekNextHeader(TStream& stream, int64_t from) {
  stream.Seek64(from, soFromBeginning);
  uint8_t window[4] = {0, 0, 0, 0};
  int64_t passed = 0;
  uint8_t byte = 0;
  while (stream.Read(&byte, 1) == 1) {
    if (++passed % kMessageInterval == 0 && DoProcessMessages) ProcessMessages();
    window[0] = window[1];
    window[1] = window[2];
    window[2] = window[3];
    window[3] = byte;
    if (window[0] != 0x50 || window[1] != 0x4B) continue;
    const bool local = window[2] == 0x03 && window[3] == 0x04;
    const bool central = window[2] == 0x01 && window[3] == 0x02;
    const bool end = window[2] == 0x05 && window[3] == 0x06;
    if (!local && !central && !end) continue;
    stream.Seek(-4, soFromCurrent);
    // At a central header or the end record the local headers are over: the caller stops there
    // and the directory behind completes the entries.
    return local;
  }
  return false;
}

bool TUnZip::AddScanned(const TZipHeaderInfo& record) {
  try {
    catalogue_->Add(record);
  } catch (const EListError&) {
    return false;
  }
  return true;
}

bool TUnZip::FindLocalSignature(TStream& stream) {
  static constexpr uint8_t kSignature[4] = {0x50, 0x4B, 0x03, 0x04};
  int32_t matched = 0;
  int64_t passed = 0;
  uint8_t byte = 0;
  while (stream.Read(&byte, 1) == 1) {
    if (matched == 0) {
      if (++passed % kMessageInterval == 0 && DoProcessMessages) ProcessMessages();
    }
    if (byte == kSignature[matched]) {
      if (++matched < 4) continue;
      uint8_t version[2];
      if (stream.Read(version, 2) < 2) return false;
      if (version[1] < 10) return true;
      matched = 0;
      continue;
    }
    // The byte that broke the signature may begin a new one.
    matched = byte == kSignature[0] ? 1 : 0;
  }
  return false;
}
