// folder-encrypt, run as a user runs it: the packed copy's layout, what the
// archive inside says about each entry, the peers' verdict on it, and every
// refusal.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/file_paths.h"
#include "platform/file_services.h"
#include "tests/test_support.h"
#include "tests/tools/tool_run.h"
#include "unzip/cipher.h"
#include "unzip/extra_field.h"
#include "unzip/winzip_aes.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Have;
using testing_support::Quote;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::RunShell;
using testing_support::TempDir;
using testing_support::ToolPath;
using testing_support::WriteFile;

// Path of the packer under test; every test runs it through the shell.
const std::string kTool = ToolPath("folder-encrypt");
// 13 bytes given by length plus four NUL bytes, 17 in all. The embedded zeros check that the
// program is copied as raw bytes, not as a C string.
const std::string kProgram = std::string(
                                 "\x7f"
                                 "ELF stand-in",
                                 13) +
                             std::string(4, '\0');

// Little-endian read. Each char is cast to uint8_t first so that bytes of 0x80 and above do not
// sign-extend.
uint32_t U16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
// Two 16-bit halves, low half first, as ZIP stores 32-bit fields.
uint32_t U32(const std::string& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// One central directory record. The 16-bit fields are widened to uint32_t so they compare directly
// with U16 results. DosTime holds the time in its low half and the date in its high half.
struct TCentralEntry {
  std::string Name;
  uint32_t MadeBy, Flags, Method, DosTime, Crc, Compressed, Uncompressed, External, Offset;
  std::string Extra;
};

// The central directory of an archive that starts at offset 0 and has no comment.
std::vector<TCentralEntry> CentralDirectory(const std::string& zip) {
  // With no archive comment, the end record is the last 22 bytes.
  const size_t end = zip.size() - 22;
  EXPECT_EQ(U32(zip, end), 0x06054b50u);
  std::vector<TCentralEntry> entries;
  // Offset of the first central header, taken from end + 16. It is absolute only because the
  // archive starts at offset 0.
  size_t at = U32(zip, end + 16);
  // Total entry count from end + 10. It reads 0xFFFF in a ZIP64 archive, so this helper does not
  // suit that case.
  for (uint32_t i = 0; i < U16(zip, end + 10); ++i) {
    EXPECT_EQ(U32(zip, at), 0x02014b50u);
    // Field offsets inside a central header: 4 made-by, 8 flags, 10 method, 12 time and date, 16
    // CRC, 20 and 24 sizes, 28 name length, 30 extra length, 38 external attributes, 42 local
    // header offset, 46 name.
    TCentralEntry e{zip.substr(at + 46, U16(zip, at + 28)),
                    U16(zip, at + 4),
                    U16(zip, at + 8),
                    U16(zip, at + 10),
                    U32(zip, at + 12),
                    U32(zip, at + 16),
                    U32(zip, at + 20),
                    U32(zip, at + 24),
                    U32(zip, at + 38),
                    U32(zip, at + 42),
                    zip.substr(at + 46 + U16(zip, at + 28), U16(zip, at + 30))};
    entries.push_back(e);
    // Skips the fixed 46 bytes, the name, the extra field and the comment (its length is at +32)
    // to reach the next header.
    at += 46 + e.Name.size() + U16(zip, at + 30) + U16(zip, at + 32);
  }
  return entries;
}

uint32_t DosTimeOf(const fs::path& p) {
  // last_write_time uses file_clock, so it is converted to system_clock before to_time_t.
  const auto sys = std::chrono::file_clock::to_sys(fs::last_write_time(p));
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
  // DOS times are local times. The struct is copied at once because localtime returns shared
  // static storage.
  const std::tm local = *std::localtime(&t);
  // The date goes in the high 16 bits and the time in the low 16, with seconds halved. Example:
  // 2024-03-05 12:34:57 gives tm_year 124, so 44<<25 | 3<<21 | 5<<16 | 12<<11 | 34<<5 | 28, and
  // the odd second is lost.
  return static_cast<uint32_t>((local.tm_year - 80) << 25 | (local.tm_mon + 1) << 21 |
                               local.tm_mday << 16 | local.tm_hour << 11 | local.tm_min << 5 |
                               local.tm_sec / 2);
}

class FolderEncrypt : public ::testing::Test {
 protected:
  void SetUp() override {
    // Creates a nested folder and an empty one. The empty folder must still arrive as its own
    // entry.
    fs::create_directories(folder_ / "子目录" / "空");
    WriteFile(folder_ / "readme.txt", "hello\n");
    WriteFile(folder_ / "子目录" / "合同.txt", "合同内容");
    WriteFile(folder_ / "empty.dat", "");
    std::string big;
    // 400 000 bytes of a fixed, non-constant pattern, large enough that deflate and the CRC run
    // over a lot of data.
    for (int i = 0; i < 400000; ++i) big.push_back(static_cast<char>((i * 31) ^ (i >> 7)));
    WriteFile(folder_ / "子目录" / "big.bin", big);
    // Mode 0440 has no write bit, which the packer must turn into the DOS read-only attribute.
    fs::permissions(folder_ / "readme.txt", fs::perms::owner_read | fs::perms::group_read);
    WriteFile(program_, kProgram);
  }

  RunResult Pack(const std::string& extra) {
    // With no -o, the output goes beside the folder as 资料.run, which is packed_.
    return RunShell(kTool + " " + Quote(folder_) + " --program " + Quote(program_) + " " + extra);
  }

  // The archive cut out of a packed copy by its trailer.
  std::string ArchiveOf(const fs::path& packed) {
    const std::string bytes = ReadFile(packed);
    // The last 4 bytes hold n, the archive size plus the trailer itself. Example: a 17-byte
    // program, a 1000-byte archive and the trailer give 1021 bytes; n is 1004, so the archive is
    // substr(17, 1000).
    const uint32_t n = U32(bytes, bytes.size() - 4);
    return bytes.substr(bytes.size() - n, n - 4);
  }

  TempDir dir_;
  // A non-ASCII folder name makes every entry name need the UTF-8 flag.
  fs::path folder_ = dir_.Path() / "资料";
  fs::path program_ = dir_.Path() / "folder-decrypt";
  fs::path packed_ = dir_.Path() / "资料.run";
};

TEST_F(FolderEncrypt, WritesProgramArchiveAndTrailerBesideTheFolder) {
  const RunResult run = Pack("-p pw");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string bytes = ReadFile(packed_);
  // Compared with substr, not as a C string, so the embedded NUL bytes count.
  EXPECT_EQ(bytes.substr(0, kProgram.size()), kProgram) << "the program comes first, unchanged";
  const std::string zip = ArchiveOf(packed_);
  EXPECT_EQ(bytes.size(), kProgram.size() + zip.size() + 4);
  // The archive begins with a local header, which confirms that archive offsets start at 0 as
  // CentralDirectory assumes.
  EXPECT_EQ(zip.substr(0, 4), "PK\x03\x04");
  EXPECT_NE(fs::status(packed_).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(FolderEncrypt, EntriesCarryTheFolderUnderItsOwnName) {
  ASSERT_EQ(Pack("-p pw --cipher zipcrypto").exitCode, 0);
  const std::string zip = ArchiveOf(packed_);
  std::map<std::string, TCentralEntry> byName;
  for (const auto& e : CentralDirectory(zip)) byName[e.Name] = e;
  // Seven entries: the folder itself, its files and every sub-folder, each name starting with the
  // folder's name.
  const std::vector<std::string> names = {
      "资料/",          "资料/empty.dat",      "资料/readme.txt",
      "资料/子目录/",   "资料/子目录/big.bin", "资料/子目录/合同.txt",
      "资料/子目录/空/"};
  ASSERT_EQ(byName.size(), names.size());
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    ASSERT_EQ(byName.count(name), 1u);
    const TCentralEntry& e = byName[name];
    const bool directory = name.back() == '/';
    // Entry names are relative to dir_, so joining them to it finds the source on disk.
    const fs::path onDisk = dir_.Path() / name;
    // The high byte of "version made by" is the host system; 3 is Unix, which tells readers to use
    // the Unix mode in External.
    EXPECT_EQ(e.MadeBy >> 8, 3u) << "made on Unix";
    EXPECT_EQ(e.Flags & 0x0800, 0x0800u) << "UTF-8 name";
    // Bit 0 marks encryption. Bit 11, checked above, marks UTF-8 names.
    EXPECT_EQ(e.Flags & 1, directory ? 0u : 1u) << "files encrypted, directories not";
    // Directories are stored (method 0) and files are deflated (method 8).
    EXPECT_EQ(e.Method, directory ? 0u : 8u);
    EXPECT_EQ(e.DosTime, DosTimeOf(onDisk));
    const auto mode = static_cast<uint32_t>(fs::status(onDisk).permissions()) & 07777;
    // The high 16 bits of the external attributes hold the Unix mode with its file type: S_IFDIR
    // 0040000 for folders, S_IFREG 0100000 for files.
    EXPECT_EQ(e.External >> 16, (directory ? 0040000u : 0100000u) | mode);
    if (!directory) {
      EXPECT_EQ(e.Uncompressed, fs::file_size(onDisk));
      const std::string content = ReadFile(onDisk);
      // zlib's crc32, seeded with crc32(0, nullptr, 0), gives the standard ZIP CRC of the whole
      // content.
      EXPECT_EQ(e.Crc, crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(content.data()),
                             static_cast<uInt>(content.size())));
      // Streamed: the local header holds zeros, the CRC and sizes follow the data in a
      // descriptor, and the 12-byte header decrypts to the DOS time's high byte at its end.
      EXPECT_EQ(e.Flags & 0x0008, 0x0008u) << "data descriptor";
      // Offsets 14, 18 and 22 of the local header are CRC, compressed size and uncompressed size.
      // The OR is zero only if all three are zero.
      EXPECT_EQ(U32(zip, e.Offset + 14) | U32(zip, e.Offset + 18) | U32(zip, e.Offset + 22), 0u);
      // Data starts after the 30-byte local header, its name and its extra field, whose lengths
      // are at +26 and +28.
      const size_t data = e.Offset + 30 + U16(zip, e.Offset + 26) + U16(zip, e.Offset + 28);
      std::string header = zip.substr(data, 12);
      TZipCipher cipher;
      EXPECT_EQ(cipher.DecryptHeader("pw", reinterpret_cast<uint8_t*>(header.data())),
                static_cast<uint8_t>(e.DosTime >> 8));
      // The compressed size counts the 12-byte encryption header, so data plus Compressed lands
      // just past the encrypted bytes.
      const size_t descriptor = data + e.Compressed;
      EXPECT_EQ(U32(zip, descriptor), 0x08074b50u);
      EXPECT_EQ(U32(zip, descriptor + 4), e.Crc);
      EXPECT_EQ(U32(zip, descriptor + 8), e.Compressed);
      EXPECT_EQ(U32(zip, descriptor + 12), e.Uncompressed);
    }
  }
  // Bit 0 of the low byte is the DOS read-only attribute.
  EXPECT_EQ(byName["资料/readme.txt"].External & 1, 1u) << "no write permission: DOS read-only";
  // 0x10 is the DOS directory attribute.
  EXPECT_EQ(byName["资料/子目录/"].External & 0x10, 0x10u) << "DOS directory attribute";
}

// With aes256 every file is AES-256 in the AE-2 form: method 99, no CRC, the 0x9901 field in
// both headers naming deflate underneath, and a salt whose verifier the password yields.
TEST_F(FolderEncrypt, Aes256FilesCarryNoCrc) {
  ASSERT_EQ(Pack("-p pw --cipher aes256").exitCode, 0);
  const std::string zip = ArchiveOf(packed_);
  int files = 0;
  for (const TCentralEntry& e : CentralDirectory(zip)) {
    if (e.Name.back() == '/') continue;
    SCOPED_TRACE(e.Name);
    // Four files: empty.dat, readme.txt, big.bin and 合同.txt. Directories were skipped above.
    ++files;
    EXPECT_EQ(e.Method, extra_field::kWinZipAesMethod);
    // AE-2 stores a CRC of 0, and the authentication code checks the data instead.
    EXPECT_EQ(e.Crc, 0u);
    const size_t nameEnd = e.Offset + 30 + U16(zip, e.Offset + 26);
    // The field is looked up in the local header's extra block, and the central one must match it
    // per the test's comment.
    const auto field = extra_field::Find(
        std::string_view(zip).substr(nameEnd, U16(zip, e.Offset + 28)), extra_field::kWinZipAes);
    ASSERT_TRUE(field);
    // {2, 3, 8}: the AE-2 version, the strength code that Begin also receives, and deflate as the
    // real method.
    EXPECT_EQ(*field, extra_field::EncodeWinZipAes({2, 3, 8}));
    // The data begins with the salt. For strength 3 it is 16 bytes, so the 2-byte password
    // verifier sits at offsets 16 and 17.
    const auto* data =
        reinterpret_cast<const uint8_t*>(zip.data()) + nameEnd + U16(zip, e.Offset + 28);
    TWinZipAes aes;
    const TWinZipAes::TVerifier verifier = aes.Begin("pw", 3, data);
    EXPECT_EQ(verifier[0], data[16]);
    EXPECT_EQ(verifier[1], data[17]);
    // Unlike ZipCrypto, the AES entries are not streamed, so the local header already holds the
    // final sizes.
    EXPECT_EQ(U32(zip, e.Offset + 18), e.Compressed) << "local header has the final size";
    EXPECT_EQ(U32(zip, e.Offset + 22), e.Uncompressed);
  }
  EXPECT_EQ(files, 4);
}

struct TPeerCase {
  const char* Name;
  const char* Cipher;
  const char* Check;  // %s: the cut-out archive; the password is 'pass word'
};

// Reuses FolderEncrypt's fixture, so every cipher packs the same folder.
class FolderEncryptPeers : public FolderEncrypt, public ::testing::WithParamInterface<TPeerCase> {};

TEST_P(FolderEncryptPeers, AcceptTheArchiveWithThePasswordOnly) {
  // The password contains a space, which checks that quoting carries it whole.
  ASSERT_EQ(Pack("-p 'pass word' " + std::string(GetParam().Cipher)).exitCode, 0);
  const fs::path zip = dir_.Path() / "cut.zip";
  WriteFile(zip, ArchiveOf(packed_));
  // The skip comes after packing, so a failing pack still fails on machines without the peer
  // tools.
  if (!Have("unzip") || !Have("7zz") || !Have("bsdtar")) GTEST_SKIP() << "a peer is missing";
  std::string check = GetParam().Check;
  check.replace(check.find("%s"), 2, Quote(zip));
  EXPECT_EQ(RunShell(check).exitCode, 0) << check;
  EXPECT_EQ(RunShell("7zz t '-ppass word' " + Quote(zip)).exitCode, 0);
  // 7zz must reject a wrong password, which shows the entries really are encrypted.
  EXPECT_NE(RunShell("7zz t -pwrong " + Quote(zip)).exitCode, 0);
  // And what comes out is the folder, empty sub-folder included.
  const fs::path out = dir_.Path() / "out";
  fs::create_directories(out);
  ASSERT_EQ(
      RunShell("bsdtar --passphrase 'pass word' -xf " + Quote(zip) + " -C " + Quote(out)).exitCode,
      0);
  // An empty folder only comes out if its directory entry went in.
  EXPECT_TRUE(fs::is_directory(out / "资料" / "子目录" / "空"));
  EXPECT_EQ(ReadFile(out / "资料" / "子目录" / "big.bin"),
            ReadFile(folder_ / "子目录" / "big.bin"));
  EXPECT_EQ(ReadFile(out / "资料" / "子目录" / "合同.txt"), "合同内容");
  EXPECT_EQ(fs::file_size(out / "资料" / "empty.dat"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ciphers, FolderEncryptPeers,
                         ::testing::Values(TPeerCase{"Aes256", "--cipher aes256", "bsdtar -tf %s"},
                                           TPeerCase{"Aes128", "--cipher aes128", "bsdtar -tf %s"},
                                           TPeerCase{"ZipCrypto", "--cipher zipcrypto",
                                                     "unzip -P 'pass word' -t %s"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Scripts hand the password over in a file or a pipe: its first line, whatever follows.
TEST_F(FolderEncrypt, ReadsThePasswordsFirstLineFromAFileOrStandardInput) {
  if (!Have("7zz")) GTEST_SKIP() << "7zz missing";
  const fs::path zip = dir_.Path() / "cut.zip";
  // The first line ends in CRLF. The password must come out as "from a file", without the carriage
  // return.
  WriteFile(dir_.Path() / "pw.txt", "from a file\r\nnot this\n");
  ASSERT_EQ(Pack("--password-file " + Quote(dir_.Path() / "pw.txt")).exitCode, 0);
  WriteFile(zip, ArchiveOf(packed_));
  EXPECT_EQ(RunShell("7zz t '-pfrom a file' " + Quote(zip)).exitCode, 0);
  // "-" reads the password from standard input. The last line has no newline, and --force is
  // needed because the first run already wrote packed_.
  const RunResult piped =
      RunShell("printf 'through a pipe\\nnot this' | " + kTool + " " + Quote(folder_) +
               " --program " + Quote(program_) + " --password-file - --force");
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  WriteFile(zip, ArchiveOf(packed_));
  EXPECT_EQ(RunShell("7zz t '-pthrough a pipe' " + Quote(zip)).exitCode, 0);
  // A password read from a pipe gets no weak-password warning.
  EXPECT_EQ(std::string::npos, piped.err.find("weak")) << piped.err;
}

// Without -p or a file, a person at a terminal types the password twice, unseen.
TEST_F(FolderEncrypt, AsksTwiceOnATerminalWithoutEcho) {
  if (!Have("python3") || !Have("7zz")) GTEST_SKIP() << "python3 or 7zz missing";
  const std::string typist = Quote(std::string(ZR_TEST_DATA_DIR) + "/../tools/type_on_terminal.py");
  const std::string pack =
      " -- " + kTool + " " + Quote(folder_) + " --program " + Quote(program_) + " --force";
  // The two entries differ only in the case of one letter, and even that must count as a mismatch.
  const RunResult differ = RunShell("python3 " + typist + " 'typed secret' 'typed Secret'" + pack);
  EXPECT_EQ(differ.exitCode, 2);
  EXPECT_NE(differ.out.find("the two passwords differ"), std::string::npos) << differ.out;
  // A mismatch ends the run before any output is written.
  EXPECT_FALSE(fs::exists(packed_));

  const RunResult same = RunShell("python3 " + typist + " 'typed secret' 'typed secret'" + pack);
  ASSERT_EQ(same.exitCode, 0) << same.out;
  EXPECT_NE(same.out.find("Password again: "), std::string::npos) << same.out;
  // Neither typed password may show up in the terminal's output.
  EXPECT_EQ(same.out.find("typed"), std::string::npos) << "echoed: " << same.out;
  const fs::path zip = dir_.Path() / "cut.zip";
  WriteFile(zip, ArchiveOf(packed_));
  EXPECT_EQ(RunShell("7zz t '-ptyped secret' " + Quote(zip)).exitCode, 0);
}

// A script gets a warning for a weak password and its copy; a person at the terminal is asked
// first, and no writes nothing.
TEST_F(FolderEncrypt, AWeakPasswordWarnsAScriptAndAsksAPerson) {
  // -p acts as a script would: it gets a warning, but the copy is still written.
  const RunResult script = Pack("-p 密码1234");
  EXPECT_EQ(script.exitCode, 0);
  EXPECT_NE(script.err.find("warning: weak password: guessed in "), std::string::npos)
      << script.err;
  EXPECT_NE(script.err.find("at 10 million guesses a second"), std::string::npos) << script.err;
  EXPECT_TRUE(fs::exists(packed_));
  // Removed because the runs below have no --force and would otherwise be refused with "already
  // exists".
  fs::remove(packed_);

  if (!Have("python3")) GTEST_SKIP() << "python3 missing";
  const std::string typist = Quote(std::string(ZR_TEST_DATA_DIR) + "/../tools/type_on_terminal.py");
  const std::string pack = " -- " + kTool + " " + Quote(folder_) + " --program " + Quote(program_);
  // The helper types 123, 123 again, then n at the confirmation prompt.
  const RunResult no = RunShell("python3 " + typist + " 123 123 n" + pack);
  EXPECT_EQ(no.exitCode, 2) << no.out;
  EXPECT_NE(no.out.find("Use it anyway? [y/N]: "), std::string::npos) << no.out;
  EXPECT_FALSE(fs::exists(packed_));
  const RunResult yes = RunShell("python3 " + typist + " 123 123 y" + pack);
  EXPECT_EQ(yes.exitCode, 0) << yes.out;
  EXPECT_TRUE(fs::exists(packed_));
  // Cleared again so the strong-password run starts with no output present.
  fs::remove(packed_);
  // A strong one goes on at once; the terminal sees its rating and the bar.
  const RunResult strong =
      RunShell("python3 " + typist + " 'Gq7#vLp2 tR9x' 'Gq7#vLp2 tR9x'" + pack);
  EXPECT_EQ(strong.exitCode, 0) << strong.out;
  EXPECT_NE(strong.out.find("strong password"), std::string::npos) << strong.out;
  EXPECT_NE(strong.out.find("%"), std::string::npos) << "the progress line: " << strong.out;
  EXPECT_NE(strong.out.find("资料/"), std::string::npos) << "the file being read: " << strong.out;
}

// --generate-password alone prints one; with a folder it packs with a new one and prints it
// once, and that password opens the copy.
TEST_F(FolderEncrypt, GeneratesAPasswordAndShowsItOnce) {
  const RunResult alone = RunShell(kTool + " --generate-password");
  ASSERT_EQ(alone.exitCode, 0) << alone.err;
  // 17 characters plus a newline.
  EXPECT_EQ(alone.out.size(), 18u) << alone.out;
  const RunResult packed = Pack("--generate-password");
  ASSERT_EQ(packed.exitCode, 0) << packed.err;
  const size_t at = packed.out.find("password: ");
  ASSERT_NE(at, std::string::npos) << packed.out;
  // Reads the 17 characters that follow "password: ", which is 10 characters long.
  const std::string password = packed.out.substr(at + 10, 17);
  // Two calls must not produce the same password.
  EXPECT_NE(password, alone.out.substr(0, 17));
  EXPECT_EQ(packed.err.find("weak"), std::string::npos) << packed.err;
  if (!Have("7zz")) GTEST_SKIP() << "7zz missing";
  const fs::path zip = dir_.Path() / "cut.zip";
  WriteFile(zip, ArchiveOf(packed_));
  EXPECT_EQ(RunShell("7zz t '-p" + password + "' " + Quote(zip)).exitCode, 0);
  // --force rules out the existing output as the reason for refusal, leaving only the two password
  // sources.
  EXPECT_NE(Pack("--generate-password -p x --force").exitCode, 0) << "one source of password";
}

// Links travel as links, in the clear like names, and are never followed; a fifo has no
// content to carry and is left out with a warning.
TEST_F(FolderEncrypt, StoresLinksAsLinksAndLeavesSpecialFilesOut) {
  // A link to "/" would pull in the whole filesystem if it were followed.
  fs::create_directory_symlink("/", folder_ / "root-link");
  // A dangling relative link; only its target text can be stored.
  fs::create_symlink("../outside", folder_ / "out-link");
  // mkfifo returns 0 on success. The fifo must be left out of the archive, with a warning.
  ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  const RunResult run = Pack("-p pw --cipher aes256");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("fifo"), std::string::npos);
  EXPECT_EQ(run.err.find("root-link"), std::string::npos) << run.err;
  const std::string zip = ArchiveOf(packed_);
  std::map<std::string, TCentralEntry> byName;
  for (const auto& e : CentralDirectory(zip)) byName[e.Name] = e;
  EXPECT_EQ(byName.count("资料/fifo"), 0u);
  for (const auto& [name, target] : std::map<std::string, std::string>{
           {"资料/root-link", "/"}, {"资料/out-link", "../outside"}}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(byName.count(name), 1u);
    const TCentralEntry& e = byName[name];
    // 0120777 is S_IFLNK with mode 0777.
    EXPECT_EQ(e.External >> 16, 0120777u);
    EXPECT_EQ(e.Method, 0u);
    // Link entries are stored and unencrypted even with aes256, so the target below can be read
    // directly.
    EXPECT_EQ(e.Flags & 1, 0u);
    const size_t data = e.Offset + 30 + U16(zip, e.Offset + 26) + U16(zip, e.Offset + 28);
    // The stored data of a link entry is exactly its target text.
    EXPECT_EQ(zip.substr(data, e.Compressed), target);
  }
  for (const auto& [name, entry] : byName)
    EXPECT_NE(name.rfind("资料/root-link/", 0), 0u) << "a linked folder is not descended";
}

// Local and central header carry the modification time in UTC seconds beside the DOS time, for
// files, folders and links alike.
TEST_F(FolderEncrypt, EveryEntryCarriesItsUtcTime) {
  fs::create_symlink("readme.txt", folder_ / "link");
  const int64_t when = 1709642097;  // an odd second, which DOS times cannot hold
  // The folder is added by hand because recursive_directory_iterator leaves out its root.
  std::vector<fs::path> paths = {folder_};
  for (const auto& item : fs::recursive_directory_iterator(folder_)) paths.push_back(item.path());
  for (const fs::path& path : paths)
    ASSERT_EQ(SetModifiedTimeUtc(FromOsPath(path.string()), when, true), 0) << path;
  ASSERT_EQ(Pack("-p pw --cipher aes256").exitCode, 0);
  const std::string zip = ArchiveOf(packed_);
  const auto entries = CentralDirectory(zip);
  // Eight entries: the folder, six fixture paths and the link. This also shows the file link is
  // not followed.
  EXPECT_EQ(entries.size(), paths.size());
  for (const TCentralEntry& e : entries) {
    SCOPED_TRACE(e.Name);
    const std::string_view localExtra = std::string_view(zip).substr(
        e.Offset + 30 + U16(zip, e.Offset + 26), U16(zip, e.Offset + 28));
    // Both the central and the local extra blocks must carry the same UTC time.
    for (const std::string_view block : {std::string_view(e.Extra), localExtra}) {
      const auto field = extra_field::Find(block, extra_field::kExtendedTime);
      ASSERT_TRUE(field);
      const auto times = extra_field::DecodeExtendedTime(*field, e.DosTime);
      ASSERT_TRUE(times && times->Modified);
      EXPECT_EQ(*times->Modified, when);
    }
  }
}

// Past 65 535 entries the classic end record says "see ZIP64", and the ZIP64 end record and its
// locator carry the real count, which Python's zipfile reads.
TEST_F(FolderEncrypt, MoreEntriesThanTheClassicCountHoldsGetZip64EndRecords) {
  if (!Have("python3")) GTEST_SKIP() << "python3 missing";
  // 66 folders of 1000 empty files take the count past 65 535.
  for (int d = 0; d < 66; ++d) {
    const fs::path sub = folder_ / ("d" + std::to_string(d));
    fs::create_directory(sub);
    for (int f = 0; f < 1000; ++f) std::ofstream(sub / std::to_string(f)).close();
  }
  const RunResult run = Pack("-p pw --cipher zipcrypto");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string zip = ArchiveOf(packed_);
  const size_t end = zip.size() - 22;
  ASSERT_EQ(U32(zip, end), 0x06054b50u);
  // 0xFFFF in the classic count sends readers to the ZIP64 record.
  EXPECT_EQ(U16(zip, end + 10), 0xFFFFu);
  // The ZIP64 locator is 20 bytes long and sits directly before the classic end record.
  EXPECT_EQ(U32(zip, end - 20), 0x07064b50u) << "the ZIP64 locator before the end record";
  WriteFile(dir_.Path() / "cut.zip", zip);
  const RunResult count = RunShell(
      "python3 -c 'import sys, zipfile; print(len(zipfile.ZipFile(sys.argv[1]).infolist()))' " +
      Quote(dir_.Path() / "cut.zip"));
  EXPECT_EQ(count.out, "66073\n") << count.err;  // 66 000 files in 66 folders, 7 of the fixture
}

TEST_F(FolderEncrypt, ForceReplacesAnExistingOutput) {
  WriteFile(packed_, "old");
  ASSERT_EQ(Pack("-p pw --force").exitCode, 0);
  // The old three bytes are gone; the output starts with the program again.
  EXPECT_EQ(ReadFile(packed_).substr(0, kProgram.size()), kProgram);
}

TEST_F(FolderEncrypt, OutputMayCarryMoreDotsAfterTheFoldersName) {
  // The name starts with the folder's name and adds more dots after it, unlike the refused
  // @/other.run below.
  const fs::path output = dir_.Path() / "elsewhere" / "资料.2024.exe";
  fs::create_directories(output.parent_path());
  ASSERT_EQ(Pack("-p pw -o " + Quote(output)).exitCode, 0);
  EXPECT_TRUE(fs::is_regular_file(output));
  // With -o given, nothing is written beside the folder.
  EXPECT_FALSE(fs::exists(packed_));
}

struct TRefusal {
  const char* Name;
  std::string Arguments;  // after FOLDER and --program; "@" stands for the test's directory
  const char* Message;    // a piece of what stderr says
};

class FolderEncryptRefusal : public FolderEncrypt,
                             public ::testing::WithParamInterface<TRefusal> {};

TEST_P(FolderEncryptRefusal, ExitsWithTwoAndWritesNothing) {
  // A directory holding an existing 资料.run, which the OutputExists case points -o at. The checks
  // below show it survives every case.
  fs::create_directory(dir_.Path() / "taken");
  WriteFile(dir_.Path() / "taken" / "资料.run", "someone's file");
  std::string arguments = GetParam().Arguments;
  // Only the first "@" is replaced, and no argument uses more than one.
  if (const auto at = arguments.find('@'); at != std::string::npos) {
    arguments.replace(at, 1, dir_.Path().string());
  }
  const RunResult run = Pack(arguments);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find(GetParam().Message), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(packed_));
  EXPECT_EQ(ReadFile(dir_.Path() / "taken" / "资料.run"), "someone's file");
  EXPECT_FALSE(fs::exists(folder_ / "资料.run"));
  // No leftover name with ".part-" may remain in dir_.
  for (const auto& e : fs::directory_iterator(dir_.Path())) {
    EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderEncryptRefusal,
    ::testing::Values(TRefusal{"NoPassword", "", "no password"},
                      TRefusal{"EmptyPassword", "-p ''", "must not be empty"},
                      TRefusal{"PasswordWithBlanksAround", "-p ' pw'", "blank"},
                      TRefusal{"OutputExists", "-p pw -o @/taken/资料.run", "already exists"},
                      TRefusal{"OutputNotNamedAfterFolder", "-p pw -o @/other.run", "must be"},
                      TRefusal{"OutputInsideFolder", "-p pw -o @/资料/资料.run",
                               "inside the folder"},
                      TRefusal{"UnknownOption", "-p pw --fast", "unknown option"},
                      TRefusal{"TwoFolders", "-p pw other", "only one FOLDER"},
                      TRefusal{"UnknownCipher", "-p pw --cipher des", "unknown cipher"},
                      TRefusal{"NoThreads", "-p pw --threads 0", "from 1 to 256"},
                      TRefusal{"ThreadsNotANumber", "-p pw --threads two", "from 1 to 256"},
                      TRefusal{"TwoPasswordSources", "-p pw --password-file /dev/null", "not both"},
                      TRefusal{"EmptyPasswordFile", "--password-file /dev/null", "is empty"},
                      TRefusal{"MissingPasswordFile", "--password-file @/none", "cannot read"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Unreadable content is refused before any output exists. Permissions bind everybody but the
// superuser, so the packer runs as nobody here, from a copy nobody may execute.
TEST_F(FolderEncrypt, RefusesWhatItCannotReadBeforeWritingAnything) {
  if (::geteuid() != 0 || !Have("setpriv")) GTEST_SKIP() << "needs root and setpriv";
  struct TCase {
    const char* name;
    fs::path locked;
    const char* message;
  };
  fs::create_directory(folder_ / "锁");
  const TCase cases[] = {{"folder", folder_ / "锁", "cannot read the folder"},
                         {"file", folder_ / "readme.txt", "cannot read"}};
  // Opening dir_ to everyone lets the user with uid 65534 reach the folder, the program and the
  // copy.
  fs::permissions(dir_.Path(), fs::perms::all);
  // Mode 0644 lets the unprivileged user read readme.txt. The fixture's 0440 would otherwise make
  // the folder case fail on this file instead.
  fs::permissions(folder_ / "readme.txt", fs::perms(0644));
  fs::copy_file(kTool, dir_.Path() / "packer");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::perms before = fs::status(c.locked).permissions();
    // Drops all access for the single path under test.
    fs::permissions(c.locked, fs::perms::none);
    const RunResult run = RunShell("setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                   Quote(dir_.Path() / "packer") + " " + Quote(folder_) +
                                   " -p password1 --program " + Quote(program_));
    // Restored before the checks, so the next case sees only its own lock.
    fs::permissions(c.locked, before);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The error must name the path it could not read.
    EXPECT_NE(run.err.find(c.locked.string()), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(packed_));
    for (const auto& e : fs::directory_iterator(dir_.Path()))
      EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos);
  }
}

TEST_F(FolderEncrypt, RefusesAMissingFolderOrProgram) {
  RunResult run = RunShell(kTool + " " + Quote(dir_.Path() / "missing") + " -p pw --program " +
                           Quote(program_));
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("no such folder"), std::string::npos) << run.err;
  // The folder exists this time, so only the missing program can cause the refusal.
  run =
      RunShell(kTool + " " + Quote(folder_) + " -p pw --program " + Quote(dir_.Path() / "nothing"));
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("program was not found"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(packed_));
}

TEST_F(FolderEncrypt, RefusesANameTheReaderWouldSplit) {
  // A backslash inside a file name would be read as a separator when unpacking, so the whole pack
  // is refused.
  WriteFile(folder_ / "a\\b.txt", "a backslash is a separator to the reader");
  const RunResult run = Pack("-p pw");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("backslash"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(packed_)) << "a failed run leaves no output";
}

TEST_F(FolderEncrypt, RefusesAFolderNameTheProgramCannotRestore) {
  const fs::path dotted = dir_.Path() / "my.photos";
  fs::create_directory(dotted);
  const RunResult run =
      RunShell(kTool + " " + Quote(dotted) + " -p pw --program " + Quote(program_));
  EXPECT_EQ(run.exitCode, 2);
  // The message quotes ".", the character in my.photos that the program cannot restore.
  EXPECT_NE(run.err.find("\".\""), std::string::npos) << run.err;
}

}  // namespace
