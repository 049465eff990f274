#pragma once
// TUnZip: the archive reader's public face. It holds the name of one ZIP archive, its catalogue
// once loaded, the extraction settings and the handlers through which an application follows and
// steers the work. Settings without a rule of their own are plain public fields; those whose
// assignment does something go through SetX.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/folder_handle.h"
#include "support/buffered_stream.h"
#include "unzip/sorted_zip.h"
#include "unzip/unzip_enums.h"
#include "unzip/zip_catalogue.h"
#include "unzip/zip_header_info.h"

class TUnZip;

// Events: an empty function is skipped; by-reference parameters are the handler's answer.
using TStartUnZipInfoEvent =
    std::function<void(TUnZip& sender, int32_t numFiles, int64_t totalBytes, bool& stopNow)>;
using TPercentDoneEvent = std::function<void(TUnZip& sender, int32_t percent)>;
using TStartUnZipEvent =
    std::function<void(TUnZip& sender, int32_t fileIndex, std::string& fName, bool& skip)>;
using TEndUnZipEvent =
    std::function<void(TUnZip& sender, int32_t fileIndex, const std::string& fName)>;
using TPromptForOverwriteEvent =
    std::function<void(TUnZip& sender, bool& overWriteIt, int32_t fileIndex, std::string& fName)>;
using TSkippingFileEvent = std::function<void(
    TUnZip& sender, TSkipReason reason, const std::string& fName, int32_t fileIndex, bool& retry)>;
using TBadPasswordEvent =
    std::function<void(TUnZip& sender, int32_t fileIndex, std::string& newPassword)>;
using TBadCRCEvent =
    std::function<void(TUnZip& sender, uint32_t calcCRC, uint32_t storedCRC, int32_t fileIndex)>;
using TInCompleteZipEvent = std::function<void(TUnZip& sender, TIncompleteZipMode& incompleteMode)>;
using TGetNextDiskEvent = std::function<void(TUnZip& sender, int32_t nextDisk, std::string& fName)>;
using TUnZipCompleteEvent = std::function<void(TUnZip& sender, int32_t fileCount)>;
using TGetNextBufferEvent =
    std::function<void(TUnZip& sender, std::string& buffer, const std::string& fName,
                       int32_t amountUsed, int32_t bufferNum, bool& quit)>;
using TDecryptEvent = std::function<void(TUnZip& sender, uint8_t* buffer, int32_t length,
                                         const std::string& password)>;
// Makes a fresh stream over an archive that is no file of its own, standing at its start.
using TArchiveOpener = std::function<std::unique_ptr<TStream>()>;

class TUnZip {
 public:
  static constexpr int32_t kThisVersion = 223;

  // inDesigner: created by a form designer, where the default disk handler is not installed.
  explicit TUnZip(bool inDesigner = false);
  virtual ~TUnZip();
  TUnZip(const TUnZip&) = delete;
  TUnZip& operator=(const TUnZip&) = delete;

  // --- published properties, in declaration order ---
  int32_t ThisVersion() const { return this_version_; }
  void SetThisVersion(int32_t) {}  // the version is the code's, not the caller's
  const std::string& ZipName() const { return zip_name_; }
  virtual void SetZipName(const std::string& value);
  // Reads the archive from the streams open makes (one each time the archive is opened) rather
  // than from a file, the catalogue dropped; name stands for it as ZipName. Such an archive is
  // one disk with no configuration file beside it. SetZipName goes back to files.
  void SetZipStream(const std::string& name, TArchiveOpener open);
  // A stream of its own over the archive, standing at its start: one more from the stream
  // maker where SetZipStream gave one, else the file opened again for reading. Raises what
  // opening the file raises.
  std::unique_ptr<TStream> NewArchiveStream() const;
  // Where extracted entries land. A path (system form) is opened once per extraction and made
  // where missing; everything below it is then reached through open folders, one name at a
  // time, never through a symbolic link.
  const std::string& DestDir() const { return dest_dir_; }
  void SetDestDir(const std::string& value);
  // A destination already open, which must stay open while ExtractFiles runs; DestDir becomes
  // its path, for the names the events give. Fresh: the folder was made for this run and nobody
  // else writes in it (a staging folder), so a new file is made at its name at once instead of
  // under a temporary name first. A later SetDestDir replaces it.
  enum class TDestFolderKind { Existing, Fresh };
  void SetDestFolder(const TFolderHandle& folder,
                     TDestFolderKind kind = TDestFolderKind::Existing);
  const std::string& RootDir() const { return root_dir_; }
  void SetRootDir(const std::string& value);
  TZipSortMode SortMode = TZipSortMode::ByNone;  // takes effect at the next load or ApplySortMode
  bool RecreateDirs = false;
  TUZOverwriteMode OverwriteMode = TUZOverwriteMode::Prompt;
  std::vector<std::string> FilesList;  // emptied by every extraction
  void SetFilesList(const std::vector<std::string>& value) { FilesList = value; }
  bool DoAll = false;
  TIncompleteZipMode IncompleteZipMode = TIncompleteZipMode::izAssumeMulti;
  bool KeepZipOpen = false;
  bool DoProcessMessages = true;
  bool RetainAttributes = true;
  bool ReplaceReadOnly = false;
  bool FlushFilesOnClose = false;
  // ExtractFiles decodes every selected entry and checks it (CRC or authentication) with the
  // password, makes nothing (no folder, file or link) and counts the entries that passed.
  bool TestOnly = false;
  bool OEMConvert = true;
  // The code page in which DOS-made archives store their names; 0 follows the platform's
  // setting (which defaults to the one the locale implies).
  int OEMCodePage = 0;

  // --- published events ---
  TStartUnZipInfoEvent OnStartUnZipInfo;
  TPercentDoneEvent OnFilePercentDone;
  TPercentDoneEvent OnTotalPercentDone;
  TStartUnZipEvent OnStartUnZip;
  TEndUnZipEvent OnEndUnZip;
  TPromptForOverwriteEvent OnPromptForOverwrite;
  TSkippingFileEvent OnSkippingFile;
  TBadPasswordEvent OnBadPassword;
  TBadCRCEvent OnBadCRC;
  TInCompleteZipEvent OnInCompleteZip;  // when set, LoadCatalogue retries after asking it
  TGetNextDiskEvent OnGetNextDisk;      // preset to DefaultGetNextDisk
  TUnZipCompleteEvent OnUnZipComplete;
  TGetNextBufferEvent OnGetNextBuffer;  // kept for compatibility; nothing fires it
  TDecryptEvent OnDecrypt;              // replaces the built-in decryption when set

  // --- public properties ---
  std::string Password;
  int32_t EntryCount() const;
  // File-name part of entry index of the sorted view.
  std::string EntryName(int32_t index) const;
  std::string EntryComment(int32_t index);
  // The modification time in UTC seconds that extracting entry index restores: its central
  // header's, else (for a file) its local header's; none where only the DOS time is known.
  std::optional<int64_t> EntryModifiedUtc(int32_t index);
  void SetEntryComment(int32_t index, const std::string& text);
  std::string ArchiveComment();
  void SetArchiveComment(const std::string& text);
  virtual bool CheckVolumeLabels() const { return check_volume_labels_; }
  virtual void SetCheckVolumeLabels(bool value) { check_volume_labels_ = value; }
  virtual TSpanMode SpanMode() const { return span_mode_; }
  virtual void SetSpanMode(TSpanMode value) { span_mode_ = value; }

  // Read-only looks at the loaded state, for listings and tests.
  // A copy of entry index of the sorted view.
  TZipHeaderInfo Entry(int32_t index) const;
  const TEndCentral& EndRecord() const { return *end_central_; }
  int32_t CurrentDisk() const { return current_disk_; }
  bool RebuiltFromLocalHeaders() const { return recovering_; }
  // The number of entries the end record gave, before any rebuilding; none without one.
  std::optional<uint64_t> StatedEntryCount() const { return stated_entries_; }
  bool ArchiveIsOpen() const { return archive_ != nullptr; }
  double CatalogueFileDate() const { return catalogue_file_date_; }
  // While OnBadCRC runs: the entry failed its WinZip AES authentication (damaged or tampered
  // data), not only its CRC.
  bool AuthenticationFailed() const { return authentication_failed_; }
  // Inside OnBadCRC: the entry's data ran past its declared size and was cut there.
  bool DataLongerThanDeclared() const { return data_longer_than_declared_; }
  // While OnSkippingFile runs: why, in the system's words or the reader's ("" where the
  // reason says it all).
  const std::string& SkipCause() const { return skip_cause_; }

  // --- operations ---
  // Gives folder, made for an extraction outside it (a staging folder that becomes the
  // restored folder), what extraction gives a folder it makes: the permission bits and time of
  // folder entry index of the sorted view, the bits a new folder gets where the entry keeps
  // none; index -1 for no entry: the bits alone. False when the system refused.
  bool FinishFolderAs(int32_t index, const TFolderHandle& folder) const;
  void LoadCatalogue();
  int32_t ExtractFiles();
  void OpenArchive();
  void ReleaseArchive();
  void ResetCatalogue();
  void ApplySortMode(TZipSortMode mode);
  std::unique_ptr<TZipHeaderInfo> NewEntryRecord() const;
  // Copies settings and handlers, not the password, the catalogue or the low-level switches.
  void Assign(const TUnZip& source);
  // After the stored settings have been read.
  void Loaded();

  // Multi-disk access (multi_disk.cpp); disk numbers count from 1 here. LoadDisk returns the
  // new archive stream, which the component keeps; EUserCanceled when the disk is refused.
  TLFNFileStream* LoadDisk(int32_t diskNumber);
  void DefaultGetNextDisk(TUnZip& sender, int32_t nextDisk, std::string& fName);
  // Whether the removable medium holding ZipName, or the file offered for the disk, carries
  // the label of that disk; always true for other span modes.
  bool VolumeLabelMatches(int32_t diskNumber) const;
  bool VolumeLabelMatches(int32_t diskNumber, const std::string& fileName) const;

  static constexpr int32_t kStreamBufferSize = 8192;

 private:
  // Name and catalogue handling (unzip_component.cpp).
  std::string ChooseArchive(const std::string& value);
  void StoreZipName(const std::string& name);
  void CloseArchive();  // even under KeepZipOpen
  void DropCatalogue();
  void NewCatalogue();
  void CheckIndex(int32_t index) const;
  // The catalogue id of entry index of the sorted view, and the entry itself.
  int32_t IdAt(int32_t index) const;
  TCatalogueEntry EntryAt(int32_t index) const { return catalogue_->Entry(IdAt(index)); }
  void ReadEntryCommentFrom(TStream& stream, int32_t id);
  void StoreEntryComment(int32_t id, const std::string& text);
  void ReadArchiveCommentFrom(TStream& stream);
  void ReleaseUnlessSpanned();
  // The date of the file behind the stream; 0 for an archive that is no file (SetZipStream).
  static double FileDateOf(const TStream& stream);

  // The loader (catalogue_loader.cpp).
  struct TCentralLoopState {
    int32_t previous = -1;      // the id of the last entry whose header had an extra field
    int32_t previousExtra = 0;  // that field's declared length
  };
  void ReadCatalogue();
  std::unique_ptr<TLFNFileStream> OpenConfigurationFile();
  void LoadFromEndRecord(bool found, bool fromConfiguration);
  int64_t PrefixLength();
  void ReserveForDirectory();
  void AnswerMissingEndRecord();
  TSpanMode DetectSpanMode() const;
  void ReadSpannedArchiveComment(bool fromConfiguration);
  void ReadCentralDirectory();
  bool ReadCentralHeader(TZipHeaderInfo& record, TCentralLoopState& state);
  void RebuildOrFail();
  void CompleteFromCentral(const TZipHeaderInfo& record, TCentralLoopState& state);
  bool AddToCatalogue(const TZipHeaderInfo& record, TCentralLoopState& state);
  void LoadNextDisk(TZipHeaderInfo& record, TStream*& stream);
  void ReadSpannedEntryComment(int32_t id);
  bool ScanLocalHeaders();
  bool AddScanned(const TZipHeaderInfo& record);
  bool SeekNextHeader(TStream& stream, int64_t from);
  bool FindLocalSignature(TStream& stream);

  // The unzip operation (unzip_operation.cpp): extracts the chosen entries of the open archive
  // and returns how many it extracted. The stream may be replaced by a disk change.
  int32_t RunExtraction(TStream*& archive);

  bool in_designer_ = false;
  bool authentication_failed_ = false;
  bool data_longer_than_declared_ = false;
  int32_t this_version_ = kThisVersion;
  std::string zip_name_;
  std::string dest_dir_;
  const TFolderHandle* dest_folder_ = nullptr;  // the caller's, when given open
  bool dest_fresh_ = false;
  std::string skip_cause_;
  std::string root_dir_;
  bool check_volume_labels_ = true;
  TSpanMode span_mode_ = TSpanMode::smNone;

  // The entry being extracted: the unzip operation copies each catalogue entry into it.
  std::unique_ptr<TZipHeaderInfo> current_entry_;
  // Archive order; owns the entries. Absent while no catalogue is loaded.
  std::unique_ptr<TZipCatalogue> catalogue_;
  // The order of every indexed access where SortMode is not ByNone; the catalogue's own order
  // otherwise.
  std::unique_ptr<TSortedZip> sorted_view_;
  double catalogue_file_date_ = 0;
  bool recovering_ = false;  // the catalogue was rebuilt from local headers
  std::optional<uint64_t> stated_entries_;
  // Bytes before the archive proper, by which every stored offset is shifted.
  int64_t prefix_length_ = 0;
  int32_t current_disk_ = 0;
  std::unique_ptr<TStream> archive_;
  TArchiveOpener archive_opener_;  // set while the archive is read from streams
  std::unique_ptr<TEndCentral> end_central_;
  TStream* loader_stream_ = nullptr;  // the stream the loader reads: archive or .zfc file
  // The numbered name the default disk handler formed during the request under way.
  std::string default_disk_name_;

  // ---- unzip operation state (owned by the extraction engine; add its members here) ----
  // The operation (unzip_operation.cpp) keeps its per-call state itself and works on the
  // catalogue, the working entry and the disk state here.
  friend class TUnzipOperation;
  // ---- end of unzip operation state ----
};
