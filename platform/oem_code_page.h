#pragma once
// The OEM code page in which old archives store their entry names, and the conversion of such
// names to UTF-8, the code page of names in this build.

#include <string>
#include <string_view>

// The OEM code page in force: the one set last, or else the system's.
int OemCodePage();
// The system's: on Windows its own OEM code page; on Linux the one the locale implies
// (LC_ALL, LC_CTYPE, LANG).
int SystemOemCodePage();
void SetOemCodePage(int codePage);
// The code page a locale name ("zh_CN.UTF-8", "ja_JP", "C") implies: zh_CN 936, zh_TW and
// zh_HK 950, ja 932, ko 949, ru/uk/be 866, anything else 437.
int OemCodePageForLocale(std::string_view locale);

// Converts a whole name from the code page to UTF-8. Never fails: a byte sequence the code
// page does not define becomes U+FFFD. Pure ASCII comes back unchanged.
std::string OemToUtf8(std::string_view bytes, int codePage);
