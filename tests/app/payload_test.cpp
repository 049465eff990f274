#include "app/payload.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/app/app_test_support.h"

namespace {

using app_testing::SystemPath;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

std::string Trailer(uint32_t n) {
  return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                     static_cast<char>(n >> 24)};
}

// The long form the packer writes for archives of 4 GiB and more, here around a small one.
std::string LongTrailer(uint64_t length) {
  std::string trailer;
  for (int i = 0; i < 8; ++i) trailer.push_back(static_cast<char>(length >> (8 * i)));
  return trailer + "ZRPAYL64" + Trailer(0xFFFFFFFFu);
}

const std::string kProgram = std::string(
                                 "\x7f"
                                 "ELF program bytes",
                                 18) +
                             Trailer(0);

struct TPayloadCase {
  const char* Name;
  std::string File;      // the whole executable
  bool Written;          // what ExtractPayload returns
  std::string Expected;  // the destination's bytes when written
};

std::vector<TPayloadCase> Cases() {
  const std::string archive = "PK\x05\x06 any bytes at all";
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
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

TEST_P(EmbeddedPayload, CopiesExactlyTheArchiveTheTrailerNames) {
  const TPayloadCase& c = GetParam();
  TempDir dir;
  WriteFile(dir.Path() / "photos.exe", c.File);
  const auto destination = dir.Path() / "photos.vkf";
  EXPECT_EQ(ExtractPayload(SystemPath(dir.Path() / "photos.exe"), SystemPath(destination)),
            c.Written);
  ASSERT_EQ(std::filesystem::exists(destination), c.Written)
      << "no file may be created when the trailer is unusable";
  if (c.Written) {
    EXPECT_EQ(ReadFile(destination), c.Expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, EmbeddedPayload, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(EmbeddedPayloadFailure, MissingSourceWritesNothing) {
  TempDir dir;
  const auto destination = dir.Path() / "out.vkf";
  EXPECT_FALSE(ExtractPayload(SystemPath(dir.Path() / "missing.exe"), SystemPath(destination)));
  EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST(EmbeddedPayloadFailure, DestinationInMissingFolderGivesFalse) {
  TempDir dir;
  WriteFile(dir.Path() / "a.exe", kProgram + "Z" + Trailer(5));
  EXPECT_FALSE(ExtractPayload(SystemPath(dir.Path() / "a.exe"),
                              SystemPath(dir.Path() / "no-such-folder" / "a.vkf")));
}

TEST(EmbeddedPayloadFailure, ReplacesAnExistingDestination) {
  TempDir dir;
  WriteFile(dir.Path() / "a.exe", kProgram + "Z" + Trailer(5));
  WriteFile(dir.Path() / "a.vkf", "an older and longer file");
  EXPECT_TRUE(ExtractPayload(SystemPath(dir.Path() / "a.exe"), SystemPath(dir.Path() / "a.vkf")));
  EXPECT_EQ(ReadFile(dir.Path() / "a.vkf"), "Z");
}

TEST(BuiltProgram, EndsInFourZeroBytesSoItCarriesNothing) {
  const std::string program = ReadFile(ZR_FOLDER_DECRYPT);
  ASSERT_GT(program.size(), 4u);
  EXPECT_EQ(program.substr(program.size() - 4), std::string(4, '\0'));
  TempDir dir;
  EXPECT_FALSE(ExtractPayload(SystemPath(ZR_FOLDER_DECRYPT), SystemPath(dir.Path() / "x.vkf")));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "x.vkf"));
}

}  // namespace
