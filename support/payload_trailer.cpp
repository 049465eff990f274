/*
 * Encode writes and Locate reads the trailer behind an appended archive, using the 4-byte short
 * form while length plus 4 stays below the all-ones mark and the 20-byte long form otherwise. Both
 * move integers little-endian through GetLE and PutLE.
 */
#include "support/payload_trailer.h"

namespace payload_trailer {

namespace {

constexpr uint32_t kLongMark = 0xFFFFFFFF;
constexpr std::string_view kLongMagic = "ZRPAYL64";
constexpr size_t kShortSize = 4;

uint64_t GetLE(std::string_view bytes, size_t at, size_t count) {
  uint64_t value = 0;
  // Walks from the highest byte down, so the bytes 10 00 00 00 give 16.
  for (size_t i = count; i-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

void PutLE(std::string& out, uint64_t value, size_t count) {
  for (size_t i = 0; i < count; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace

std::string Encode(uint64_t archiveLength) {
  std::string trailer;
  // For a 1000-byte archive the trailer is the four bytes of 1004.
  if (archiveLength + kShortSize < kLongMark) {
    PutLE(trailer, archiveLength + kShortSize, kShortSize);
    return trailer;
  }
  PutLE(trailer, archiveLength, 8);
  trailer.append(kLongMagic);
  PutLE(trailer, kLongMark, kShortSize);
  return trailer;
}

std::optional<TSpan> Locate(std::string_view tail, uint64_t fileSize) {
  if (tail.size() < kShortSize || tail.size() > fileSize) return std::nullopt;
  const uint64_t n = GetLE(tail, tail.size() - kShortSize, kShortSize);
  if (n != kLongMark) {
    if (n < kShortSize || n > fileSize) return std::nullopt;
    // N = 1004 in a 5000-byte file puts the archive at offset 3996, 1000 bytes long.
    return TSpan{fileSize - n, n - kShortSize};
  }
  // The marker occupies the 8 bytes just before the final four FF bytes.
  if (tail.size() < kMaxSize || tail.substr(tail.size() - 12, 8) != kLongMagic) return std::nullopt;
  const uint64_t length = GetLE(tail, tail.size() - kMaxSize, 8);
  // fileSize is at least tail.size(), itself at least kMaxSize, so the subtraction cannot wrap and
  // the offset below stays non-negative.
  if (length > fileSize - kMaxSize) return std::nullopt;
  return TSpan{fileSize - kMaxSize - length, length};
}

}  // namespace payload_trailer
