// The packer's worker threads leave no trace in what it writes: the same folder and the same
// random bytes give the same archive byte for byte with 1, 2 or 4 threads, under either cipher,
// and the random bytes go to the entries in their order. Files spanning many pieces (text,
// noise, a size that ends exactly on a piece's bound) read back whole through our reader and
// the peers; a file that fails or changes while other pieces are in flight ends the run with
// nothing left.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pack/chunk_deflater.h"
#include "pack/folder_packer.h"
#include "platform/file_faults.h"
#include "tests/test_support.h"
#include "tests/tools/tool_run.h"
#include "tests/unzip/central_directory_reader.h"
#include "unzip/cipher.h"

namespace {

namespace fs = std::filesystem;
using testing_support::GetLE;
using testing_support::Have;
using testing_support::Quote;
using testing_support::ReadCentralDirectory;
using testing_support::ReadFile;
using testing_support::RunShell;
using testing_support::TempDir;
using testing_support::ToolPath;
using testing_support::TreeSnapshot;
using testing_support::WriteFile;

constexpr const char* kPassword = "pass word 1";
constexpr size_t kPiece = chunk_deflate::kPieceSize;

// A fixed stream of bytes that keeps every draw, in the order the packer made them.
class TRecordingRandom {
 public:
  TRandomSource Source() {
    return [this](uint8_t* buffer, size_t size) {
      for (size_t i = 0; i < size; ++i) buffer[i] = static_cast<uint8_t>(engine_());
      draws_.emplace_back(buffer, buffer + size);
      return true;
    };
  }
  const std::vector<std::vector<uint8_t>>& Draws() const { return draws_; }

 private:
  std::mt19937 engine_{20261212};
  std::vector<std::vector<uint8_t>> draws_;
};

std::string Words(size_t size, unsigned seed) {
  static const char* const kWords[] = {"folder ", "archive ", "piece ", "合同 ", "data\n", "zip "};
  std::mt19937 engine(seed);
  std::string text;
  while (text.size() < size) text += kWords[engine() % 6];
  text.resize(size);
  return text;
}

std::string Noise(size_t size, unsigned seed) {
  std::mt19937 engine(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(engine());
  return bytes;
}

// The archive a packed copy carries, cut out by its trailer.
std::string ArchiveOf(const fs::path& packed) {
  const std::string bytes = ReadFile(packed);
  const uint32_t n = GetLE(bytes, bytes.size() - 4, 4);
  return bytes.substr(bytes.size() - n, n - 4);
}

class ParallelPacking : public ::testing::TestWithParam<TPackCipher> {
 protected:
  void SetUp() override {
    fs::create_directories(folder_ / "small");
    fs::create_directories(folder_ / "sub" / "empty");
    WriteFile(folder_ / "big.txt", Words(5 * kPiece + 777, 1));
    WriteFile(folder_ / "exact.bin", Words(2 * kPiece, 2));
    WriteFile(folder_ / "noise.bin", Noise(kPiece + kPiece / 2, 3));
    WriteFile(folder_ / "empty.dat", "");
    for (int i = 0; i < 30; ++i)
      WriteFile(folder_ / "small" / (std::to_string(i) + ".txt"), Words(i * 97, 10 + i));
    fs::create_symlink("big.txt", folder_ / "link");
    WriteFile(program_, std::string(4, '\0'));
  }

  TPackRequest Request(unsigned threads, TRandomSource random, const std::string& suffix) const {
    TPackRequest request;
    request.Folder = folder_;
    request.Password = kPassword;
    request.Program = program_;
    request.Output = dir_.Path() / ("资料." + suffix + ".run");
    request.Cipher = GetParam();
    request.Writer = {threads, std::move(random)};
    return request;
  }

  std::string Pack(unsigned threads, TRandomSource random) {
    const TPackResult result =
        PackFolder(Request(threads, std::move(random), std::to_string(threads)), nullptr);
    return ReadFile(result.Output);
  }

  TempDir dir_;
  fs::path folder_ = dir_.Path() / "资料";
  fs::path program_ = dir_.Path() / "program";
};

TEST_P(ParallelPacking, SameBytesWhateverTheThreadCount) {
  TRecordingRandom once;
  const std::string alone = Pack(1, once.Source());
  for (const unsigned threads : {2u, 4u}) {
    SCOPED_TRACE(threads);
    TRecordingRandom again;
    const std::string spread = Pack(threads, again.Source());
    EXPECT_EQ(spread.size(), alone.size());
    EXPECT_TRUE(spread == alone) << "the archive depends on the number of threads";
    EXPECT_EQ(again.Draws(), once.Draws());
  }
}

// Entry i's salt (AES) or the first ten bytes of its encryption header (traditional) are the
// i-th draw, even with four workers racing through the entries.
TEST_P(ParallelPacking, RandomBytesGoToTheEntriesInTheirOrder) {
  TRecordingRandom random;
  const std::string zip = ArchiveOf(PackFolder(Request(4, random.Source(), "4"), nullptr).Output);
  size_t files = 0;
  for (const auto& e : ReadCentralDirectory(zip)) {
    if ((e.flags & 1) == 0) continue;  // folders and links are stored in the clear
    SCOPED_TRACE(e.name);
    ASSERT_LT(files, random.Draws().size());
    const std::vector<uint8_t>& drawn = random.Draws()[files++];
    std::string header = zip.substr(e.dataOffset, GetParam() == TPackCipher::ZipCrypto ? 12 : 16);
    if (GetParam() == TPackCipher::ZipCrypto) {
      TZipCipher cipher;
      cipher.DecryptHeader(kPassword, reinterpret_cast<uint8_t*>(header.data()));
      header.resize(10);
    }
    EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.end()), drawn);
  }
  EXPECT_EQ(files, 34u);
  EXPECT_EQ(random.Draws().size(), files) << "one draw per file, none for folders and links";
}

TEST_P(ParallelPacking, ReadsBackWholeThroughOurReaderAndThePeers) {
  const fs::path packed = PackFolder(Request(4, {}, "4"), nullptr).Output;
  const fs::path out = dir_.Path() / "out";
  fs::create_directories(out);
  const auto ours = RunShell(ToolPath("zipread") + " extract -d " + Quote(out) + " -p " +
                             Quote(kPassword) + " " + Quote(packed));
  ASSERT_EQ(ours.exitCode, 0) << ours.out << ours.err;
  EXPECT_TRUE(TreeSnapshot(out / "资料") == TreeSnapshot(folder_));
  const fs::path zip = dir_.Path() / "cut.zip";
  WriteFile(zip, ArchiveOf(packed));
  if (!Have("7zz") || !Have("unzip")) GTEST_SKIP() << "a peer is missing";
  EXPECT_EQ(RunShell("7zz t -p" + Quote(kPassword) + " " + Quote(zip)).exitCode, 0);
  if (GetParam() == TPackCipher::ZipCrypto) {
    EXPECT_EQ(RunShell("unzip -t -P " + Quote(kPassword) + " " + Quote(zip)).exitCode, 0);
  }
}

// Strikes big.txt (5 pieces and more) when it is opened for packing, the only time it is
// opened (the folder's reading opens no file its owner may surely read).
class TStrikeBigFile : public TFileFaults {
 public:
  enum class TKind { ReadError, Grows, Shrinks, LaterFileVanishes };
  TStrikeBigFile(TKind kind, fs::path folder) : kind_(kind), folder_(std::move(folder)) {}

  void Opened(const std::string& fileName, THandle handle) override {
    if (!fileName.ends_with("big.txt") || ++opened_ != 1) return;
    handle_ = handle;
    const fs::path big = folder_ / "big.txt";
    if (kind_ == TKind::Grows) WriteFile(big, ReadFile(big) + "more");
    if (kind_ == TKind::Shrinks) fs::resize_file(big, 3 * kPiece);
    if (kind_ == TKind::LaterFileVanishes) fs::remove(folder_ / "noise.bin");
  }
  int BeforeRead(THandle handle, int32_t&) override {
    // The fourth piece: three are with the workers or written by then.
    return kind_ == TKind::ReadError && handle == handle_ && ++reads_ == 4 ? EIO : 0;
  }

 private:
  TKind kind_;
  fs::path folder_;
  int opened_ = 0;
  int reads_ = 0;
  THandle handle_ = kInvalidHandle;
};

TEST_P(ParallelPacking, AFileFailingWhilePiecesAreInFlightLeavesNothing) {
  using TKind = TStrikeBigFile::TKind;
  const struct {
    TKind Kind;
    std::string Message;
  } cases[] = {
      {TKind::ReadError, "cannot read " + (folder_ / "big.txt").string()},
      {TKind::Grows, (folder_ / "big.txt").string() + " changed while"},
      {TKind::Shrinks, (folder_ / "big.txt").string() + " changed while"},
      {TKind::LaterFileVanishes, (folder_ / "noise.bin").string() + " disappeared"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    fs::remove_all(folder_);
    SetUp();
    TStrikeBigFile faults(c.Kind, folder_);
    SetFileFaults(&faults);
    std::string message;
    try {
      PackFolder(Request(2, {}, "2"), nullptr);
    } catch (const EPackError& e) {
      message = e.what();
    }
    SetFileFaults(nullptr);
    EXPECT_NE(message.find(c.Message), std::string::npos) << message;
    for (const auto& item : fs::directory_iterator(dir_.Path()))
      EXPECT_TRUE(item.path() == folder_ || item.path() == program_) << item.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Ciphers, ParallelPacking,
                         ::testing::Values(TPackCipher::Aes256, TPackCipher::ZipCrypto),
                         [](const auto& info) {
                           return info.param == TPackCipher::ZipCrypto ? "ZipCrypto" : "Aes256";
                         });

}  // namespace
