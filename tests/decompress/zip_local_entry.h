#pragma once
// Reads the entries of a small unencrypted ZIP file through its local
// headers, just far enough to hand one entry's data to a decoder.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

struct TLocalEntry {
  std::string name;
  uint16_t flags;
  uint16_t method;
  uint32_t crc;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  std::string data;
};

inline uint32_t LittleEndian(const std::string& s, size_t at, int bytes) {
  if (at + static_cast<size_t>(bytes) > s.size()) throw std::runtime_error("zip file cut short");
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

// Every entry, in file order, up to the first record that is no local header.
inline std::vector<TLocalEntry> ReadLocalEntries(const std::string& zip) {
  std::vector<TLocalEntry> entries;
  size_t at = 0;
  while (at + 30 <= zip.size() && LittleEndian(zip, at, 4) == 0x04034B50u) {
    TLocalEntry e;
    e.flags = static_cast<uint16_t>(LittleEndian(zip, at + 6, 2));
    e.method = static_cast<uint16_t>(LittleEndian(zip, at + 8, 2));
    e.crc = LittleEndian(zip, at + 14, 4);
    e.compressedSize = LittleEndian(zip, at + 18, 4);
    e.uncompressedSize = LittleEndian(zip, at + 22, 4);
    const uint32_t nameLength = LittleEndian(zip, at + 26, 2);
    const uint32_t extraLength = LittleEndian(zip, at + 28, 2);
    if ((e.flags & 0x0009) != 0) throw std::runtime_error("encrypted or sizes in a descriptor");
    e.name = zip.substr(at + 30, nameLength);
    const size_t dataStart = at + 30 + nameLength + extraLength;
    if (dataStart + e.compressedSize > zip.size()) throw std::runtime_error("entry cut short");
    e.data = zip.substr(dataStart, e.compressedSize);
    at = dataStart + e.compressedSize;
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace testing_support
