/*
 * A code page set by SetOemCodePage wins over the system's; a locale maps to one by its prefix.
 */
#include "platform/oem_code_page.h"

namespace {

int chosenCodePage = 0;  // 0: not set, the system's

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

int OemCodePageForLocale(std::string_view locale) {
  // zh_TW and zh_HK are tested before plain "zh", which would match them too; any locale matching
  // no prefix gets 437.
  if (StartsWith(locale, "zh_TW") || StartsWith(locale, "zh_HK")) return 950;
  if (StartsWith(locale, "zh")) return 936;
  if (StartsWith(locale, "ja")) return 932;
  if (StartsWith(locale, "ko")) return 949;
  if (StartsWith(locale, "ru") || StartsWith(locale, "uk") || StartsWith(locale, "be")) return 866;
  return 437;
}

int OemCodePage() { return chosenCodePage != 0 ? chosenCodePage : SystemOemCodePage(); }

void SetOemCodePage(int codePage) { chosenCodePage = codePage; }
