/*
 * Tests for TZipHeaderInfo and TEndCentral: each builds an archive in memory with BuildZip, places
 * a TMemoryStream at a header, and checks what the readers fill in and where they leave the
 * stream. Central headers are found by building the same entry without central directory and end
 * record, because that build ends where the full archive's central header starts. The name cases
 * check how host byte, UTF-8 flag and OEM code page decide the directory split and conversion. The
 * end record cases check the backward search for the record nearest the end.
 */
#include "unzip/zip_header_info.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/memory_stream.h"
#include "tests/zip_builder.h"

using testing_support::BuildZip;
using testing_support::ZipArchiveSpec;
using testing_support::ZipEntrySpec;

namespace {

// Rewinds after writing so every reader starts at byte 0; the caller seeks elsewhere when it needs
// a header further in.
TMemoryStream StreamOf(const std::string& bytes) {
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.Seek(0, soFromBeginning);
  return stream;
}

// An archive with one entry; returns where its central header starts.
std::string OneEntryArchive(const ZipEntrySpec& entry, int32_t& centralStart) {
  ZipArchiveSpec layout;
  layout.entries = {entry};
  // The local part of both builds is byte for byte the same, so this length is the central
  // header's offset; for name "a.txt" and data "x" it is 30 + 5 + 1 = 36.
  std::string withoutCentral =
      BuildZip({.entries = {entry}, .writeCentral = false, .writeEnd = false});
  centralStart = static_cast<int32_t>(withoutCentral.size());
  return BuildZip(layout);
}

// nameLength is the length of directory plus file name after conversion, not of the stored bytes:
// "c:x.txt" stores 7 bytes and expects 8 with the added backslash, and the GBK name stores 13
// bytes but expects 17 UTF-8 bytes.
struct NameCase {
  const char* stored;
  uint8_t host;
  uint16_t flags;
  int codePage;
  const char* directory;
  const char* fileName;
  uint16_t nameLength;
};

class CentralName : public testing::TestWithParam<NameCase> {};

TEST_P(CentralName, SplitsAndConvertsAsTheHostSays) {
  const NameCase& c = GetParam();
  int32_t central = 0;
  TMemoryStream stream = StreamOf(
      OneEntryArchive({.name = c.stored, .data = "x", .flags = c.flags, .host = c.host}, central));
  stream.Seek(central, soFromBeginning);
  TZipHeaderInfo record;
  // The code page only applies with OEMConvert on; the flag-off test shows the raw bytes coming
  // through.
  record.OEMConvert = true;
  record.OemCodePage = c.codePage;
  TStream* s = &stream;
  // A null next-volume handler is passed because the whole header lies in this one stream.
  ASSERT_TRUE(record.ReadCentralRecord(s, nullptr));
  EXPECT_EQ(record.Directory(), c.directory);
  EXPECT_EQ(record.FileName(), c.fileName);
  EXPECT_EQ(record.FileNameLength, c.nameLength);
  EXPECT_EQ(record.CentralRecordOffset, central);
  // The central header's fixed part is 46 bytes and these entries have no extra field or comment,
  // so the reader must stop right after the stored name, whose length is counted in stored bytes.
  EXPECT_EQ(stream.Position(), central + 46 + static_cast<int64_t>(std::string(c.stored).size()));
}

INSTANTIATE_TEST_SUITE_P(
    ZipRecord, CentralName,
    testing::Values(NameCase{"dir/sub/", 3, 0, 437, "dir\\sub\\", "", 8},
                    NameCase{"a.txt", 3, 0, 437, "", "a.txt", 5},
                    NameCase{"", 3, 0, 437, "", "", 0},
                    // A drive-letter name gains the backslash after the colon.
                    NameCase{"c:x.txt", 0, 0, 437, "c:\\", "x.txt", 8},
                    // GBK from a DOS zipper: 资料/合同.txt, and 乗 whose second byte is 0x5C.
                    NameCase{"\xD7\xCA\xC1\xCF/\xBA\xCF\xCD\xAC.txt", 0, 0, 936, "资料\\",
                             "合同.txt", 17},
                    NameCase{"\x81\x5C.txt", 0, 0, 936, "", "乗.txt", 7},
                    // NTFS, HPFS and VFAT hosts are Windows too: Shift-JIS 表 (95 5C) and
                    // ソ (83 5C) keep their second byte.
                    NameCase{"\x95\x5C/\x83\x5C.txt", 11, 0, 932, "表\\", "ソ.txt", 11},
                    NameCase{"\x95\x5C.txt", 6, 0, 932, "", "表.txt", 7},
                    NameCase{"\x95\x5C.txt", 14, 0, 932, "", "表.txt", 7},
                    // Other hosts' names are taken as stored; on Unix a 0x5C byte is a
                    // character of the name, held as U+F05C where "\\" separates folders.
                    NameCase{"\x95\x5C.txt", 3, 0, 932, "", "\x95\xEF\x81\x9C.txt", 8},
                    // Unix-made names are UTF-8 already and stay as stored.
                    NameCase{"资料/合同.txt", 3, 0, 936, "资料\\", "合同.txt", 17},
                    // Flagged as UTF-8 by a DOS-host writer: converting again would garble it.
                    NameCase{"资料/合同.txt", 0, 0x0800, 936, "资料\\", "合同.txt", 17},
                    // CP437 box drawing and accents become their UTF-8 characters.
                    NameCase{"caf\x82.txt", 0, 0, 437, "", "café.txt", 9},
                    // Bytes the code page does not define stay visible instead of failing the load.
                    NameCase{"\x81.txt", 0, 0, 936, "", "\xEF\xBF\xBD.txt", 7}));

// The local header has no host byte, so a name stored by a Unix host is still converted from code
// page 936; fields only the central header carries come back as 0.
TEST(ZipRecord, LocalNameIsConvertedWithoutHostTest) {
  ZipEntrySpec entry{.name = "\x81\x5C/\xBA\xCF.txt", .data = "abc", .host = 3};
  TMemoryStream stream = StreamOf(BuildZip({.entries = {entry}}));
  TZipHeaderInfo record;
  record.OEMConvert = true;
  record.OemCodePage = 936;
  ASSERT_TRUE(record.ReadLocalRecord(stream));
  EXPECT_EQ(record.Directory(), "乗\\");
  EXPECT_EQ(record.FileName(), "合.txt");
  EXPECT_EQ(record.VersionMadeBy, 0);
  EXPECT_EQ(record.ExternalAttributes, 0u);
  EXPECT_EQ(record.RelativeOffset, 0);
  EXPECT_EQ(record.CompressedSize, 3);
}

TEST(ZipRecord, NoConversionWhenTheFlagIsOff) {
  ZipEntrySpec entry{.name = "\x81\x5C.txt", .data = "", .host = 0};
  TMemoryStream stream = StreamOf(BuildZip({.entries = {entry}}));
  TZipHeaderInfo record;
  record.OemCodePage = 936;
  ASSERT_TRUE(record.ReadLocalRecord(stream));
  // Raw bytes: the 0x5C byte is taken for a backslash.
  EXPECT_EQ(record.Directory(), "\x81\\");
}

// Adding 20 << 11 raises the hour field from 4 to 24; flags 0x0009 set bit 0 (encrypted) and bit 3
// (data descriptor); host 0 leaves version made by at plain 20.
TEST(ZipRecord, CentralFieldsAndRepairedDate) {
  ZipEntrySpec entry{.name = "f",
                     .data = "hello",
                     .method = 8,
                     .flags = 0x0009,
                     .dosDateTime = testing_support::DosDateTime(2001, 2, 3, 4, 5, 6) + (20u << 11),
                     .host = 0,
                     .externalAttributes = 0x21,
                     .comment = "note"};
  int32_t central = 0;
  TMemoryStream stream = StreamOf(OneEntryArchive(entry, central));
  stream.Seek(central, soFromBeginning);
  TZipHeaderInfo record;
  TStream* s = &stream;
  ASSERT_TRUE(record.ReadCentralRecord(s, nullptr));
  EXPECT_EQ(record.VersionMadeBy, 20);
  EXPECT_EQ(record.CompressionMethod, 8);
  EXPECT_TRUE(record.Encrypted());
  EXPECT_TRUE(record.HasDataDescriptor());
  EXPECT_EQ(record.CRC32, testing_support::TestCrc32("hello"));
  EXPECT_EQ(record.CompressedSize, 5);
  EXPECT_EQ(record.FileCommentLength, 4);
  EXPECT_TRUE(record.HasComment());
  // The comment's length is read but its text is not, so CommentText stays empty while HasComment
  // is true.
  EXPECT_FALSE(record.CommentText.has_value());
  EXPECT_EQ(record.ExternalAttributes, 0x21u);
  EXPECT_EQ(record.RelativeOffset, 0);
  // Hour 4 + 20 = 24 is out of range and comes back as 23, the rest untouched.
  EXPECT_EQ(record.FileDateTime, testing_support::DosDateTime(2001, 2, 3, 23, 5, 6));
}

struct BadRecordCase {
  const char* what;
  std::string bytes;
};

class BadRecord : public testing::TestWithParam<BadRecordCase> {};

// A reader that fails leaves the stream where the attempt began, for both header kinds.
TEST_P(BadRecord, LeavesTheStreamWhereItWas) {
  // The three prefix bytes make the start position 3, so a reader that rewinds to 0 instead of to
  // its starting point fails the check.
  const std::string prefix = "xyz";
  TMemoryStream stream = StreamOf(prefix + GetParam().bytes);
  stream.Seek(3, soFromBeginning);
  TZipHeaderInfo record;
  EXPECT_FALSE(record.ReadLocalRecord(stream));
  EXPECT_EQ(stream.Position(), 3);
  TStream* s = &stream;
  // The same bytes are offered to the central reader too, and it must also rewind, even after the
  // local reader's failed attempt.
  EXPECT_FALSE(record.ReadCentralRecord(s, nullptr));
  EXPECT_EQ(stream.Position(), 3);
}

std::string LocalHeaderCutInName() {
  std::string zip = BuildZip({.entries = {{.name = "long-name.txt", .data = ""}},
                              .writeCentral = false,
                              .writeEnd = false});
  // Keeps the 30-byte fixed local header and only 4 of the 13 name bytes, so the header promises
  // more name than the stream holds.
  return zip.substr(0, 30 + 4);
}

INSTANTIATE_TEST_SUITE_P(ZipRecord, BadRecord,
                         testing::Values(BadRecordCase{"end signature",
                                                       std::string("PK\x05\x06", 4) +
                                                           std::string(60, '\0')},
                                         BadRecordCase{"empty", ""}, BadRecordCase{"short", "PK"},
                                         BadRecordCase{"garbage", std::string(100, 'g')},
                                         BadRecordCase{"name cut short", LocalHeaderCutInName()}),
                         [](const auto& info) {
                           // Parameter names may hold only letters, digits and underscores, so
                           // "end signature" becomes "end_signature".
                           std::string name = info.param.what;
                           for (char& c : name)
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST(ZipRecord, CentralHeaderCutByEndOfDiskContinuesOnNextDisk) {
  int32_t central = 0;
  const std::string archive = OneEntryArchive({.name = "split.txt", .data = "abc"}, central);
  // The central header is 46 fixed bytes plus the 9 bytes of "split.txt"; it is cut after 20
  // bytes, inside the fixed part.
  const std::string header = archive.substr(central, 46 + 9);
  TMemoryStream first = StreamOf(header.substr(0, 20));
  TMemoryStream second = StreamOf(header.substr(20));
  int calls = 0;
  // The handler swaps the caller's stream pointer; ReadCentralRecord takes s by reference, so
  // after the read s itself points at the second stream.
  TNextVolumeHandler next = [&](TZipHeaderInfo&, TStream*& stream) {
    ++calls;
    stream = &second;
  };
  TZipHeaderInfo record;
  TStream* s = &first;
  ASSERT_TRUE(record.ReadCentralRecord(s, next));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(s, &second);
  EXPECT_EQ(record.FileName(), "split.txt");
  EXPECT_EQ(record.CompressedSize, 3);
}

TEST(ZipRecord, AssignCopiesEverythingButTheConversionSettings) {
  TZipHeaderInfo source;
  source.SetDirectory("d");
  source.SetFileName("f.txt");
  source.SetCommentText(std::string("remark"));
  source.CRC32 = 0x12345678;
  source.RelativeOffset = 99;
  source.OEMConvert = true;
  TZipHeaderInfo copy;
  copy.Assign(source);
  // Directory and file name are joined with a backslash, giving the 7 bytes FileNameLength
  // reports.
  EXPECT_EQ(copy.FullName(), "d\\f.txt");
  EXPECT_EQ(copy.FileNameLength, 7);
  EXPECT_EQ(copy.CommentText, std::optional<std::string>("remark"));
  EXPECT_EQ(copy.FileCommentLength, 6);
  EXPECT_EQ(copy.CRC32, 0x12345678u);
  EXPECT_EQ(copy.RelativeOffset, 99);
  EXPECT_FALSE(copy.OEMConvert);
  // Clear does not zero everything: it restores the defaults checked below, a CRC register of all
  // ones, method 8, external attributes 0x20 and internal attributes 1.
  copy.Clear();
  EXPECT_EQ(copy.CRC32, 0xFFFFFFFFu);
  EXPECT_EQ(copy.CompressionMethod, 8);
  EXPECT_EQ(copy.ExternalAttributes, 0x20u);
  EXPECT_EQ(copy.InternalAttributes, 1);
  EXPECT_FALSE(copy.CommentText.has_value());
}

// ---------------------------------------------------------------------------------------------

struct LocateCase {
  const char* what;
  std::string bytes;
  bool found;
  uint16_t totalEntries;
  int32_t commentPosition;
};

// The fixed part is 22 bytes: signature, two zero disk numbers, the entry count for this disk and
// in all, eight zero bytes for central size and offset, then the comment length; so the comment
// starts 22 bytes after the signature.
std::string EndRecord(uint16_t entries, const std::string& comment) {
  std::string out;
  testing_support::PutLE(out, 0x06054B50, 4);
  testing_support::PutLE(out, 0, 4);
  testing_support::PutLE(out, entries, 2);
  testing_support::PutLE(out, entries, 2);
  testing_support::PutLE(out, 0, 8);
  testing_support::PutLE(out, comment.size(), 2);
  return out + comment;
}

class EndRecordLocation : public testing::TestWithParam<LocateCase> {};

TEST_P(EndRecordLocation, FindsTheRecordNearestTheEnd) {
  const LocateCase& c = GetParam();
  TMemoryStream stream = StreamOf(c.bytes);
  TEndCentral end;
  // An empty stream counts as found with no entries, while 1 to 21 bytes are too short for any
  // record.
  EXPECT_EQ(end.LocateInStream(stream), c.found);
  if (!c.found) return;
  EXPECT_EQ(end.TotalEntries, c.totalEntries);
  EXPECT_EQ(end.CommentPosition, c.commentPosition);
}

// Worked positions: "after 10 bytes" puts the comment at 10 + 22 = 32; in "signature in comment"
// the inner record starts at 22 inside the outer one's comment, so its own comment starts at 44
// and it reports 7 entries.
INSTANTIATE_TEST_SUITE_P(
    ZipRecord, EndRecordLocation,
    testing::Values(
        LocateCase{"empty file is an empty archive", "", true, 0, 0},
        LocateCase{"one byte", "P", false, 0, 0},
        LocateCase{"twenty-one bytes", std::string(21, 'x'), false, 0, 0},
        LocateCase{"bare end record", EndRecord(0, ""), true, 0, 22},
        LocateCase{"after 10 bytes", std::string(10, 'x') + EndRecord(3, "hi"), true, 3, 32},
        // A second end record inside the comment of the first wins: it is nearer the end.
        LocateCase{"signature in comment", EndRecord(1, EndRecord(7, "")), true, 7, 44},
        // Inside the last 21 bytes a signature has no room for its record.
        LocateCase{"signature in last 21 bytes", EndRecord(2, std::string("PK\x05\x06", 4)), true,
                   2, 22},
        LocateCase{"only a late signature", std::string(30, 'x') + std::string("PK\x05\x06", 4),
                   false, 0, 0},
        LocateCase{"beyond the window", EndRecord(5, "") + std::string(65536, 'c'), false, 0, 0}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(ZipRecord, EndRecordCommentAndAssign) {
  TEndCentral end;
  end.TotalEntries = 4;
  // SetCommentText keeps CommentLength in step with the text, 12 bytes here.
  end.SetCommentText("archive note");
  EXPECT_EQ(end.CommentLength, 12);
  EXPECT_TRUE(end.HasComment());
  end.CommentModified = true;
  TEndCentral copy;
  copy.Assign(end);
  EXPECT_EQ(copy.TotalEntries, 4);
  EXPECT_EQ(copy.CommentText, std::optional<std::string>("archive note"));
  // Assign copies the comment but not CommentModified, so the copy starts unmodified.
  EXPECT_FALSE(copy.CommentModified);
  // An empty text clears the optional rather than storing an empty string, and the length drops to
  // 0.
  copy.SetCommentText("");
  EXPECT_FALSE(copy.CommentText.has_value());
  EXPECT_EQ(copy.CommentLength, 0);
  end.Clear();
  EXPECT_EQ(end.Signature, 0x06054B50u);
  EXPECT_FALSE(end.CommentModified);
  EXPECT_FALSE(end.CommentText.has_value());
}

}  // namespace
