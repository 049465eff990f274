#pragma once
// Writes small ZIP archives byte by byte for the catalogue tests, so each test can show the one
// irregularity it is about (a phantom extra field, a bad directory offset, a host byte, a name in
// a DOS code page) without depending on what a real tool happens to write. Entries are stored
// (their data are copied as they are), whatever method number the entry claims.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Tests describe archives with designated initializers that name only what matters to them;
// the fields left out keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace testing_support {

struct ZipEntrySpec {
  std::string name;  // stored name bytes, "/" as separator
  std::string data;  // the entry's bytes as stored in the archive
  uint16_t method = 0;
  uint16_t flags = 0;
  uint32_t dosDateTime = 0x5A215C00;  // 2025-01-01 11:32:00
  uint8_t host = 3;                   // high byte of version made by: 0 DOS, 3 Unix
  uint32_t externalAttributes = 0;
  uint32_t uncompressedSize = UINT32_MAX;  // UINT32_MAX: the data's length
  std::string localExtra;
  std::string centralExtra;
  // Declared central extra length when it differs from centralExtra's real length.
  std::optional<uint16_t> declaredCentralExtra;
  std::string comment;
  bool writeDataDescriptor = false;    // 16 bytes after the data; set flag bit 3 as well
  bool sizesOnlyInDescriptor = false;  // the local header carries 0 for CRC and sizes
  // The CRC-32 of the entry's plaintext, for data stored compressed or encrypted.
  std::optional<uint32_t> crc;
};

struct ZipArchiveSpec {
  std::vector<ZipEntrySpec> entries;
  std::string prefix;  // bytes before the first local header, e.g. a program stub
  std::string comment;
  uint16_t thisDisk = 0;
  uint16_t startDisk = 0;
  std::optional<uint32_t> centralOffset;  // replaces the real offset in the end record
  std::optional<uint16_t> totalEntries;   // replaces the real count in the end record
  std::optional<uint16_t> commentLength;  // replaces the real comment length
  bool writeCentral = true;
  bool writeEnd = true;
};

// Other names for the same descriptions, used by some tests.
using ZipArchiveLayout = ZipArchiveSpec;
using ZipEntryLayout = ZipEntrySpec;

inline void PutLE(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline uint32_t TestCrc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline std::string BuildZip(const ZipArchiveSpec& layout) {
  std::string out = layout.prefix;
  std::vector<uint32_t> offsets;
  for (const ZipEntrySpec& e : layout.entries) {
    offsets.push_back(static_cast<uint32_t>(out.size()));
    uint32_t crc = e.crc.value_or(TestCrc32(e.data));
    uint32_t usize = e.uncompressedSize == UINT32_MAX ? e.data.size() : e.uncompressedSize;
    PutLE(out, 0x04034B50, 4);
    PutLE(out, 20, 2);
    PutLE(out, e.flags, 2);
    PutLE(out, e.method, 2);
    PutLE(out, e.dosDateTime, 4);
    const bool zeros = e.sizesOnlyInDescriptor;
    PutLE(out, zeros ? 0 : crc, 4);
    PutLE(out, zeros ? 0 : e.data.size(), 4);
    PutLE(out, zeros ? 0 : usize, 4);
    PutLE(out, e.name.size(), 2);
    PutLE(out, e.localExtra.size(), 2);
    out += e.name + e.localExtra + e.data;
    if (e.writeDataDescriptor) {
      PutLE(out, 0x08074B50, 4);
      PutLE(out, crc, 4);
      PutLE(out, e.data.size(), 4);
      PutLE(out, usize, 4);
    }
  }
  uint32_t centralStart = static_cast<uint32_t>(out.size());
  if (layout.writeCentral) {
    for (size_t i = 0; i < layout.entries.size(); ++i) {
      const ZipEntrySpec& e = layout.entries[i];
      uint32_t usize = e.uncompressedSize == UINT32_MAX ? e.data.size() : e.uncompressedSize;
      PutLE(out, 0x02014B50, 4);
      PutLE(out, 20 | (static_cast<uint32_t>(e.host) << 8), 2);
      PutLE(out, 20, 2);
      PutLE(out, e.flags, 2);
      PutLE(out, e.method, 2);
      PutLE(out, e.dosDateTime, 4);
      PutLE(out, e.crc.value_or(TestCrc32(e.data)), 4);
      PutLE(out, e.data.size(), 4);
      PutLE(out, usize, 4);
      PutLE(out, e.name.size(), 2);
      PutLE(out, e.declaredCentralExtra.value_or(e.centralExtra.size()), 2);
      PutLE(out, e.comment.size(), 2);
      PutLE(out, 0, 2);  // disk number start
      PutLE(out, 0, 2);  // internal attributes
      PutLE(out, e.externalAttributes, 4);
      PutLE(out, offsets[i], 4);
      out += e.name + e.centralExtra + e.comment;
    }
  }
  uint32_t centralSize = static_cast<uint32_t>(out.size()) - centralStart;
  if (layout.writeEnd) {
    uint16_t count = layout.totalEntries.value_or(static_cast<uint16_t>(layout.entries.size()));
    PutLE(out, 0x06054B50, 4);
    PutLE(out, layout.thisDisk, 2);
    PutLE(out, layout.startDisk, 2);
    PutLE(out, count, 2);
    PutLE(out, count, 2);
    PutLE(out, centralSize, 4);
    PutLE(out, layout.centralOffset.value_or(centralStart), 4);
    PutLE(out, layout.commentLength.value_or(layout.comment.size()), 2);
    out += layout.comment;
  }
  return out;
}

// A DOS date-time from its calendar fields.
inline uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second) {
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

}  // namespace testing_support
