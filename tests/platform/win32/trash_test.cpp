// The Recycle Bin through the shell, run under wine: a folder of Chinese names goes into it
// whole, or, where the drive has none, is left as it was for the caller to ask about; it is
// never deleted for good here.

#include "platform/trash.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_services.h"
#include "tests/platform/win32/scratch_folder.h"

namespace {

using win32_testing::Read;
using win32_testing::ScratchFolder;
using win32_testing::Write;

TEST(Win32Trash, AFolderGoesWholeOrStaysAsItWas) {
  ScratchFolder scratch;
  const std::string folder = scratch / "资料";
  ASSERT_TRUE(ForceDirectories(folder + "\\照片"));
  Write(folder + "\\照片\\目录.txt", "相册");
  const TTrashOutcome outcome = MoveToTrash(folder);
  ASSERT_NE(outcome, TTrashOutcome::Failed);
  if (outcome == TTrashOutcome::Trashed) {
    EXPECT_FALSE(DirectoryExists(folder));
  } else {
    EXPECT_EQ(Read(folder + "\\照片\\目录.txt"), "相册");
  }
}

TEST(Win32Trash, WhatIsNotThereFails) {
  ScratchFolder scratch;
  EXPECT_EQ(MoveToTrash(scratch / "没有"), TTrashOutcome::Failed);
}

}  // namespace
