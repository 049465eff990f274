#pragma once
// A packed copy as folder-encrypt wrote it before links, extended timestamps, ZIP64 and AES: the
// program, then a ZIP of the folder (folders stored, files deflated under the traditional
// cipher, UTF-8 names, Unix modes made on Unix, local DOS times and nothing else in any header),
// then the 4-byte trailer N = archive length + 4. Copies of that kind are in users' hands and
// must keep opening, so tests build one here rather than keep a binary.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/encrypt_forward.h"
#include "tests/raw_deflate.h"
#include "tests/zip_builder.h"

namespace testing_support {

struct PreviousPackerEntry {
  std::string name;  // "folder/sub/" for a folder, "folder/sub/file" for a file
  std::string content;
  uint32_t mode = 0;  // st_mode-style: type bits and permissions
  uint32_t dosDateTime = 0;
};

inline std::string PreviousPackerCopy(const std::string& program,
                                      const std::vector<PreviousPackerEntry>& entries,
                                      const std::string& password) {
  constexpr uint16_t kUtf8 = 0x0800;
  constexpr uint16_t kEncrypted = 0x0001;
  ZipArchiveSpec layout;
  for (const PreviousPackerEntry& e : entries) {
    const bool folder = e.name.back() == '/';
    // Folders carried the DOS directory bit, files without owner write the read-only bit.
    const uint32_t dosBits = folder ? 0x10 : (e.mode & 0200) == 0 ? 0x01 : 0;
    ZipEntrySpec spec{.name = e.name,
                      .flags = kUtf8,
                      .dosDateTime = e.dosDateTime,
                      .externalAttributes = e.mode << 16 | dosBits};
    if (!folder) {
      const uint32_t crc = TestCrc32(e.content);
      // Ten header bytes of any value, then the CRC's two high bytes, which readers check.
      std::string header = "0123456789";
      header.push_back(static_cast<char>(crc >> 16));
      header.push_back(static_cast<char>(crc >> 24));
      spec.data = EncryptForward(header + RawDeflate(e.content), password);
      spec.method = 8;
      spec.flags |= kEncrypted;
      spec.uncompressedSize = static_cast<uint32_t>(e.content.size());
      spec.crc = crc;
    }
    layout.entries.push_back(spec);
  }
  const std::string archive = BuildZip(layout);
  std::string copy = program + archive;
  PutLE(copy, archive.size() + 4, 4);
  return copy;
}

}  // namespace testing_support
