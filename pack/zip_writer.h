#pragma once
// Writes a ZIP archive entry by entry to a seekable stream (one that only tells its position
// will do for clear entries): folders and symbolic links (whose data are their targets) stored
// in the clear, files deflated and encrypted with WinZip AES (AE-2: no CRC, the authentication
// code vouches for the data) or the traditional PKWARE cipher, or (inside a sealed payload,
// which encrypts the whole archive) in the clear with their
// CRC. Names are UTF-8 (flag bit 11) and the entries say they were made on Unix, so the
// type and permissions travel in the high half of the external attributes; every entry
// carries its modification time in UTC beside the DOS time, and ZIP64 records appear where a
// size, an offset or the entry count outgrows the classic fields.
//
// Files are read once, in order, in pieces of 128 KB (chunk_deflater.h) that a few worker
// threads deflate, and for an entry's first piece derive the AES keys too; the caller's thread
// reads, encrypts and authenticates the pieces in order and writes them (ordered_pipeline.h).
// Files of one piece or less go to the workers in batches instead, which open, read and
// deflate them there, so that a folder of many small files costs one hand-over per batch and
// its system calls are spread over the workers.
// So the archive's bytes depend on the input and the random source alone, never on the number
// of threads, and no more than a window of pieces is held in memory at a time. The salts and the
// traditional header's random bytes are drawn in entry order. The traditional cipher needs no
// CRC up front either: its entries carry the CRC and the sizes in a data descriptor after the
// data (flag bit 3), and the header's check byte is the high byte of the DOS time; so do the
// clear entries, whose output cannot be patched.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pack/chunk_deflater.h"
#include "pack/ordered_pipeline.h"
#include "pack/source_file.h"

// A failure that ends the packing; its text is shown to the user as it is.
class EPackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The output could not be written (a full disk, a lost device, no right to write there).
class EPackWriteError : public EPackError {
 public:
  using EPackError::EPackError;
};

// Sealed packs a folder as one inner archive inside one AES-256 entry (folder_packer.h); to the
// writer it is AES-256, the cipher of that one entry. None stores files deflated and in the
// clear, for the inner archive, which the outer entry encrypts as a whole.
enum class TPackCipher { Aes256, Aes128, ZipCrypto, Sealed, None };

// Fills the buffer with random bytes; false when it cannot.
using TRandomSource = std::function<bool(uint8_t* buffer, size_t size)>;

struct TWriterOptions {
  unsigned Threads = 0;  // workers; 0: one per processor
  TRandomSource Random;  // empty: the system's random source
};

struct TEntryMeta {
  uint32_t DosDateTime = 0;  // date in the high 16 bits, time in the low 16
  uint32_t UnixMode = 0;     // st_mode-style: type bits and permissions
  int64_t ModifiedTime = 0;  // UTC seconds since 1970
  uint64_t Size = 0;         // of a file, as found before packing began
};

class TZipWriter {
 public:
  // Offsets inside the archive count from the stream position at construction.
  TZipWriter(std::ostream& out, std::string password, TPackCipher cipher,
             TWriterOptions options = {});
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  void AddDirectory(const std::string& name, const TEntryMeta& meta);  // name ends in "/"
  // Refuses a file whose size or content changed since meta was taken, or that is gone.
  void AddFile(const std::string& name, const TSourceName& source, const TEntryMeta& meta);
  void AddLink(const std::string& name, const std::string& target, const TEntryMeta& meta);
  // An entry whose data the caller writes through the stream given to write: stored, encrypted
  // with the writer's AES cipher as one, of a length found as it is written (meta.Size must
  // bound it: it decides whether the local header keeps room for 64-bit sizes). extra joins
  // the entry's fields in both headers. One key derivation for all of it.
  void AddEncryptedStream(const std::string& name, const TEntryMeta& meta, const std::string& extra,
                          const std::function<void(std::ostream&)>& write);
  // Writes what is still pending, the central directory and the end records; returns the
  // archive's length.
  int64_t Finish();

  // Told the length of every piece read from a file (of a whole file read by a worker, as its
  // turn to be written comes), on the thread that calls AddFile; the packer counts progress and
  // checks for a cancel there. May be empty.
  std::function<void(size_t bytes)> OnRead;

 private:
  struct TFileEntry;
  struct TPiece;
  struct TBatch;

  struct TCentralRecord {
    std::string Name;
    std::string Extra;  // both headers' fields but ZIP64, which differs between them
    uint16_t VersionNeeded = 20;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint32_t DosDateTime = 0;
    uint32_t Crc = 0;
    uint64_t CompressedSize = 0;
    uint64_t UncompressedSize = 0;
    uint32_t ExternalAttributes = 0;
    uint64_t LocalOffset = 0;
    bool LocalZip64 = false;  // the local header's sizes live in its ZIP64 field
  };
  // What the central directory needs of an entry once it is written, its name and fields kept
  // in one buffer for all entries: a folder of many small files costs little per entry.
  struct TKeptRecord {
    uint64_t CompressedSize = 0;
    uint64_t UncompressedSize = 0;
    uint64_t LocalOffset = 0;
    uint64_t Text = 0;  // where the name, then the fields, start in texts_
    uint32_t DosDateTime = 0;
    uint32_t Crc = 0;
    uint32_t ExternalAttributes = 0;
    uint16_t NameSize = 0;
    uint16_t ExtraSize = 0;
    uint16_t VersionNeeded = 0;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    bool LocalZip64 = false;
  };

  TCentralRecord Begin(const std::string& name, const TEntryMeta& meta, bool directory);
  int64_t Offset();
  void WriteLocalHeader(const TCentralRecord& record);
  void Keep(const TCentralRecord& record);
  void WriteCentralHeader(const TKeptRecord& record);
  std::shared_ptr<TFileEntry> StartFile(const std::string& name, const TEntryMeta& meta);
  void StartAes(TFileEntry& entry, uint16_t method);
  void Compress(TFileEntry& entry, TPiece& piece) const;
  void Deflate(TChunkDeflater& deflater, TFileEntry& entry, TPiece& piece,
               const uint8_t* input) const;
  void AddToBatch(std::shared_ptr<TFileEntry> entry, const TSourceName& source);
  void SubmitBatch();
  void ReadAndCompress(TBatch& batch) const;
  void WriteBatch(TBatch& batch);
  void WritePiece(TFileEntry& entry, TPiece& piece);
  void WriteEncryptionHeader(TFileEntry& entry);
  void EndFile(TFileEntry& entry);
  void PatchSizes(const TCentralRecord& r);
  void WriteDataDescriptor(const TCentralRecord& r);
  template <size_t N>
  std::array<uint8_t, N> RandomBytes();
  void Put(const uint8_t* bytes, size_t size);
  void Put(const std::vector<uint8_t>& bytes) { Put(bytes.data(), bytes.size()); }

  std::ostream& out_;
  std::string password_;
  TPackCipher cipher_;
  std::streamoff start_;
  TRandomSource random_;
  std::deque<TKeptRecord> records_;  // grows without copying what it holds
  std::string texts_;
  std::shared_ptr<TBatch> batch_;         // small files not yet handed to the workers
  mutable TChunkDeflaterPool deflaters_;  // the workers'
  // Last, so that it stops and joins its workers before anything they use goes away.
  std::unique_ptr<TOrderedPipeline> pipeline_;
};
