// Extra fields as the catalogue turns them into entry fields: the Unicode name and comment
// fields count only while they belong to the header's own text.

#include <gtest/gtest.h>

#include <string>

#include "tests/unzip/catalogue_test_support.h"
#include "unzip/extra_field.h"
#include "unzip/unzip_component.h"

using testing_support::ArchiveFiles;
using testing_support::ZipArchiveSpec;
using testing_support::ZipEntrySpec;

namespace {

// The encoded data begin with a version byte, which is overwritten so that the cases can present
// an unknown version. The data are then wrapped in a field header of the given id.
std::string UnicodeField(uint16_t id, const std::string& headerText, const std::string& utf8,
                         char version = 1) {
  std::string data = extra_field::EncodeUnicodeText(headerText, utf8);
  data[0] = version;
  std::string block;
  extra_field::Append(block, id, data);
  return block;
}

// One parameterized case: what gives the test name, and the field blocks go into the central and
// local headers. Name and comment are the expected results, in UTF-8.
struct UnicodeCase {
  const char* what;
  std::string centralExtra;
  std::string localExtra;
  bool localOnly;  // no directory: the catalogue comes from the local headers
  const char* name;
  const char* comment;
};

// The stored name is CP437 "Ç.txt" from a DOS zipper, its comment "rem".
const std::string kStoredName = "\x80.txt";

// Parameterized over UnicodeCase. Each case writes a one-entry archive and checks which name and
// comment the catalogue ends up with.
class UnicodeFields : public testing::TestWithParam<UnicodeCase> {};

// With OEM code page 437 the stored name reads back as "Ç.txt", so any other expected name has
// come from the Unicode field.
TEST_P(UnicodeFields, ReplaceTheStoredTextOnlyWhenTheyBelongToIt) {
  const UnicodeCase& c = GetParam();
  ZipArchiveSpec layout;
  layout.entries = {{.name = kStoredName,
                     .data = "x",
                     .host = 0,
                     .localExtra = c.localExtra,
                     .centralExtra = c.centralExtra,
                     .comment = "rem"}};
  // For local-only cases neither the directory nor the end record is written. With izAssumeBad the
  // loader then rebuilds the catalogue from the local headers, which carry no comment, so those
  // cases expect "".
  layout.writeCentral = layout.writeEnd = !c.localOnly;
  ArchiveFiles files;
  TUnZip unzip;
  unzip.OEMCodePage = 437;
  unzip.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
  unzip.SetZipName(files.Write("u.zip", layout));
  unzip.LoadCatalogue();
  // Expected names use backslashes, since FullName returns the stored "/" as "\".
  ASSERT_EQ(unzip.EntryCount(), 1);
  EXPECT_EQ(unzip.RebuiltFromLocalHeaders(), c.localOnly);
  EXPECT_EQ(unzip.Entry(0).FullName(), c.name);
  EXPECT_EQ(unzip.EntryComment(0), c.comment);
}

// Made against the stored name itself, so its CRC matches and the UTF-8 name replaces it.
const std::string kPath = UnicodeField(extra_field::kUnicodePath, kStoredName, "七个房间/你好.txt");
// Made against "other", so its CRC does not match the stored name and the field is ignored.
const std::string kStalePath = UnicodeField(extra_field::kUnicodePath, "other", "你好.txt");
// A Unicode comment made against the entry's own comment "rem".
const std::string kComment = UnicodeField(extra_field::kUnicodeComment, "rem", "备注");

INSTANTIATE_TEST_SUITE_P(
    ExtraFields, UnicodeFields,
    testing::Values(UnicodeCase{"path_crc_matches", kPath, "", false, "七个房间\\你好.txt", "rem"},
                    UnicodeCase{"path_crc_differs", kStalePath, "", false, "Ç.txt", "rem"},
                    UnicodeCase{"path_version_2",
                                UnicodeField(extra_field::kUnicodePath, kStoredName, "你好.txt", 2),
                                "", false, "Ç.txt", "rem"},
                    UnicodeCase{"path_field_cut_short",
                                std::string(kPath.data(), 4 + 3) /* declared size past the block */,
                                "", false, "Ç.txt", "rem"},
                    UnicodeCase{"path_after_another_field",
                                std::string("\xFE\xCA\x01\x00z", 5) + kPath, "", false,
                                "七个房间\\你好.txt", "rem"},
                    UnicodeCase{"comment_crc_matches", kComment, "", false, "Ç.txt", "备注"},
                    UnicodeCase{"comment_crc_differs",
                                UnicodeField(extra_field::kUnicodeComment, "other", "备注"), "",
                                false, "Ç.txt", "rem"},
                    UnicodeCase{"path_in_local_header", "", kPath, true, "七个房间\\你好.txt", ""}),
    [](const auto& info) { return std::string(info.param.what); });

// Matches compares the field against the header text it was made from: "abc" matches, "abd" does
// not. A block cut to four bytes is not decoded at all.
TEST(ExtraFields, UnicodeTextRoundTrips) {
  const std::string data = extra_field::EncodeUnicodeText("abc", "äbc");
  const std::optional<extra_field::TUnicodeText> text = extra_field::DecodeUnicodeText(data);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->Text, "äbc");
  EXPECT_TRUE(text->Matches("abc"));
  EXPECT_FALSE(text->Matches("abd"));
  EXPECT_FALSE(extra_field::DecodeUnicodeText(data.substr(0, 4)).has_value());
}

}  // namespace

namespace {

// Only the uncompressed size is marked all ones in the central header, so only that value is taken
// from the Zip64 field. The compressed size keeps its 32-bit value of 1.
TEST(ExtraFields, Zip64FieldWidensTheCentralHeader) {
  std::string block;
  extra_field::Append(block, extra_field::kZip64,
                      extra_field::EncodeZip64({.UncompressedSize = 0x123456789ull}));
  ZipArchiveSpec layout;
  layout.entries = {{.name = "a", .data = "x", .centralExtra = block}};
  std::string zip = testing_support::BuildZip(layout);
  // The central header's uncompressed size (at 24) holds all ones, as a ZIP64 writer leaves it.
  zip.replace(zip.find("PK\x01\x02") + 24, 4, "\xFF\xFF\xFF\xFF");
  ArchiveFiles files;
  TUnZip unzip;
  unzip.SetZipName(files.Write("z.zip", zip));
  unzip.LoadCatalogue();
  ASSERT_EQ(unzip.EntryCount(), 1);
  // Offset 24 past the central signature is the 32-bit uncompressed size. Writing all ones there
  // is what sends the loader to the Zip64 field for the real size.
  EXPECT_EQ(unzip.Entry(0).UncompressedSize, 0x123456789ll);
  EXPECT_EQ(unzip.Entry(0).CompressedSize, 1);
}

}  // namespace
