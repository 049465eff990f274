#pragma once
// The unzip operation behind TUnZip::ExtractFiles: selects the catalogue entries, extracts each
// to a file under DestDir with the overwrite policy, the password check and the CRC check, and
// reports through the component's events. One object lives for one call.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_status.h"
#include "platform/folder_handle.h"
#include "unzip/archive_window.h"
#include "unzip/cipher.h"
#include "unzip/deferred_restore.h"
#include "unzip/destination_tree.h"
#include "unzip/derive_keys_ahead.h"
#include "unzip/entry_data_path.h"
#include "unzip/unzip_enums.h"
#include "unzip/winzip_aes.h"
#include "unzip/zip_catalogue.h"
#include "unzip/zip_header_info.h"

class TLFNFileStream;
class TUnZip;

class TUnzipOperation {
 public:
  TUnzipOperation(TUnZip& owner, TStream*& archive);
  // Returns the extracted count; a failure that ends the operation still runs the finishing
  // steps (OnUnZipComplete among them) before it reaches the caller.
  int32_t Run();

  // The folder below the destination (ending in a backslash, or empty for the destination
  // itself) in which the current entry lands.
  std::string RelativeDir() const;

 private:
  // Where a file lands: a name in an open folder.
  struct TTarget {
    const TFolderHandle* folder = nullptr;
    std::string leaf;
  };

  void Prepare();
  void OpenDestination();
  int32_t SelectEntries();
  void ExtractAll();
  void Finish();

  void ExtractEntry(int32_t index);
  void TestEntry(int32_t index);
  void PositionAtEntryData();
  void DeriveKeysAhead(int32_t index);
  bool ReadSalt(const TCatalogueEntry& entry, uint8_t* salt);
  bool PrepareAhead();
  // Moves the archive past the entry's local header, to its data; false for no local header.
  bool SeekToData(const TCatalogueEntry& entry);
  void CheckOverlap();
  bool CheckPassword(int32_t index);
  bool ReadPasswordCheck();
  uint8_t ReadEncryptHeader();
  bool ReadAesVerifier();
  int32_t EncryptionHeaderSize() const;
  int32_t EncryptionOverhead() const;
  void ExtractFolder(int32_t index, const std::string& relative);
  // Finds (making the folders on the way) where fName lands; false, with the skip reported,
  // when it cannot.
  bool Reach(int32_t index, const std::string& fName, TTarget& target);
  bool MoveTo(int32_t index, const std::string& path, const std::vector<std::string>& parts);
  bool WithinLimits(int32_t index, const std::string& path, const std::vector<std::string>& parts,
                    const std::string& leaf);
  // Whether an existing file at fName gives way to the entry.
  bool ShouldWrite(int32_t index, std::string& fName);
  bool IsNewerThanFile(const std::string& fName, bool newer) const;
  // Whether nobody else can write where target lies.
  bool Private(const TTarget& target) const;
  void WriteFile(int32_t index, const std::string& fName, const TTarget& target,
                 const std::optional<TFileStatus>& existing, THandle created);
  bool ExtractData(TStream& output);
  void DispatchMethod();
  // Writes what the stream holds and, for data that came out whole, dates the file and gives it
  // its bits; then closes it. False when the bits or the time could not be set
  // (attributes_error_ says why).
  bool FinishFile(std::unique_ptr<TLFNFileStream> output, bool complete);
  TEntryTime EntryTime() const;
  std::optional<uint32_t> UnixMode() const;
  uint32_t FileMode() const;
  // Whether the data came out whole and right; a failure is reported here, the caller removes
  // what was written.
  bool DataIntact(int32_t index, bool complete);
  bool CheckCrc(int32_t index, bool complete);
  bool CheckAesEntry(int32_t index, bool complete);
  void Extracted(int32_t index, const std::string& fName);
  bool IsSymbolicLink() const;
  void CollectLink(int32_t index, const std::string& fName, const TTarget& target);
  void MakeLinks();
  void FinishFolders();
  // DestDir with its backslash: what lies above it is the user's, links or not.
  std::string BaseDir() const;
  // How skip events name the destination itself.
  std::string DestinationName() const;

  // cause: the system's words, or ours, for why (TUnZip::SkipCause while the event runs).
  void Skip(TSkipReason reason, const std::string& fName, int32_t index,
            const std::string& cause = "");
  void SkipEntry();

  TUnZip& owner_;
  TStream*& archive_;
  // Over the archive while the run reads it; none for a spanned archive, whose disks change.
  std::unique_ptr<TArchiveWindow> window_;
  TZipHeaderInfo& entry_;  // the component's working entry
  // The entry's local header with its extra fields decoded: what the writer said beside the
  // data, which the central header may not repeat.
  TZipHeaderInfo local_;
  TZipCipher cipher_;
  TWinZipAes aes_;
  // Keys of the AES entries after the current one, and the next entry to look at for them.
  TDeriveKeysAhead keys_ahead_;
  int32_t next_ahead_ = 0;
  int32_t index_ = 0;             // the entry under way
  int32_t prepared_through_ = 0;  // the last entry whose start PrepareAhead has considered
  bool authentic_ = true;         // the current AES entry's code matched
  std::unique_ptr<TEntryDataPath> path_;
  TDeferredRestore deferred_;
  // The destination: the caller's open folder, or the one opened here from DestDir.
  TFolderHandle owned_root_;
  std::unique_ptr<TDestinationTree> tree_;  // absent when the destination could not be opened
  std::string destination_error_;           // why it could not
  TNameLimits limits_;
  bool fresh_ = false;  // a folder made for this run, where nobody else writes
  uint32_t default_file_mode_ = 0644;
  // The folder of a name a handler chose outside the destination.
  TFolderHandle outside_;
  std::string attributes_error_;
  // Disk and offset where the entries' local headers and data so far lie -> where they end,
  // neighbours merged.
  using TSpan = std::pair<uint16_t, int64_t>;
  std::map<TSpan, int64_t> spans_;
  std::optional<std::pair<TSpan, int64_t>> last_span_;  // the entry checked last
  int32_t extracted_ = 0;
  bool retry_entry_ = false;
  bool skip_retry_ = false;  // handed to OnSkippingFile; its answer changes nothing
  bool spanned_ = false;
  bool switched_order_ = false;
  TZipSortMode saved_sort_mode_ = TZipSortMode::ByNone;
  bool saved_keep_open_ = false;
  uint16_t local_name_length_ = 0;
  uint16_t local_extra_length_ = 0;
};
