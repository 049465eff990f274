// A thread that converted DOS names gives its code-page converters back when it ends. The
// catalogue fuzzer found them left open (LeakSanitizer), so a sanitizer build checks for leaks
// right after such a thread; every build checks the conversion itself.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/oem_code_page.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZR_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZR_LEAK_CHECK 1
#endif
#endif

#ifdef ZR_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

TEST(OemConverterRelease, ThreadThatConvertedNamesLeavesNothingOpen) {
  std::string converted[3];
  std::thread worker([&] {
    converted[0] = OemToUtf8("caf\x82", 437);
    converted[1] = OemToUtf8("\xD6\xD0", 936);
    converted[2] = OemToUtf8("\x8F\xA0", 866);
  });
  worker.join();
  EXPECT_EQ(converted[0], "caf\xC3\xA9");
  EXPECT_EQ(converted[1], "\xE4\xB8\xAD");
  EXPECT_EQ(converted[2], "\xD0\x9F\xD0\xB0");
#ifdef ZR_LEAK_CHECK
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "converters were left open";
#endif
}

}  // namespace
