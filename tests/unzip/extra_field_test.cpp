#include "unzip/extra_field.h"

#include <gtest/gtest.h>

namespace {

using namespace extra_field;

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
  EXPECT_EQ(Find(block, 0xCAFE).value_or("-"), "xyz");
  EXPECT_FALSE(Find(block, kWinZipAes).has_value());
}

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
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Split(c.block).size(), c.fields);
  }
}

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
