/*
 * Checks three things: converting OEM code-page file names to UTF-8, choosing the code page from a
 * locale name, and an override that replaces that choice until cleared. Conversion works on a
 * whole name at once, so a double-byte character whose second byte equals the backslash stays one
 * character. Undefined bytes, a lead byte cut off at the end, and an unknown code page each yield
 * the same replacement sequence, leaving the surrounding bytes intact.
 */
#include "platform/oem_code_page.h"

#include <gtest/gtest.h>

namespace {

// One conversion: the input bytes in the given code page and the UTF-8 bytes expected. name only
// labels a failure.
struct Case {
  const char* name;
  std::string bytes;
  int codePage;
  std::string expected;
};

TEST(OemNames, ConvertWholeNamesToUtf8) {
  const Case cases[] = {
      {"ASCII unchanged", "dir\\File-1.TXT", 936, "dir\\File-1.TXT"},
      {"GBK", "\xD6\xD0\xCE\xC4.txt", 936, "\xE4\xB8\xAD\xE6\x96\x87.txt"},  // 中文
      // 乗 ends in 5C, the backslash byte, and must stay one character.
      {"GBK trail byte 5C", "\x81\x5C\\a", 936, "\xE4\xB9\x97\\a"},
      {"GBK euro", "\x80", 936, "\xE2\x82\xAC"},
      {"CP437", "caf\x82 \x80", 437, "caf\xC3\xA9 \xC3\x87"},          // café Ç
      {"CP866", "\x8F\xA0", 866, "\xD0\x9F\xD0\xB0"},                  // Па
      {"CP932", "\x93\xFA\x96\x7B", 932, "\xE6\x97\xA5\xE6\x9C\xAC"},  // 日本
      {"CP950", "\xA4\xA4", 950, "\xE4\xB8\xAD"},                      // 中
      {"CP949", "\xC7\xD1", 949, "\xED\x95\x9C"},                      // 한
      {"undefined byte",
       "a\xFF"
       "b",
       936,
       "a\xEF\xBF\xBD"
       "b"},
      {"lead byte cut off", "ab\x81", 936, "ab\xEF\xBF\xBD"},
      {"unknown code page", "x\xE9y", 12345, "x\xEF\xBF\xBDy"},
      {"empty", "", 936, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(OemToUtf8(c.bytes, c.codePage), c.expected) << c.name;
}

TEST(OemNames, CodePageFollowsTheLocale) {
  struct LocaleCase {
    const char* locale;
    int expected;
  };
  // Language and region decide: Chinese for mainland and Singapore gives 936, Taiwan and Hong Kong
  // 950. Russian, Ukrainian and Belarusian give 866. Anything unlisted, empty, C or POSIX falls
  // back to 437.
  const LocaleCase cases[] = {{"zh_CN.UTF-8", 936},  {"zh_CN.GB18030", 936},
                              {"zh_SG", 936},        {"zh_TW.UTF-8", 950},
                              {"zh_HK.UTF-8", 950},  {"ja_JP.UTF-8", 932},
                              {"ko_KR.EUC-KR", 949}, {"ru_RU.UTF-8", 866},
                              {"uk_UA", 866},        {"be_BY.UTF-8", 866},
                              {"en_US.UTF-8", 437},  {"C", 437},
                              {"POSIX", 437},        {"", 437},
                              {"de_DE", 437}};
  for (const LocaleCase& c : cases)
    EXPECT_EQ(OemCodePageForLocale(c.locale), c.expected) << c.locale;
}

// The override lasts across calls until 0 clears it. The test clears it so later tests see the
// locale-derived page again.
TEST(OemNames, SetCodePageOverridesTheLocaleUntilReset) {
  const int derived = OemCodePage();
  SetOemCodePage(866);
  EXPECT_EQ(OemCodePage(), 866);
  SetOemCodePage(0);
  EXPECT_EQ(OemCodePage(), derived);
}

}  // namespace
