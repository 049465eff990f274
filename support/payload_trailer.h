#pragma once
// The trailer behind the archive a packed copy of the program carries:
//
//   [program][archive: L bytes][N: 4 bytes LE]                      when L + 4 < 0xFFFFFFFF
//   [program][archive: L bytes][L: 8 bytes LE]["ZRPAYL64"][FF FF FF FF]   otherwise
//
// N counts the archive and itself. The program as built ends in four zero bytes, so a copy
// with nothing appended reads N = 0. The long form is marked by an N that no short trailer
// holds; copies written before it existed never hold a payload that needs it. The packer
// writes and the program reads the trailer through these two functions only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace payload_trailer {

// The most trailer bytes Locate may need from the end of the file.
constexpr size_t kMaxSize = 20;

// The trailer for an archive of this length.
std::string Encode(uint64_t archiveLength);

struct TSpan {
  uint64_t Offset = 0;  // of the archive's first byte in the file
  uint64_t Length = 0;
};

// Where the archive lies in a file of fileSize bytes whose last tail.size() bytes (up to
// kMaxSize) are tail; nothing when the trailer is unusable (N below 4, an archive that would
// start before the file does, a long trailer without its marker).
std::optional<TSpan> Locate(std::string_view tail, uint64_t fileSize);

}  // namespace payload_trailer
