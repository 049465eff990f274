/*
 * Checks that IsRemovableMedium answers false for fixed system folders, an ordinary temporary
 * file, a /proc pseudo-file and a missing path, all written in backslash form.
 */
#include "platform/removable_medium.h"

#include <gtest/gtest.h>

#include "platform/file_paths.h"
#include "tests/test_support.h"

namespace {

TEST(RemovableMedium, FixedAndMissingPathsAreNotRemovable) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.Path() / "f", "x");
  EXPECT_FALSE(IsRemovableMedium("\\tmp"));
  EXPECT_FALSE(IsRemovableMedium(FromOsPath(dir / "f")));
  EXPECT_FALSE(IsRemovableMedium("\\proc\\self\\status"));
  EXPECT_FALSE(IsRemovableMedium(FromOsPath(dir / "missing")));
}

}  // namespace
