// zipread extract over a hundred damaged copies of real archives (fuzz/make_damaged: bit flips
// and truncations), checked by fuzz/check_damaged: exit codes 0, 1 or 2 only, no sanitizer
// report, no hang, nothing written outside the destination. In `./test asan` the zipread under
// test carries AddressSanitizer and UBSan, so a memory fault anywhere on those paths fails here.

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"
#include "tests/tools/tool_run.h"

namespace {

using testing_support::Quote;
using testing_support::RunShell;
using testing_support::ToolPath;

TEST(DamagedArchives, ZipreadExtractHandlesAHundred) {
  const std::string script = std::string(ZR_TEST_DATA_DIR) + "/../../fuzz/check_damaged";
  const auto result =
      RunShell("ZR_ZIPREAD=" + Quote(ToolPath("zipread")) + " " + Quote(script) + " 100");
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("damaged archives: 100, runs: 200,"), std::string::npos) << result.out;
}

}  // namespace
