// folder-encrypt --integrate and --integrate remove in a home of the test's own: the Nautilus
// script and the Thunar action that run the packer's window on one folder, the user's own
// actions kept byte for byte, Thunar's system actions carried over where the user had none,
// and after the removal the home exactly as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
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
using testing_support::WriteFile;

const std::string kTool = ToolPath("folder-encrypt");
// The same label names the Nautilus script file and appears as the Thunar action's <name>, so the
// tests look for it in both places.
const std::string kLabel = "加密此文件夹";

// Every file and folder under root with its content ("/" for a folder) and its mode.
std::map<std::string, std::string> Tree(const fs::path& root) {
  // Keys are paths relative to root, and root itself is left out. Each value is the file's bytes,
  // or "/" for a directory, followed by its permission bits. Comparing two of these maps catches
  // any changed byte, changed mode, added entry or removed entry, including an empty directory
  // left behind.
  std::map<std::string, std::string> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    // The permission bits are written as a decimal integer, so only equality of modes matters
    // here, not how they read.
    const std::string mode = std::to_string(static_cast<int>(item.status().permissions()));
    tree[item.path().lexically_relative(root).string()] =
        (item.is_directory() ? std::string("/") : ReadFile(item.path())) + " " + mode;
  }
  return tree;
}

// A hand-written uca.xml with two actions, an XML comment and an escaped ampersand. The final
// "</actions>\n" is 11 bytes, which one test strips to check that the user's part stays as a
// byte-exact prefix.
const char* const kUserActions =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<actions>\n"
    "<action>\n\t<icon>utilities-terminal</icon>\n\t<name>Open Terminal Here</name>\n"
    "\t<unique-id>1-1</unique-id>\n\t<command>exo-open --working-directory %f</command>\n"
    "\t<patterns>*</patterns>\n\t<directories/>\n</action>\n"
    "<!-- a comment of the user's -->\n"
    "<action>\n\t<name>Count &amp; list</name>\n\t<unique-id>2-2</unique-id>\n"
    "\t<command>ls %F</command>\n\t<patterns>*.txt</patterns>\n\t<text-files/>\n</action>\n"
    "</actions>\n";

// Each test gets a fresh TempDir holding a home directory and a separate system configuration
// directory, so the tool never touches the real user's files.
class DesktopIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp creates the places the tool writes into. The fresh-home tests delete them again, to
    // check that the tool creates them and removes them afterwards.
    fs::create_directories(home_ / ".config/Thunar");
    fs::create_directories(home_ / ".local/share/nautilus/scripts");
    fs::create_directories(system_ / "Thunar");
  }
  RunResult Run(const std::string& arguments) const {
    // Unsetting XDG_DATA_HOME and XDG_CONFIG_HOME makes the tool fall back to paths under HOME.
    // XDG_CONFIG_DIRS points the system's Thunar actions at system_.
    return RunShell("env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME=" + Quote(home_) +
                    " XDG_CONFIG_DIRS=" + Quote(system_) + " " + kTool + " " + arguments);
  }
  fs::path Script() const { return home_ / ".local/share/nautilus/scripts" / kLabel; }
  fs::path Actions() const { return home_ / ".config/Thunar/uca.xml"; }
  // uca.xml is well-formed XML and holds our action once.
  void ExpectOurActionOnce() const {
    // Read before the checks so that every failure message can print the whole file.
    const std::string actions = ReadFile(Actions());
    // minidom.parse raises on malformed XML, which makes python3 exit nonzero.
    const RunResult parse = RunShell(
        "python3 -c 'import sys, xml.dom.minidom as m; "
        "m.parse(sys.argv[1])' " +
        Quote(Actions()));
    EXPECT_EQ(parse.exitCode, 0) << parse.err << actions;
    const size_t at = actions.find("<unique-id>folder-encrypt-gui</unique-id>");
    ASSERT_NE(at, std::string::npos) << actions;
    // The search starts at at + 20, which is past the start of the first "folder-encrypt-gui" (it
    // begins at at + 11, after "<unique-id>"). Any hit must therefore be a second copy somewhere
    // else.
    EXPECT_EQ(actions.find("folder-encrypt-gui", at + 20), std::string::npos) << "once";
    EXPECT_NE(actions.find("<name>" + kLabel + "</name>"), std::string::npos);
    // The command quotes the tool's canonical path, and %f hands the selected folder to --gui.
    EXPECT_NE(actions.find("'" + fs::canonical(kTool).string() + "' --gui %f"), std::string::npos);
    // <directories/> is the condition that shows the action on folders.
    EXPECT_NE(actions.find("<directories/>"), std::string::npos);
  }

  TempDir dir_;
  // dir_ is declared before home_ and system_ because members are initialized in declaration
  // order, and both paths are built from dir_.Path().
  fs::path home_ = dir_.Path() / "home";
  fs::path system_ = dir_.Path() / "etc-xdg";
};

TEST_F(DesktopIntegration, AFreshHomeGetsBothActionsAndIsEmptyAgainAfterRemove) {
  // Removing .config and .local makes the tool create every directory it needs. The empty Tree at
  // the end then proves it removed them too.
  fs::remove_all(home_ / ".config");
  fs::remove_all(home_ / ".local");
  const RunResult install = Run("--integrate");
  ASSERT_EQ(install.exitCode, 0) << install.err;
  EXPECT_NE(install.out.find("Nautilus"), std::string::npos) << install.out;
  EXPECT_NE(install.out.find("Thunar"), std::string::npos) << install.out;
  const fs::perms exec = fs::perms::owner_exec;
  // Nautilus only runs scripts that carry the execute bit.
  EXPECT_NE(fs::status(Script()).permissions() & exec, fs::perms::none) << "Nautilus runs it";
  ExpectOurActionOnce();
  EXPECT_EQ(Run("--integrate").exitCode, 0);
  ExpectOurActionOnce();  // a second run changes nothing

  // The script opens the window on the folder Nautilus names, relative to where it runs.
  const fs::path folder = dir_.Path() / "我的 文件";
  fs::create_directories(folder);
  // The script runs from dir_ with a relative name that contains a space. DISPLAY is empty and
  // stdin is /dev/null, so the window cannot open.
  const RunResult started = RunShell("cd " + Quote(dir_.Path()) + " && DISPLAY= sh " +
                                     Quote(Script()) + " '我的 文件' </dev/null");
  // Exit 2 with "no display" shows that the script reached the tool's --gui path with the folder
  // it was given.
  EXPECT_EQ(started.exitCode, 2) << "the window, which has no display here";
  EXPECT_NE(started.err.find("no display"), std::string::npos) << started.err;

  const RunResult remove = Run("--integrate remove");
  ASSERT_EQ(remove.exitCode, 0) << remove.err;
  EXPECT_EQ(Tree(home_), (std::map<std::string, std::string>())) << "nothing left behind";
}

TEST_F(DesktopIntegration, TheUsersOwnActionsAndScriptsStayByteForByte) {
  WriteFile(Actions(), kUserActions);
  // Mode 0600 differs from what a plain write would give, so the mode check below means something.
  fs::permissions(Actions(), fs::perms::owner_read | fs::perms::owner_write);
  WriteFile(home_ / ".local/share/nautilus/scripts/mine", "#!/bin/sh\necho mine\n");
  // Taken before installing; both removals below must restore exactly this.
  const auto before = Tree(home_);
  ASSERT_EQ(Run("--integrate").exitCode, 0);
  ExpectOurActionOnce();
  const std::string actions = ReadFile(Actions());
  EXPECT_TRUE(actions.starts_with(
      std::string(kUserActions).substr(0, std::string(kUserActions).size() - 11)))
      << "the user's actions stay in place, ours comes last:\n"
      << actions;
  EXPECT_TRUE(actions.ends_with("</action>\n</actions>\n")) << actions;
  // Masking with perms::all compares only the permission bits.
  EXPECT_EQ(fs::status(Actions()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write)
      << "the file keeps its mode";
  ASSERT_EQ(Run("--integrate remove").exitCode, 0);
  EXPECT_EQ(Tree(home_), before);
  // A second removal finds none of the tool's entries and must still succeed without changing
  // anything.
  ASSERT_EQ(Run("--integrate remove").exitCode, 0) << "removing twice is no fault";
  EXPECT_EQ(Tree(home_), before);
}

// Without a uca.xml of their own a user sees the system's actions; the one written keeps
// them, and goes again on removal.
TEST_F(DesktopIntegration, TheSystemsActionsAreCarriedOverWhereTheUserHadNone) {
  fs::remove_all(home_ / ".config");
  fs::remove_all(home_ / ".local");
  // The system copy of the user-style actions goes in place of the user's own uca.xml.
  WriteFile(system_ / "Thunar/uca.xml", kUserActions);
  ASSERT_EQ(Run("--integrate").exitCode, 0);
  ExpectOurActionOnce();
  // The user's new uca.xml must carry the system's actions as well as ours.
  EXPECT_NE(ReadFile(Actions()).find("Open Terminal Here"), std::string::npos);
  ASSERT_EQ(Run("--integrate remove").exitCode, 0);
  // The written uca.xml held only system actions plus ours, so removal deletes it and the
  // directories it needed.
  EXPECT_EQ(Tree(home_), (std::map<std::string, std::string>()));
}

TEST_F(DesktopIntegration, NeitherAForeignScriptNorABrokenFileIsOverwritten) {
  // A file already sits at the script's path but was not written by the tool.
  WriteFile(Script(), "#!/bin/sh\necho the user's own\n");
  WriteFile(Actions(), "<actions>\n<action>\n");  // cut short
  const auto before = Tree(home_);
  const RunResult install = Run("--integrate");
  // Both the foreign script and the broken XML make the install fail with exit 2, and the Tree
  // check below shows that neither was touched.
  EXPECT_EQ(install.exitCode, 2);
  EXPECT_NE(install.out.find("left alone"), std::string::npos) << install.out;
  EXPECT_NE(install.err.find("</actions>"), std::string::npos) << install.err;
  EXPECT_EQ(Tree(home_), before);
  // Removal also leaves the files alone, since neither one is the tool's.
  EXPECT_EQ(Run("--integrate remove").exitCode, 0);
  EXPECT_EQ(Tree(home_), before);
  EXPECT_EQ(Run("--integrate sideways").exitCode, 2) << "only remove follows --integrate";
}

}  // namespace
