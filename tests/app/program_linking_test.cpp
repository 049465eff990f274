// The built program as a user's machine loads it: only the C library and the desktop's X and
// font libraries may be needed at run time (FLTK, the C++ run-time and our own libraries are
// inside), and no glibc symbol may be newer than 2.35, so that it starts on any Linux desktop
// of the last years without installing anything.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/tools/tool_run.h"

namespace {

using testing_support::Output;

// The sanitizer build links the sanitizers' shared run-time and the shared C++ library on
// purpose; the program users get is the normal build.
#ifdef ZR_SANITIZED
#define SKIP_IN_SANITIZED_BUILD() GTEST_SKIP() << "sanitizer build: links its run-time shared"
#else
#define SKIP_IN_SANITIZED_BUILD()
#endif

TEST(BuiltProgram, NeedsOnlyTheCLibraryAndTheDesktopsXAndFontLibraries) {
  SKIP_IN_SANITIZED_BUILD();
  const std::set<std::string> allowed = {
      "libc.so.6",        "libm.so.6",          "ld-linux-x86-64.so.2", "libpthread.so.0",
      "libdl.so.2",       "librt.so.1",         "libX11.so.6",          "libXext.so.6",
      "libXft.so.2",      "libXrender.so.1",    "libXfixes.so.3",       "libXcursor.so.1",
      "libXinerama.so.1", "libfontconfig.so.1", "libfreetype.so.6",     "libblkid.so.1"};
  const std::string dynamic = Output("readelf -d '" ZR_FOLDER_DECRYPT "'");
  ASSERT_NE(dynamic.find("Dynamic section"), std::string::npos) << dynamic;
  const std::string marker = "(NEEDED)";
  const std::string opening = "Shared library: [";
  int count = 0;
  for (size_t at = dynamic.find(marker); at != std::string::npos;
       at = dynamic.find(marker, at + 1)) {
    const size_t start = dynamic.find(opening, at) + opening.size();
    const std::string library = dynamic.substr(start, dynamic.find(']', start) - start);
    ++count;
    EXPECT_EQ(allowed.count(library), 1u) << "needs " << library;
  }
  EXPECT_GT(count, 0) << "a dynamic program needs the C library at least";
}

TEST(BuiltProgram, NeedsNoGlibcSymbolNewerThan235) {
  SKIP_IN_SANITIZED_BUILD();
  const std::string symbols = Output("objdump -T '" ZR_FOLDER_DECRYPT "'");
  const std::string marker = "GLIBC_2.";
  int count = 0;
  for (size_t at = symbols.find(marker); at != std::string::npos;
       at = symbols.find(marker, at + 1)) {
    ++count;
    const size_t lineEnd = symbols.find('\n', at);
    const std::string line = symbols.substr(at, lineEnd - at);
    EXPECT_LE(std::stoi(line.substr(marker.size())), 35) << line;
  }
  EXPECT_GT(count, 0) << "objdump listed no glibc symbol at all:\n" << symbols;
}

}  // namespace
