// zipread on a sealed payload (folder-encrypt --cipher sealed): with the password every verb
// works on the archive inside, in a packed copy or cut out of it; without it, or with a wrong
// one, nothing of the folder shows; and a byte changed anywhere in the sealed entry, its local
// header included, restores nothing and says why.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/test_support.h"
#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Quote;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::RunShell;
using testing_support::TempDir;
using testing_support::ToolPath;
using testing_support::TreeDetail;
using testing_support::TreeSnapshot;
using testing_support::WriteFile;

const std::string kPacker = ToolPath("folder-encrypt");
const std::string kZipread = ToolPath("zipread");
// The packed copy starts with these 17 bytes, so Layout and the cut below find the archive at
// kProgram.size().
const std::string kProgram = std::string("\x7f" "ELF stand-in", 13) + std::string(4, '\0');

uint32_t U16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
uint32_t U32(const std::string& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// Where the parts of the one entry lie in the packed copy.
struct TSealedLayout {
  size_t Local = 0;     // the local header
  size_t Seal = 0;      // the seal field's data in the local header
  size_t Salt = 0;      // then the verifier, the inner archive and the code
  // 18 bytes past Salt: a 16-byte salt, then a 2-byte verifier.
  size_t Inner = 0;
  // The entry is stored, so its uncompressed size in the central header is the inner archive's
  // length.
  size_t InnerSize = 0;
  // The 10-byte authentication code that follows the inner archive.
  size_t Code = 0;
};

class SealedPayloadReading : public ::testing::Test {
 protected:
  // Packed once for the whole suite; the tests only read the copy and write into their own
  // scratch_.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const fs::path folder = Folder();
    fs::create_directories(folder / "子目录" / "空");
    WriteFile(folder / "readme.txt", "hello\n");
    WriteFile(folder / "子目录" / "合同.txt", "合同内容");
    std::string big;
    for (uint32_t i = 0; i < 300000; ++i) big.push_back(static_cast<char>((i * 7919) >> 5 ^ i));
    WriteFile(folder / "子目录" / "big.bin", big);
    fs::create_symlink("合同.txt", folder / "子目录" / "link");
    const auto now =
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::file_clock::now());
    // 30 hours back; folders are not given times, because TreeSnapshot records folders without
    // times.
    for (const char* file : {"readme.txt", "子目录/合同.txt", "子目录/big.bin"})
      fs::last_write_time(folder / file, now - std::chrono::hours(30));
    WriteFile(dir_->Path() / "folder-decrypt", kProgram);
    const RunResult pack =
        RunShell(kPacker + " " + Quote(folder) + " --program " +
                 Quote(dir_->Path() / "folder-decrypt") + " --cipher sealed -p 'pass word'");
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static fs::path Folder() { return dir_->Path() / "资料"; }
  static fs::path Packed() { return dir_->Path() / "资料.run"; }

  static TSealedLayout Layout(const std::string& copy) {
    // The copy ends with the 4-byte trailer, and the 22-byte end record comes just before it,
    // given no archive comment.
    const size_t end = copy.size() - 4 - 22;
    const size_t archive = kProgram.size();
    TSealedLayout layout;
    // Offsets in the records count from the archive, so the program's length is added to find them
    // in the copy.
    const size_t central = archive + U32(copy, end + 16);
    layout.Local = archive + U32(copy, central + 42);
    const size_t name = U16(copy, layout.Local + 26);
    const size_t extra = U16(copy, layout.Local + 28);
    const size_t fields = layout.Local + 30 + name;
    // Each extra field is a 2-byte id, a 2-byte size and its data; the walk stops once a 4-byte
    // field header no longer fits.
    for (size_t at = fields; at + 4 <= fields + extra; at += 4 + U16(copy, at + 2))
      if (U16(copy, at) == 0x5346) layout.Seal = at + 4;
    // The name and the extra fields end the local header, so the encrypted data starts right after
    // them.
    layout.Salt = fields + extra;
    layout.Inner = layout.Salt + 16 + 2;
    layout.InnerSize = U32(copy, central + 24);
    layout.Code = layout.Inner + layout.InnerSize;
    return layout;
  }

  RunResult Zipread(const std::string& arguments) { return RunShell(kZipread + " " + arguments); }

  // A fresh folder for each test, so outputs from one test never reach the next.
  TempDir scratch_;
  static TempDir* dir_;
};

TempDir* SealedPayloadReading::dir_ = nullptr;

// The packed copy, and the archive cut out of it: a sealed archive needs no program in front.
TEST_F(SealedPayloadReading, EveryVerbWorksOnTheInnerArchiveWithThePassword) {
  const std::string copy = ReadFile(Packed());
  const fs::path cut = scratch_.Path() / "cut.zip";
  // Drops the program in front and the 4-byte trailer behind, leaving the archive alone.
  WriteFile(cut, copy.substr(kProgram.size(), copy.size() - kProgram.size() - 4));
  for (const fs::path& archive : {Packed(), cut}) {
    SCOPED_TRACE(archive.filename().string());
    const RunResult list = Zipread("list -p 'pass word' " + Quote(archive));
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out,
              "资料/\n资料/readme.txt\n资料/子目录/\n资料/子目录/big.bin\n资料/子目录/link\n"
              "资料/子目录/合同.txt\n资料/子目录/空/\n");
    const RunResult test = Zipread("test -p 'pass word' " + Quote(archive));
    EXPECT_EQ(test.exitCode, 0) << test.err;
    // Seven: three folders (资料, 子目录, 空), three files and the link, matching the seven names listed
    // above.
    EXPECT_EQ(test.out, "7 entries tested, 0 failed\n");
    // Gives out-run and out-zip, so the two archives extract into separate folders.
    const fs::path out = scratch_.Path() / ("out-" + archive.extension().string().substr(1));
    const RunResult extract =
        Zipread("extract -p 'pass word' -d " + Quote(out) + " " + Quote(archive));
    EXPECT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_TRUE(TreeSnapshot(out / "资料", TreeDetail::ContentTimeMode) ==
                TreeSnapshot(Folder(), TreeDetail::ContentTimeMode));
  }
}

TEST_F(SealedPayloadReading, WithoutTheRightPasswordNothingShows) {
  const RunResult bare = Zipread("list " + Quote(Packed()));
  EXPECT_EQ(bare.exitCode, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_NE(bare.err.find("is sealed"), std::string::npos) << bare.err;
  const fs::path out = scratch_.Path() / "out";
  const RunResult wrong = Zipread("extract -p wrong -d " + Quote(out) + " " + Quote(Packed()));
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_NE(wrong.err.find("password does not open"), std::string::npos) << wrong.err;
  // A failed extraction must not create the destination, or must leave it empty.
  EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
}

struct TFlipCase {
  const char* Name;
  // Maps the layout found in the unchanged copy to the byte that a case changes.
  std::function<size_t(const TSealedLayout&)> At;
  const char* Says;
};

TEST_F(SealedPayloadReading, AByteChangedAnywhereInTheEntryRestoresNothing) {
  const std::string copy = ReadFile(Packed());
  const TSealedLayout layout = Layout(copy);
  // A zero Seal would point the seal case at byte 1 of the copy.
  ASSERT_NE(layout.Seal, 0u) << "the local header carries the seal";
  const char* const kDamaged = "was damaged or changed";
  const char* const kPassword = "password does not open";
  const TFlipCase cases[] = {
      // Behind a program the first local header's signature is what places the archive.
      {"local header signature", [](const TSealedLayout& l) { return l.Local + 1; },
       "Not a valid zip file"},
      {"local header time", [](const TSealedLayout& l) { return l.Local + 11; }, kDamaged},
      {"local header name", [](const TSealedLayout& l) { return l.Local + 30; }, kDamaged},
      {"seal in the local header", [](const TSealedLayout& l) { return l.Seal + 1; }, kDamaged},
      {"salt", [](const TSealedLayout& l) { return l.Salt + 5; }, kPassword},
      {"verifier", [](const TSealedLayout& l) { return l.Salt + 17; }, kPassword},
      {"inner archive, first byte", [](const TSealedLayout& l) { return l.Inner; }, kDamaged},
      {"inner archive, middle",
       [](const TSealedLayout& l) { return l.Inner + l.InnerSize / 2; }, kDamaged},
      {"inner archive, last byte",
       [](const TSealedLayout& l) { return l.Inner + l.InnerSize - 1; }, kDamaged},
      {"authentication code", [](const TSealedLayout& l) { return l.Code + 9; }, kDamaged},
  };
  for (const TFlipCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string flipped = copy;
    // XOR with 0x20 always changes the byte, since it flips one bit.
    flipped[c.At(layout)] = static_cast<char>(flipped[c.At(layout)] ^ 0x20);
    const fs::path archive = scratch_.Path() / "资料.run";
    const fs::path out = scratch_.Path() / "out";
    // Each case overwrites the same file with a copy carrying only its own change.
    WriteFile(archive, flipped);
    const RunResult run =
        Zipread("extract -p 'pass word' -d " + Quote(out) + " " + Quote(archive));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(c.Says), std::string::npos) << run.err;
    EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out)) << "something was restored";
    // Empties the destination so the next case's check sees only its own output.
    fs::remove_all(out);
  }
}

}  // namespace
