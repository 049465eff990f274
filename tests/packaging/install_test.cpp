// cmake --install into a scratch prefix, then the installed tree as a user meets it: the files
// it holds, the desktop entry, the icons, the manual pages, --version, and the installed packer
// copying the installed folder-decrypt.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/packaging/installed_tree.h"
#include "tests/packaging/key_file.h"
#include "tests/test_support.h"
#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;
using packaging_test::kDecryptInLibexec;
using testing_support::Quote;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::RunShell;
using testing_support::TempDir;
using testing_support::WriteFile;

class InstalledTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = std::make_unique<TempDir>();
    packaging_test::InstallInto(prefix_->Path());
  }
  static void TearDownTestSuite() { prefix_.reset(); }

  static std::unique_ptr<TempDir> prefix_;

 public:
  static fs::path Installed(const std::string& relative) { return prefix_->Path() / relative; }
};
std::unique_ptr<TempDir> InstalledTree::prefix_;

// The installed path of each program, the one --help and --version are asked of.
fs::path InstalledProgram(const std::string& program) {
  return program == "folder-decrypt" ? InstalledTree::Installed(kDecryptInLibexec)
                                     : InstalledTree::Installed("bin/" + program);
}

TEST_F(InstalledTree, HoldsExactlyTheExpectedFiles) {
  EXPECT_EQ(packaging_test::FilesUnder(prefix_->Path()), packaging_test::ExpectedFiles());
  for (const char* program : {"bin/folder-encrypt", "bin/zipread", kDecryptInLibexec.c_str()}) {
    EXPECT_NE(fs::status(Installed(program)).permissions() & fs::perms::others_exec,
              fs::perms::none)
        << program << " is executable by everyone";
  }
}

TEST_F(InstalledTree, DecryptProgramIsTheBuiltFileWithItsEmptyTrailer) {
  const std::string installed = ReadFile(Installed(kDecryptInLibexec));
  EXPECT_EQ(installed, ReadFile(ZR_FOLDER_DECRYPT));
  ASSERT_GT(installed.size(), 4u);
  EXPECT_EQ(installed.substr(installed.size() - 4), std::string(4, '\0'));
}

// The menu entry opens the packer with a chooser and never claims folders: a desktop with no
// default folder handler would otherwise open every folder with the packer.
TEST_F(InstalledTree, DesktopEntryValidatesAndClaimsNoFolders) {
  const fs::path entry = Installed("share/applications/folder-encrypt.desktop");
  const RunResult check = RunShell("desktop-file-validate " + Quote(entry));
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_EQ(check.out + check.err, "") << "no warnings or hints either";
  const std::string text = ReadFile(entry);
  for (const char* line : {"\nExec=folder-encrypt --gui %f\n", "\nIcon=folder-encrypt\n",
                           "\nName[zh_CN]=文件夹加密\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(text.find("MimeType"), std::string::npos) << text;
}

// Each file manager's right-click action, checked against its format's documented keys: each
// shows 加密此文件夹 for exactly one local folder and runs the packer's window on its path.
TEST_F(InstalledTree, FileManagerActionsOpenThePackerOnOneFolder) {
  using packaging_test::ParseKeyFile;
  using packaging_test::TKeyFile;
  const std::string label = "加密此文件夹";

  // Dolphin: a service menu. desktop-file-validate knows the desktop entry syntax but not
  // KDE's service type, which takes MimeType and Actions as applications do; those two are
  // the only complaints allowed.
  const fs::path dolphin = Installed("share/kio/servicemenus/folder-encrypt.desktop");
  const RunResult check = RunShell("desktop-file-validate " + Quote(dolphin) + " 2>&1");
  std::istringstream complaints(check.out);
  for (std::string line; std::getline(complaints, line);) {
    const bool serviceKey = line.find(
                                "but the type is \"Service\" while this key is only valid "
                                "for type \"Application\"") != std::string::npos &&
                            (line.find("key \"MimeType\"") != std::string::npos ||
                             line.find("key \"Actions\"") != std::string::npos);
    EXPECT_TRUE(serviceKey) << line;
  }
  const TKeyFile menu = ParseKeyFile(ReadFile(dolphin));
  EXPECT_EQ(menu.Errors, std::vector<std::string>());
  EXPECT_EQ(menu.Value("Desktop Entry", "Type"), "Service");
  EXPECT_EQ(menu.Value("Desktop Entry", "MimeType"), "inode/directory;");
  EXPECT_EQ(menu.Value("Desktop Entry", "X-KDE-RequiredNumberOfUrls"), "1");
  const std::string action = menu.Value("Desktop Entry", "Actions");
  ASSERT_FALSE(action.empty());
  const std::string group = "Desktop Action " + action.substr(0, action.find(';'));
  EXPECT_EQ(menu.Value(group, "Name"), label);
  EXPECT_EQ(menu.Value(group, "Exec"), "folder-encrypt --gui %f");
  EXPECT_EQ(menu.Value(group, "Icon"), "folder-encrypt");

  // Nemo: Name, Exec, Selection and Extensions or Mimetypes are mandatory; its %f is a
  // display name, so the path comes from %F of a one-file selection.
  const TKeyFile nemo =
      ParseKeyFile(ReadFile(Installed("share/nemo/actions/folder-encrypt.nemo_action")));
  EXPECT_EQ(nemo.Errors, std::vector<std::string>());
  EXPECT_EQ(nemo.Groups.size(), 1u);
  for (const char* key : {"Name", "Exec", "Selection", "Extensions"})
    EXPECT_TRUE(nemo.Has("Nemo Action", key)) << key;
  EXPECT_EQ(nemo.Value("Nemo Action", "Name"), label);
  EXPECT_EQ(nemo.Value("Nemo Action", "Exec"), "folder-encrypt --gui %F");
  EXPECT_EQ(nemo.Value("Nemo Action", "Selection"), "s");
  EXPECT_EQ(nemo.Value("Nemo Action", "Extensions"), "dir;");
  EXPECT_EQ(nemo.Value("Nemo Action", "Quote"), "double") << "paths with blanks stay one argument";
  for (const auto& [key, value] : nemo.Groups.at("Nemo Action")) {
    for (size_t at = value.find('%'); at != std::string::npos; at = value.find('%', at + 2))
      EXPECT_NE(std::string("UFPfpDeXN%").find(value[at + 1]), std::string::npos) << key;
  }

  // Caja (caja-actions): an action naming its profiles, each with its conditions and command.
  const TKeyFile caja =
      ParseKeyFile(ReadFile(Installed("share/file-manager/actions/folder-encrypt.desktop")));
  EXPECT_EQ(caja.Errors, std::vector<std::string>());
  EXPECT_EQ(caja.Value("Desktop Entry", "Type"), "Action");
  EXPECT_EQ(caja.Value("Desktop Entry", "Name"), label);
  const std::string profile = caja.Value("Desktop Entry", "Profiles");
  ASSERT_FALSE(profile.empty());
  const std::string profileGroup = "X-Action-Profile " + profile.substr(0, profile.find(';'));
  EXPECT_EQ(caja.Value(profileGroup, "Exec"), "folder-encrypt --gui %f");
  EXPECT_EQ(caja.Value(profileGroup, "MimeTypes"), "inode/directory;");
  EXPECT_EQ(caja.Value(profileGroup, "SelectionCount"), "=1");
}

uint32_t BigEndian(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 |
         static_cast<uint8_t>(b[at + 3]);
}

struct TImage {
  uint32_t Width = 0, Height = 0;
  std::vector<uint32_t> Rgba;
};

// A non-interlaced 8-bit RGBA PNG whose rows all use filter 0, as the build writes them; every
// chunk's CRC is checked on the way.
TImage DecodePng(const std::string& png) {
  TImage image;
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  std::string packed;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = BigEndian(png, at);
    const std::string body = png.substr(at + 4, 4 + length);
    EXPECT_EQ(BigEndian(png, at + 8 + length),
              crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()))
        << body.substr(0, 4);
    if (body.starts_with("IHDR")) {
      image.Width = BigEndian(body, 4);
      image.Height = BigEndian(body, 8);
      EXPECT_EQ(body.substr(12, 5), std::string("\x08\x06\x00\x00\x00", 5));
    } else if (body.starts_with("IDAT")) {
      packed += body.substr(4);
    }
    at += 12 + length;
  }
  const size_t stride = 1 + 4 * static_cast<size_t>(image.Width);
  std::string rows(stride * image.Height + 1, '\0');
  uLongf rowsSize = rows.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(rows.data()), &rowsSize,
                       reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
            Z_OK);
  EXPECT_EQ(rowsSize, stride * image.Height);
  for (uint32_t y = 0; y < image.Height && rowsSize == stride * image.Height; ++y) {
    EXPECT_EQ(rows[y * stride], '\0');
    for (uint32_t x = 0; x < image.Width; ++x)
      image.Rgba.push_back(BigEndian(rows, y * stride + 1 + 4 * x));
  }
  return image;
}

// Every size shows the one 32 x 32 picture: sampled at each picture pixel's centre, the large
// sizes give back the 32 x 32 icon, and the 16 x 16 one is every other pixel of it.
TEST_F(InstalledTree, IconsOfEverySizeShowTheSamePicture) {
  auto icon = [](int size) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    return DecodePng(
        ReadFile(Installed("share/icons/hicolor/" + name + "/apps/folder-encrypt.png")));
  };
  const TImage base = icon(32);
  ASSERT_EQ(base.Rgba.size(), 32u * 32u);
  int opaque = 0;
  for (const uint32_t pixel : base.Rgba) opaque += (pixel & 0xFF) == 0xFF;
  EXPECT_GT(opaque, 32 * 32 / 3) << "a picture, not an empty square";
  for (const int size : {16, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const TImage image = icon(size);
    ASSERT_EQ(image.Width, static_cast<uint32_t>(size));
    ASSERT_EQ(image.Height, static_cast<uint32_t>(size));
    const int step = size < 32 ? 2 : 1;
    for (int y = 0; y < 32; y += step) {
      for (int x = 0; x < 32; x += step) {
        const int sx = size < 32 ? x / 2 : (2 * x + 1) * size / 64;
        const int sy = size < 32 ? y / 2 : (2 * y + 1) * size / 64;
        ASSERT_EQ(image.Rgba[sy * size + sx], base.Rgba[y * 32 + x]) << x << "," << y;
      }
    }
  }
  const std::string svg =
      ReadFile(Installed("share/icons/hicolor/scalable/apps/folder-encrypt.svg"));
  EXPECT_NE(svg.find("viewBox=\"0 0 32 32\""), std::string::npos);
  EXPECT_NE(svg.find("fill=\"#FFFF00\""), std::string::npos) << "the yellow of the folder";
}

// Each option of a program's --help, as it is written in roff: "-" escaped as "\-".
std::vector<std::string> OptionsOf(const std::string& help) {
  std::vector<std::string> options;
  for (size_t at = 0; (at = help.find('-', at)) != std::string::npos;) {
    const bool starts =
        at == 0 || help[at - 1] == ' ' || help[at - 1] == '[' || help[at - 1] == '\n';
    size_t end = at;
    while (end < help.size() &&
           (help[end] == '-' || std::isalpha(static_cast<unsigned char>(help[end]))))
      ++end;
    if (starts && end > at + 1 && help[end - 1] != '-') {
      std::string roff;
      for (size_t i = at; i < end; ++i) roff += help[i] == '-' ? "\\-" : std::string(1, help[i]);
      options.push_back(roff);
    }
    at = end;
  }
  return options;
}

bool Mentions(const std::string& page, const std::string& option) {
  for (size_t at = 0; (at = page.find(option, at)) != std::string::npos; ++at) {
    const size_t end = at + option.size();
    const bool before = at == 0 || page[at - 1] != '-';
    const bool after = end == page.size() ||
                       !(page[end] == '-' || std::isalpha(static_cast<unsigned char>(page[end])));
    if (before && after) return true;
  }
  return false;
}

TEST_F(InstalledTree, ManualPagesFormatCleanlyAndDescribeEveryOption) {
  for (const char* program : {"folder-encrypt", "zipread", "folder-decrypt"}) {
    SCOPED_TRACE(program);
    const fs::path page = Installed("share/man/man1/" + std::string(program) + ".1.gz");
    const RunResult shown =
        RunShell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l " + Quote(page.string()));
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.err, "") << "roff warnings";
    EXPECT_NE(shown.out.find(program), std::string::npos);
    const RunResult source = RunShell("gzip -dc " + Quote(page.string()));
    const RunResult help = RunShell(Quote(InstalledProgram(program).string()) + " --help");
    ASSERT_EQ(help.exitCode, 0);
    const std::vector<std::string> options = OptionsOf(help.out);
    for (const char* surely : {"\\-\\-help", "\\-\\-version"}) {
      EXPECT_NE(std::find(options.begin(), options.end(), surely), options.end()) << help.out;
    }
    for (const std::string& option : options) {
      EXPECT_TRUE(Mentions(source.out, option)) << option << " is not in the manual page";
    }
  }
}

TEST_F(InstalledTree, VersionIsTheBuildsVersion) {
  for (const std::string program : {"folder-encrypt", "zipread", "folder-decrypt"}) {
    const RunResult run = RunShell(Quote(InstalledProgram(program).string()) + " --version");
    EXPECT_EQ(run.exitCode, 0) << program;
    EXPECT_EQ(run.out, program + " " ZR_VERSION "\n");
  }
}

// Which folder-decrypt the installed packer copies: the one beside it comes first, then the
// installed one, then the one of the build. Stand-ins make each choice visible.
TEST(InstalledPacker, CopiesTheProgramBesideItElseTheInstalledOneElseTheBuilt) {
  const std::string libexecStandIn = std::string(
                                         "\x7f"
                                         "ELF libexec",
                                         12) +
                                     std::string(4, '\0');
  const std::string besideStandIn = std::string(
                                        "\x7f"
                                        "ELF beside",
                                        11) +
                                    std::string(4, '\0');
  struct TCase {
    const char* name;
    bool installed, beside;
    std::string expected;
  };
  const TCase cases[] = {
      {"installed only", true, false, libexecStandIn},
      {"beside and installed", true, true, besideStandIn},
      {"neither", false, false, ReadFile(ZR_FOLDER_DECRYPT)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir prefix;
    packaging_test::InstallInto(prefix.Path());
    const fs::path installed = prefix.Path() / kDecryptInLibexec;
    if (c.installed) {
      WriteFile(installed, libexecStandIn);
    } else {
      fs::remove(installed);
    }
    if (c.beside) WriteFile(prefix.Path() / "bin/folder-decrypt", besideStandIn);
    const TempDir work;
    fs::create_directories(work.Path() / "Tiny");
    WriteFile(work.Path() / "Tiny" / "note.txt", "hello\n");
    const RunResult run = RunShell(Quote((prefix.Path() / "bin/folder-encrypt").string()) + " " +
                                   Quote(work / "Tiny") + " -p pw");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string packed = ReadFile(work.Path() / "Tiny.run");
    EXPECT_EQ(packed.substr(0, c.expected.size()), c.expected);
    EXPECT_EQ(packed.substr(c.expected.size(), 4), "PK\x03\x04") << "the archive follows it";
  }
}

}  // namespace
