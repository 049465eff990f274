/*
 * Checks the helpers shared by ZIP reading and writing for extra fields. They build a block of
 * id/size/data fields, split it back and look a field up by id. They also decode and encode the
 * extended-time, NTFS, old Unix and Zip64 fields. Damaged input is fed case by case to show that
 * each decoder stops at its last complete value and returns an empty optional instead of reading
 * past its data. Several decoders also take the entry's DOS date-time, which decides how a 32-bit
 * time with its top bit set is read. The little-endian Put and Get helpers the tests build fields
 * with are checked last.
 */
#include "unzip/extra_field.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace extra_field;

// Three fields go in, among them one with no data and one whose id has no named constant. They
// must come back in the same order with their data unchanged. This shows that an empty field still
// takes its four-byte header and that Split moves on by each field's declared size.
TEST(ExtraField, AppendedFieldsSplitBackInOrder) {
  std::string block;
  Append(block, kExtendedTime, std::string("\x01\x02\x03\x04\x05", 5));
  Append(block, kZip64, "");
  Append(block, 0xCAFE, "xyz");
  const std::vector<TField> fields = Split(block);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].Id, kExtendedTime);
  EXPECT_EQ(fields[0].Data, std::string_view("\x01\x02\x03\x04\x05", 5));
  EXPECT_EQ(fields[1].Id, kZip64);
  EXPECT_TRUE(fields[1].Data.empty());
  EXPECT_EQ(fields[2].Id, 0xCAFE);
  EXPECT_EQ(fields[2].Data, "xyz");
  // Find returns the first field with the id, or an empty optional, so value_or shows whether it
  // was found.
  EXPECT_EQ(Find(block, 0xCAFE).value_or("-"), "xyz");
  EXPECT_FALSE(Find(block, kWinZipAes).has_value());
}

// Each field starts with a two-byte id and a two-byte size. A block shorter than that header, or a
// field whose declared size runs past the block, ends the walk and keeps only the fields read
// before it.
TEST(ExtraField, DamagedBlocksEndTheWalkWithoutReadingPastThem) {
  struct TCase {
    const char* name;
    std::string block;
    size_t fields;
  };
  const std::vector<TCase> cases = {
      {"empty", "", 0},
      {"shorter than a field header", std::string("\x01\x00\x05", 3), 0},
      {"size past the end", std::string("\x01\x00\x05\x00\xAA\xBB", 6), 0},
      {"good field, then a cut one", std::string("\x01\x00\x01\x00\xAA\x55\x54\x09\x00\x01", 10),
       1},
      {"good field, then padding", std::string("\x01\x00\x00\x00\x00\x00", 6), 1},
  };
  // In the fourth case, field 1 holds one byte and is kept. The next header then declares 9 bytes
  // while only 1 remains, so 1 field is counted. In the last case, a field of size 0 is followed
  // by two zero bytes, too few for a header.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Split(c.block).size(), c.fields);
  }
}

// Builds a byte string from ints so that test data can be written as numbers. Values from 0x80 to
// 0xFF are stored in a char through the cast.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// A DOS date-time keeps the year minus 1980 in its top seven bits. Only the year is set here,
// which is all the decoders need to decide between the two readings of a time with its top bit
// set.
constexpr uint32_t kDos2024 = (2024u - 1980) << 25;
constexpr uint32_t kDos2050 = (2050u - 1980) << 25;

// The first byte holds the flags: bit 0 for the modification time, bit 1 for the access time and
// bit 2 for the creation time. Four-byte times follow in that order for each flag set. A time is
// read only while four bytes remain, so a field with fewer bytes than its flags announce keeps
// only the leading times.
TEST(ExtendedTime, FlaggedTimesAreReadInOrderAsFarAsTheFieldGoes) {
  struct TCase {
    const char* name;
    std::string data;
    uint32_t dos;
    std::optional<int64_t> modified, accessed, created;
  };
  const std::vector<TCase> cases = {
      {"local, all three", Bytes({7, 0x10, 0, 0, 0, 0x20, 0, 0, 0, 0x30, 0, 0, 0}), kDos2024, 0x10,
       0x20, 0x30},
      {"central: local flags, mtime only", Bytes({7, 0x71, 0x12, 0x07, 0x66}), kDos2024, 0x66071271,
       std::nullopt, std::nullopt},
      {"access time alone", Bytes({2, 5, 0, 0, 0}), kDos2024, std::nullopt, 5, std::nullopt},
      {"flags without times", Bytes({1}), kDos2024, std::nullopt, std::nullopt, std::nullopt},
      {"time cut short", Bytes({1, 1, 2, 3}), kDos2024, std::nullopt, std::nullopt, std::nullopt},
      {"top bit set, DOS date before 2038: before 1970", Bytes({1, 0xFF, 0xFF, 0xFF, 0xFF}),
       kDos2024, -1, std::nullopt, std::nullopt},
      {"top bit set, DOS date 2038 or later: after 2038", Bytes({1, 0, 0, 0, 0x80}), kDos2050,
       int64_t{0x80000000}, std::nullopt, std::nullopt},
  };
  // In the second case the flags announce three times but only one follows. 0x71 0x12 0x07 0x66,
  // read little-endian, give 0x66071271. With DOS year 2024, 0xFFFFFFFF is read as -1; with 2050,
  // 0x80000000 stays positive.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TExtendedTime> times = DecodeExtendedTime(c.data, c.dos);
    ASSERT_TRUE(times.has_value());
    EXPECT_EQ(times->Modified, c.modified);
    EXPECT_EQ(times->Accessed, c.accessed);
    EXPECT_EQ(times->Created, c.created);
  }
  // An empty field has no flags byte and yields no times at all.
  EXPECT_FALSE(DecodeExtendedTime("", kDos2024).has_value());
}

// With only the modification and access times set, the flags are 3. The local form carries both
// times, while the central form keeps the flags but only the modification time. Decoding the
// central form therefore returns no access time, although its flags say there is one.
TEST(ExtendedTime, LocalFormKeepsEveryTimeAndCentralFormTheModificationTime) {
  const TExtendedTime times{1709642097, 1709642000, std::nullopt};  // 2024-03-05 12:34:57 UTC
  const std::string local = EncodeExtendedTime(times, false);
  const std::string central = EncodeExtendedTime(times, true);
  EXPECT_EQ(local, Bytes({3, 0x71, 0x11, 0xE7, 0x65, 0x10, 0x11, 0xE7, 0x65}));
  EXPECT_EQ(central, Bytes({3, 0x71, 0x11, 0xE7, 0x65}));
  const auto fromLocal = DecodeExtendedTime(local, kDos2024);
  const auto fromCentral = DecodeExtendedTime(central, kDos2024);
  ASSERT_TRUE(fromLocal && fromCentral);
  EXPECT_EQ(fromLocal->Modified, times.Modified);
  EXPECT_EQ(fromLocal->Accessed, times.Accessed);
  EXPECT_EQ(fromCentral->Modified, times.Modified);
  EXPECT_FALSE(fromCentral->Accessed.has_value());
  // What four bytes can say, and what they cannot.
  EXPECT_TRUE(FitsExtendedTime(-2147483648LL));
  // Four bytes reach down to -2^31 when read as signed and up to 2^32-1 when read as unsigned, so
  // just these two bounds fit.
  EXPECT_TRUE(FitsExtendedTime(4294967295LL));
  EXPECT_FALSE(FitsExtendedTime(-2147483649LL));
  EXPECT_FALSE(FitsExtendedTime(4294967296LL));
}

// The NTFS field as 7-Zip writes it: reserved bytes, then tag 1 with 24 bytes of three times.
std::string NtfsField(uint64_t modified, uint16_t tag = 1, uint16_t size = 24,
                      std::string before = "") {
  // The optional before bytes sit between the reserved bytes and the tag, so that a decoder must
  // skip other tags by their sizes. The access time is left as zero.
  std::string data = Bytes({0, 0, 0, 0}) + before;
  Put16(data, tag);
  Put16(data, size);
  Put64(data, modified);
  Put64(data, 0);
  Put64(data, 0x01D352C78EB3E480ull);
  return data;
}

// NTFS times count 100-nanosecond ticks. The decoder divides them down to whole seconds, so adding
// 9,999,999 ticks stays in the same second.
TEST(NtfsTimes, ModificationTimeInWholeUtcSeconds) {
  // 2017-11-01 04:11:57.0000000 UTC, the very bytes 7-Zip wrote, and a tenth of a second later.
  constexpr uint64_t k7ZipWrote = 0x01D352C78EB3E480ull;
  constexpr int64_t kSeconds = 1509509517;
  // A tag 2 with two bytes of data, placed before tag 1 in one case, so that tag 1 is only found
  // if tag 2 is skipped by its size.
  std::string otherTag;
  Put16(otherTag, 0x0002);
  Put16(otherTag, 2);
  otherTag += "xy";
  struct TCase {
    const char* name;
    std::string data;
    std::optional<int64_t> expected;
  };
  const std::vector<TCase> cases = {
      {"as 7-Zip writes it", NtfsField(k7ZipWrote), kSeconds},
      {"a fraction past the second stays in it", NtfsField(k7ZipWrote + 9'999'999), kSeconds},
      {"before 1970", NtfsField(0x019DB1DED53E8000ull - 10'000'000), -1},
      {"after another tag", NtfsField(k7ZipWrote, 1, 24, otherTag), kSeconds},
      {"no time known (zero)", NtfsField(0), std::nullopt},
      {"another tag only", NtfsField(k7ZipWrote, 2), std::nullopt},
      {"tag too short for the times", NtfsField(k7ZipWrote, 1, 16), std::nullopt},
      {"cut inside the times", NtfsField(k7ZipWrote).substr(0, 20), std::nullopt},
      {"reserved bytes only", Bytes({0, 0, 0, 0}), std::nullopt},
      {"shorter than the reserved bytes", Bytes({0, 0}), std::nullopt},
  };
  // A modification time of zero means no time is known. A tag 1 whose declared size is below 24,
  // or whose data is cut short, gives no time either.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeNtfsModified(c.data), c.expected);
  }
}

// The time fields hold the access time first and the modification time second, each four bytes.
// The local form adds two-byte user and group ids after them. With 0x8D 0x49 0xF9 0x59 read
// little-endian, the expected value is 0x59F9498D.
TEST(OldUnixField, ModificationTimeFollowsTheAccessTime) {
  struct TCase {
    const char* name;
    std::string data;
    uint32_t dos;
    std::optional<int64_t> expected;
  };
  const std::vector<TCase> cases = {
      {"local, with the ids", Bytes({1, 0, 0, 0, 0x8D, 0x49, 0xF9, 0x59, 0xE8, 3, 0xE8, 3}),
       kDos2024, 0x59F9498D},
      {"central, times only", Bytes({1, 0, 0, 0, 0x8D, 0x49, 0xF9, 0x59}), kDos2024, 0x59F9498D},
      {"top bit set, DOS date before 2038: before 1970",
       Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), kDos2024, -1},
      {"top bit set, DOS date 2038 or later: after 2038", Bytes({0, 0, 0, 0, 0, 0, 0, 0x80}),
       kDos2050, int64_t{0x80000000}},
      {"access time only", Bytes({1, 0, 0, 0, 0x8D, 0x49, 0xF9}), kDos2024, std::nullopt},
  };
  // The last case stops one byte short of the modification time, so no value is returned.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeOldUnixModified(c.data, c.dos), c.expected);
  }
}

TEST(Zip64Field, HoldsOnlyTheValuesTheHeaderMarksInTheirFixedOrder) {
  // Uncompressed size, compressed size and offset take 8 bytes each and the disk number 4, which
  // is why the encoded field is 28 bytes with the disk number at offset 24.
  const TZip64Field all{0x123456789ull, 0x100000000ull, 0xFFFFFFFFull, 2};
  const std::string data = EncodeZip64(all);
  ASSERT_EQ(data.size(), 28u);
  EXPECT_EQ(Get64(data, 0), 0x123456789ull);
  EXPECT_EQ(Get32(data, 24), 2u);
  struct TCase {
    const char* name;
    std::string data;
    bool uncompressed, compressed, offset, disk;
    TZip64Field expected;
  };
  // Only the offset is set, so it is encoded first. The decoder must read it from offset 0 when
  // only that flag is passed.
  const std::string offsetOnly = EncodeZip64({std::nullopt, std::nullopt, 0x1122334455ull, {}});
  const std::vector<TCase> cases = {
      {"every value", data, true, true, true, true, all},
      {"offset alone", offsetOnly, false, false, true, false, {{}, {}, 0x1122334455ull, {}}},
      {"sizes of a local header",
       EncodeZip64({5ull << 32, 7ull << 32, {}, {}}),
       true,
       true,
       false,
       false,
       {5ull << 32, 7ull << 32, {}, {}}},
      {"cut inside the second value",
       data.substr(0, 12),
       true,
       true,
       true,
       false,
       {0x123456789ull, {}, {}, {}}},
      {"nothing marked", data, false, false, false, false, {}},
  };
  // Values are read in their fixed order, only for the flags passed. A value that no longer fits
  // in the data stays empty: a 12-byte cut holds the first 8-byte value and just 4 bytes of the
  // second. With no flags set, nothing is read, even from full data.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TZip64Field got = DecodeZip64(c.data, c.uncompressed, c.compressed, c.offset, c.disk);
    EXPECT_EQ(got.UncompressedSize, c.expected.UncompressedSize);
    EXPECT_EQ(got.CompressedSize, c.expected.CompressedSize);
    EXPECT_EQ(got.LocalHeaderOffset, c.expected.LocalHeaderOffset);
    EXPECT_EQ(got.DiskNumberStart, c.expected.DiskNumberStart);
  }
}

// 2 + 4 + 8 bytes give 14, and the offsets 0, 2 and 6 read back each value. The first byte is the
// low byte of 0xBEEF.
TEST(ExtraField, LittleEndianValuesRoundTrip) {
  std::string data;
  Put16(data, 0xBEEF);
  Put32(data, 0x89ABCDEF);
  Put64(data, 0x0123456789ABCDEFull);
  ASSERT_EQ(data.size(), 14u);
  EXPECT_EQ(static_cast<uint8_t>(data[0]), 0xEF);
  EXPECT_EQ(Get16(data, 0), 0xBEEF);
  EXPECT_EQ(Get32(data, 2), 0x89ABCDEFu);
  EXPECT_EQ(Get64(data, 6), 0x0123456789ABCDEFull);
}

}  // namespace
