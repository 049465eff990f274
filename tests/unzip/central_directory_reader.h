#pragma once
// A deliberately plain reader of a whole archive held in memory, for tests that need to reach
// an entry's raw bytes (its encryption header, its stored data) without the reader under test.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

struct RawEntry {
  std::string name;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t dosDateTime = 0;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint32_t dataOffset = 0;     // first byte after the local header, name and extra field
  uint32_t centralOffset = 0;  // where the entry's central header starts
};

inline uint32_t GetLE(const std::string& bytes, size_t at, int width) {
  if (at + width > bytes.size()) throw std::out_of_range("archive too short");
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

inline std::vector<RawEntry> ReadCentralDirectory(const std::string& zip) {
  size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) throw std::runtime_error("no end record");
  uint32_t count = GetLE(zip, end + 10, 2);
  size_t at = GetLE(zip, end + 16, 4);
  std::vector<RawEntry> entries;
  for (uint32_t i = 0; i < count; ++i) {
    RawEntry e;
    e.centralOffset = static_cast<uint32_t>(at);
    e.flags = GetLE(zip, at + 8, 2);
    e.method = GetLE(zip, at + 10, 2);
    e.dosDateTime = GetLE(zip, at + 12, 4);
    e.crc = GetLE(zip, at + 16, 4);
    e.compressedSize = GetLE(zip, at + 20, 4);
    e.uncompressedSize = GetLE(zip, at + 24, 4);
    uint32_t n = GetLE(zip, at + 28, 2), m = GetLE(zip, at + 30, 2), k = GetLE(zip, at + 32, 2);
    uint32_t local = GetLE(zip, at + 42, 4);
    e.name = zip.substr(at + 46, n);
    e.dataOffset = local + 30 + GetLE(zip, local + 26, 2) + GetLE(zip, local + 28, 2);
    entries.push_back(e);
    at += 46 + n + m + k;
  }
  return entries;
}

// Overwrites a little-endian field of the archive in place.
inline void PutLEAt(std::string& bytes, size_t at, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace testing_support
