#pragma once
// Writes a ZIP archive entry by entry to a seekable stream: folders and symbolic links (whose
// data are their targets) stored in the clear, files deflated and encrypted with WinZip AES
// (AE-2: no CRC, the authentication code vouches for the data) or the traditional PKWARE
// cipher. Names are UTF-8 (flag bit 11) and the entries say they were made on Unix, so the
// type and permissions travel in the high half of the external attributes; every entry
// carries its modification time in UTC beside the DOS time, and ZIP64 records appear where a
// size, an offset or the entry count outgrows the classic fields. Files are streamed, never
// held in memory whole: once for AES, twice for the traditional cipher (CRC first, because
// its encryption header needs it).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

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

enum class TPackCipher { Aes256, Aes128, ZipCrypto };

struct TEntryMeta {
  uint32_t DosDateTime = 0;  // date in the high 16 bits, time in the low 16
  uint32_t UnixMode = 0;     // st_mode-style: type bits and permissions
  int64_t ModifiedTime = 0;  // UTC seconds since 1970
  uint64_t Size = 0;         // of a file, as found before packing began
};

class TZipWriter {
 public:
  // Offsets inside the archive count from the stream position at construction.
  TZipWriter(std::ostream& out, std::string password, TPackCipher cipher);
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  void AddDirectory(const std::string& name, const TEntryMeta& meta);  // name ends in "/"
  // Refuses a file whose size or content changed since meta was taken, or that is gone.
  void AddFile(const std::string& name, const std::filesystem::path& source,
               const TEntryMeta& meta);
  void AddLink(const std::string& name, const std::string& target, const TEntryMeta& meta);
  // Writes the central directory and the end records; returns the archive's length.
  int64_t Finish();

  // Told the length of every chunk read from a file (both passes of the traditional cipher);
  // the packer counts progress and checks for a cancel there. May be empty.
  std::function<void(size_t bytes)> OnRead;

  // Hands out the next chunk of an entry's data (0 at its end).
  using TReader = std::function<size_t(char* buffer, size_t count)>;
  using TOpener = std::function<TReader()>;

 private:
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

  TCentralRecord Begin(const std::string& name, const TEntryMeta& meta, bool directory);
  void AddData(TCentralRecord& r, const TOpener& open, const std::string& what,
               uint64_t expectedSize);
  int64_t Offset();
  void WriteLocalHeader(const TCentralRecord& record);
  void WriteCentralHeader(const TCentralRecord& record);
  void AddPkwareData(TCentralRecord& r, const TOpener& open, const std::string& what);
  void AddAesData(TCentralRecord& r, const TOpener& open);
  void PatchSizes(const TCentralRecord& r);
  // Deflates what read hands out through encrypt into the output; returns the bytes written.
  uint64_t Deflate(const TReader& read, const std::function<void(uint8_t*, size_t)>& encrypt,
                   uint32_t& crc, uint64_t& size);
  void Put(const std::vector<uint8_t>& bytes);

  std::ostream& out_;
  std::string password_;
  TPackCipher cipher_;
  std::streamoff start_;
  std::vector<TCentralRecord> records_;
};
