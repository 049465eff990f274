/*
 * Checks payload_trailer's Encode and Locate. Encode builds the trailer that ends a file holding a
 * program followed by a payload, and Locate reads the file's last bytes and total size back into
 * the payload's offset and length. A short 4-byte form counts the payload plus itself. A longer
 * form marked with "ZRPAYL64" takes over once that count would reach the value reserved as its
 * mark. Damaged or impossible trailers must make Locate return nothing instead of a span.
 */
#include "support/payload_trailer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace payload_trailer;

constexpr uint64_t kGiB = 1ull << 30;

// The last bytes of a file of programSize + length + trailer bytes, as Locate gets them.
std::optional<TSpan> LocateIn(uint64_t programSize, uint64_t length) {
  // The file's bytes before the trailer are 'x'. The tail holds at most kMaxSize bytes and never
  // more than the file. With a length of 0 and no program, the tail is the 4-byte trailer alone.
  const std::string trailer = Encode(length);
  const uint64_t fileSize = programSize + length + trailer.size();
  std::string tail = std::string(kMaxSize, 'x') + trailer;
  tail = tail.substr(tail.size() - std::min<uint64_t>(kMaxSize, fileSize));
  return Locate(tail, fileSize);
}

TEST(PayloadTrailer, EveryLengthComesBackWhereThePackerPutIt) {
  // The lengths sit on each side of 2 GiB, where a signed 32-bit count turns negative, and of 4
  // GiB - 6, the last short-form length, then run up to 2^40.
  const std::vector<uint64_t> lengths = {0,
                                         1,
                                         22,
                                         2 * kGiB - 5,
                                         2 * kGiB,
                                         4 * kGiB - 6,
                                         4 * kGiB - 5,
                                         4 * kGiB - 4,
                                         4 * kGiB,
                                         4 * kGiB + kGiB / 2,
                                         1ull << 40};
  for (const uint64_t length : lengths) {
    SCOPED_TRACE(length);
    // With no program the payload starts at offset 0; with 700000 bytes of program it starts right
    // after them.
    for (const uint64_t program : {uint64_t{0}, uint64_t{700000}}) {
      const auto span = LocateIn(program, length);
      ASSERT_TRUE(span.has_value());
      EXPECT_EQ(span->Offset, program);
      EXPECT_EQ(span->Length, length);
    }
  }
}

TEST(PayloadTrailer, ShortFormStaysAsEarlierCopiesWroteIt) {
  EXPECT_EQ(Encode(0), std::string("\x04\x00\x00\x00", 4));
  // The short form is the little-endian count of the length plus 4, so 0x12345678 is stored as
  // 0x1234567C.
  EXPECT_EQ(Encode(0x12345678), std::string("\x7C\x56\x34\x12", 4));
  EXPECT_EQ(Encode(4 * kGiB - 6), std::string("\xFE\xFF\xFF\xFF", 4));
  // From here on the 4-byte count would be the long form's mark or would not fit.
  EXPECT_EQ(Encode(4 * kGiB - 5).size(), kMaxSize);
  EXPECT_EQ(Encode(4 * kGiB + kGiB / 2).substr(8, 8), "ZRPAYL64");
}

// A count under 4 cannot even cover the trailer itself. A count or long length past the file size
// cannot fit. A long mark needs both its marker and a file large enough for the long form.
TEST(PayloadTrailer, UnusableTrailersFindNothing) {
  struct TCase {
    const char* Name;
    std::string Tail;
    uint64_t FileSize;
  };
  const std::string longForm = Encode(5 * kGiB);
  std::string badMagic = longForm;
  badMagic[10] = 'Q';
  const std::vector<TCase> cases = {
      {"nothing appended", std::string(4, '\0'), 1000},
      {"count below four", std::string("\x03\x00\x00\x00", 4), 1000},
      {"count beyond the file", std::string("\xE9\x03\x00\x00", 4), 1000},
      {"shorter than a trailer", "ab", 2},
      {"long mark without its marker", badMagic, 6 * kGiB},
      {"long mark in a file too short for the long form", std::string("\xFF\xFF\xFF\xFF", 4), 4},
      {"long form naming more than the file", longForm, 5 * kGiB + 19},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_FALSE(Locate(c.Tail, c.FileSize).has_value());
  }
}

}  // namespace
