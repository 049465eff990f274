#pragma once
// Writes a ZIP archive entry by entry to a seekable stream: directories stored
// in the clear, files deflated and encrypted with the traditional PKWARE
// cipher. Names are UTF-8 (flag bit 11) and the entries say they were made on
// Unix, so the permissions travel in the high half of the external attributes.
// Files are streamed twice (CRC first, because the encryption header needs it,
// then the data), never held in memory whole.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// A failure that ends the packing; its text is shown to the user as it is.
class EPackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TEntryMeta {
  uint32_t DosDateTime = 0;  // date in the high 16 bits, time in the low 16
  uint32_t UnixMode = 0;     // st_mode-style: type bits and permissions
};

class TZipWriter {
 public:
  // Offsets inside the archive count from the stream position at construction.
  TZipWriter(std::ostream& out, std::string password);

  void AddDirectory(const std::string& name, const TEntryMeta& meta);  // name ends in "/"
  void AddFile(const std::string& name, const std::filesystem::path& source,
               const TEntryMeta& meta);
  // Writes the central directory and the end record; returns the archive's length.
  int64_t Finish();

 private:
  struct TCentralRecord {
    std::string Name;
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
  uint32_t DeflateEncrypted(const std::filesystem::path& source, uint32_t headerCrc, uint32_t& crc,
                            uint64_t& size);
  void CheckCapacity(int64_t value, const std::string& what) const;
  void Put(const std::vector<uint8_t>& bytes);

  std::ostream& out_;
  std::string password_;
  std::streamoff start_;
  std::vector<TCentralRecord> records_;
};
