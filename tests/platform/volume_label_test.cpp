// Volume labels: read from the file system itself (an image made by mke2fs stands in for a
// disk), and through a source a program installs in place of the block devices.

#include "platform/volume_label.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/file_paths.h"
#include "tests/test_support.h"

using namespace testing_support;

namespace {

// True when mke2fs is on PATH or in /sbin or /usr/sbin, which an ordinary user's PATH may leave
// out; tests needing it skip otherwise.
bool HaveMke2fs() {
  return std::system(
             "command -v mke2fs >/dev/null 2>&1 || test -x /sbin/mke2fs || "
             "test -x /usr/sbin/mke2fs") == 0;
}

// An ext2 file system of 1 MB in a plain file, labelled as told.
bool MakeImage(const std::string& path, const std::string& label) {
  // -F lets mke2fs write into a plain file, -q keeps it quiet, and the trailing 1024 is the block
  // count; /sbin and /usr/sbin are appended to PATH so it is found where HaveMke2fs looked.
  const std::string command = "PATH=\"$PATH:/sbin:/usr/sbin\" mke2fs -q -F -t ext2 -L '" + label +
                              "' '" + path + "' 1024 >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(FileSystemLabel, ReadsTheLabelOfAFileSystem) {
  if (!HaveMke2fs()) GTEST_SKIP() << "mke2fs is not installed";
  TempDir dir;
  const std::string image = dir / "disk.img";
  // The same image is remade for each label, covering digits, an underscore and a single
  // character.
  for (const char* label : {"BACKUP003", "SET_1000", "x"}) {
    ASSERT_TRUE(MakeImage(image, label));
    EXPECT_EQ(FileSystemLabel(image), label);
  }
}

// Zero-filled data, an empty file and a missing file all give an empty label rather than an error.
TEST(FileSystemLabel, NoFileSystemNoLabel) {
  TempDir dir;
  WriteFile(dir.Path() / "zeros", std::string(64 * 1024, '\0'));
  WriteFile(dir.Path() / "empty", "");
  EXPECT_EQ(FileSystemLabel(dir / "zeros"), "");
  EXPECT_EQ(FileSystemLabel(dir / "empty"), "");
  EXPECT_EQ(FileSystemLabel(dir / "missing"), "");
}

TEST(FileSystemLabel, UnlabelledFileSystemHasAnEmptyLabel) {
  if (!HaveMke2fs()) GTEST_SKIP() << "mke2fs is not installed";
  TempDir dir;
  const std::string image = dir / "disk.img";
  // The MakeImage command without -L, so the file system carries no label.
  ASSERT_EQ(std::system(("PATH=\"$PATH:/sbin:/usr/sbin\" mke2fs -q -F -t ext2 '" + image +
                         "' 1024 >/dev/null 2>&1")
                            .c_str()),
            0);
  EXPECT_EQ(FileSystemLabel(image), "");
}

class FixedLabel : public TVolumeLabelSource {
 public:
  std::string LabelOf(const std::string& fileName) override {
    asked = fileName;
    return "DISK 007";
  }
  std::string asked;
};

TEST(VolumeLabelSource, InstalledSourceAnswersUntilRemoved) {
  TempDir dir;
  WriteFile(dir.Path() / "a.zip", "x");
  const std::string name = FromOsPath(dir / "a.zip");
  // before is read while the default source is in place, so removing the fake must bring exactly
  // this answer back.
  const std::string before = VolumeLabel(name);
  FixedLabel fake;
  SetVolumeLabelSource(&fake);
  // VolumeLabelSource returns the installed object itself.
  EXPECT_EQ(&VolumeLabelSource(), &fake);
  EXPECT_EQ(VolumeLabel(name), "DISK 007");
  // The source receives the name exactly as it was passed to VolumeLabel.
  EXPECT_EQ(fake.asked, name);
  SetVolumeLabelSource(nullptr);
  EXPECT_NE(&VolumeLabelSource(), &fake);
  EXPECT_EQ(VolumeLabel(name), before);
}

}  // namespace
