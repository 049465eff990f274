#pragma once
// Writes a ZIP archive entry by entry to a seekable stream: directories stored
// in the clear, files deflated and encrypted with WinZip AES (AE-2: no CRC, the
// authentication code vouches for the data) or the traditional PKWARE cipher.
// Names are UTF-8 (flag bit 11) and the entries say they were made on Unix, so
// the permissions travel in the high half of the external attributes. Files
// are streamed, never held in memory whole: once for AES, twice for the
// traditional cipher (CRC first, because its encryption header needs it).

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

enum class TPackCipher { Aes256, Aes128, ZipCrypto };

struct TEntryMeta {
  uint32_t DosDateTime = 0;  // date in the high 16 bits, time in the low 16
  uint32_t UnixMode = 0;     // st_mode-style: type bits and permissions
};

class TZipWriter {
 public:
  // Offsets inside the archive count from the stream position at construction.
  TZipWriter(std::ostream& out, std::string password, TPackCipher cipher);
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  void AddDirectory(const std::string& name, const TEntryMeta& meta);  // name ends in "/"
  void AddFile(const std::string& name, const std::filesystem::path& source,
               const TEntryMeta& meta);
  // Writes the central directory and the end record; returns the archive's length.
  int64_t Finish();

 private:
  struct TCentralRecord {
    std::string Name;
    std::string Extra;
    uint16_t VersionNeeded = 20;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint32_t DosDateTime = 0;
    uint32_t Crc = 0;
    uint32_t CompressedSize = 0;
    uint32_t UncompressedSize = 0;
    uint32_t ExternalAttributes = 0;
    uint32_t LocalOffset = 0;
  };

  int64_t Offset();
  void WriteLocalHeader(const TCentralRecord& record);
  void WriteCentralHeader(const TCentralRecord& record);
  void AddPkwareFile(TCentralRecord& r, const std::filesystem::path& source);
  void AddAesFile(TCentralRecord& r, const std::filesystem::path& source);
  void PatchSizes(const TCentralRecord& r);
  // Deflates source through encrypt into the output; returns the bytes written.
  uint64_t Deflate(const std::filesystem::path& source,
                   const std::function<void(uint8_t*, size_t)>& encrypt, uint32_t& crc,
                   uint64_t& size);
  void CheckCapacity(int64_t value, const std::string& what) const;
  void Put(const std::vector<uint8_t>& bytes);

  std::ostream& out_;
  std::string password_;
  TPackCipher cipher_;
  std::streamoff start_;
  std::vector<TCentralRecord> records_;
};
