/*
 * Checks how OpenPayload finds an archive appended to an executable. The file's last four bytes,
 * read little-endian, give the archive's length plus those four bytes, so the archive ends just
 * before them. Each table case writes a whole file to a temporary folder and opens it through a
 * TUnZip. It then reads the archive back through NewArchiveStream in pieces and with seeks.
 * Further tests cover a missing file, two streams at once, and the built program, which must carry
 * nothing.
 */
#include "app/payload.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/app/app_test_support.h"

namespace {

using app_testing::SystemPath;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Little-endian, lowest byte first: Trailer(10) is the bytes 10, 0, 0, 0.
std::string Trailer(uint32_t n) {
  return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                     static_cast<char>(n >> 24)};
}

// The long form the packer writes for archives of 4 GiB and more, here around a small one.
std::string LongTrailer(uint64_t length) {
  std::string trailer;
  // The 64-bit length goes first, lowest byte first, then the marker, then an all-ones four-byte
  // trailer in the usual last place.
  for (int i = 0; i < 8; ++i) trailer.push_back(static_cast<char>(length >> (8 * i)));
  return trailer + "ZRPAYL64" + Trailer(0xFFFFFFFFu);
}

// Eighteen program bytes plus a zero trailer make 22 bytes in all. Alone it opens nothing. Most
// cases append after it, so the archive does not start at offset 0.
const std::string kProgram = std::string(
                                 "\x7f"
                                 "ELF program bytes",
                                 18) +
                             Trailer(0);

struct TPayloadCase {
  const char* Name;
  std::string File;      // the whole executable
  bool Opens;            // what OpenPayload returns
  std::string Expected;  // the archive the component reads when it opens
};

// Everything the component's stream over the archive gives, read in pieces of odd sizes.
std::string ReadAll(TStream& stream) {
  std::string all;
  char piece[1000];
  // 777-byte reads split the 200000-byte archive into 257 full pieces and one of 311, so reads
  // cross inner chunk boundaries. A return of zero or less ends the loop.
  for (int32_t got; (got = stream.Read(piece, 777)) > 0;) all.append(piece, got);
  return all;
}

std::vector<TPayloadCase> Cases() {
  const std::string archive = "PK\x05\x06 any bytes at all";
  std::string big(200000, '\0');
  // The bytes drift with i / 251, so a piece read from a wrong offset differs from the expected
  // one.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  // The trailer counts itself: an archive of n bytes gets Trailer(n + 4), so Trailer(4) opens an
  // empty archive. Values below 4, values past the file's start, and values with the top bit set
  // are refused. For example, TrailerBeyondFile names 30 bytes in a 29-byte file.
  return {
      {"NothingAppended", kProgram, false, ""},
      {"OnlyATrailer", kProgram + Trailer(4), true, ""},
      {"OneByte", kProgram + "Z" + Trailer(5), true, "Z"},
      {"AnArchive", kProgram + archive + Trailer(static_cast<uint32_t>(archive.size() + 4)), true,
       archive},
      {"WholeFileIsPayload", archive + Trailer(static_cast<uint32_t>(archive.size() + 4)), true,
       archive},
      {"SeveralChunks", kProgram + big + Trailer(static_cast<uint32_t>(big.size() + 4)), true, big},
      {"LongTrailer", kProgram + archive + LongTrailer(archive.size()), true, archive},
      {"TrailerBelowFour", kProgram + "abc" + Trailer(3), false, ""},
      {"TrailerBeyondFile", kProgram + "abc" + Trailer(static_cast<uint32_t>(kProgram.size() + 8)),
       false, ""},
      {"TrailerNegative", kProgram + "abc" + Trailer(0x80000007u), false, ""},
      {"ShorterThanATrailer", "ab", false, ""},
      {"EmptyFile", "", false, ""},
  };
}

class EmbeddedPayload : public ::testing::TestWithParam<TPayloadCase> {};

TEST_P(EmbeddedPayload, ReadsExactlyTheArchiveTheTrailerNamesInPlace) {
  const TPayloadCase& c = GetParam();
  TempDir dir;
  WriteFile(dir.Path() / "photos.exe", c.File);
  TUnZip unzip;
  EXPECT_EQ(OpenPayload(unzip, SystemPath(dir.Path() / "photos.exe")), c.Opens);
  // The executable must be read in place: the folder still holds only the one file written.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
      << "nothing is written beside the copy";
  if (!c.Opens) return;
  const std::unique_ptr<TStream> archive = unzip.NewArchiveStream();
  EXPECT_EQ(archive->Size(), static_cast<int64_t>(c.Expected.size()));
  EXPECT_EQ(ReadAll(*archive), c.Expected);
  // Anywhere inside, from either end, and nothing past the archive's last byte.
  if (c.Expected.size() < 2) return;
  // Seeking two back from the end reports the absolute position. Reading from there yields exactly
  // the last two bytes and then stops.
  EXPECT_EQ(archive->Seek64(-2, soFromEnd), static_cast<int64_t>(c.Expected.size() - 2));
  EXPECT_EQ(ReadAll(*archive), c.Expected.substr(c.Expected.size() - 2));
  EXPECT_EQ(archive->Seek64(1, soFromBeginning), 1);
  char second = 0;
  EXPECT_EQ(archive->Read(&second, 1), 1);
  EXPECT_EQ(second, c.Expected[1]);
}

INSTANTIATE_TEST_SUITE_P(Layouts, EmbeddedPayload, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(EmbeddedPayloadFailure, MissingCopyOpensNothingAndLeavesTheComponentAlone) {
  TempDir dir;
  TUnZip unzip;
  // A name set beforehand must survive a failed open unchanged.
  unzip.SetZipName(SystemPath(dir.Path() / "other.zip"));
  EXPECT_FALSE(OpenPayload(unzip, SystemPath(dir.Path() / "missing.exe")));
  EXPECT_EQ(unzip.ZipName(), SystemPath(dir.Path() / "other.zip"));
}

// Every opening reads the copy afresh: two streams at once never share a position.
TEST(EmbeddedPayloadFailure, StreamsOverTheArchiveAreIndependent) {
  TempDir dir;
  // Six archive bytes plus the four trailer bytes give Trailer(10).
  WriteFile(dir.Path() / "a.exe", kProgram + "abcdef" + Trailer(10));
  TUnZip unzip;
  ASSERT_TRUE(OpenPayload(unzip, SystemPath(dir.Path() / "a.exe")));
  const std::unique_ptr<TStream> first = unzip.NewArchiveStream();
  const std::unique_ptr<TStream> second = unzip.NewArchiveStream();
  char byte = 0;
  // Seeking one stream to offset 4, the 'e' of abcdef, must not move the other stream, which still
  // reads 'a' first.
  first->Seek64(4, soFromBeginning);
  ASSERT_EQ(second->Read(&byte, 1), 1);
  EXPECT_EQ(byte, 'a');
  ASSERT_EQ(first->Read(&byte, 1), 1);
  EXPECT_EQ(byte, 'e');
}

TEST(BuiltProgram, EndsInFourZeroBytesSoItCarriesNothing) {
  // ZR_FOLDER_DECRYPT names the built program. It ends in Trailer(0), a layout OpenPayload
  // refuses.
  const std::string program = ReadFile(ZR_FOLDER_DECRYPT);
  ASSERT_GT(program.size(), 4u);
  EXPECT_EQ(program.substr(program.size() - 4), std::string(4, '\0'));
  TUnZip unzip;
  EXPECT_FALSE(OpenPayload(unzip, SystemPath(ZR_FOLDER_DECRYPT)));
}

}  // namespace
