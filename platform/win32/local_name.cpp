#include "platform/local_name.h"

#include <array>

namespace {

bool Forbidden(unsigned char c) {
  return c < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' ||
         c == '|' || c == '?' || c == '*';
}

std::string Upper(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

// The part before the first "." with trailing blanks dropped, as the system reads a device
// name out of a path ("con .txt" is the console too).
bool IsDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string upper = Upper(stem);
  static const std::array<const char*, 6> kPlain = {"CON", "PRN", "AUX", "NUL", "CONIN$",
                                                    "CONOUT$"};
  for (const char* device : kPlain)
    if (upper == device) return true;
  // COM0-9 and LPT0-9, and the superscript digits ¹ ² ³ the system takes as well.
  for (const char* prefix : {"COM", "LPT"}) {
    if (upper.rfind(prefix, 0) != 0) continue;
    const std::string_view digit = std::string_view(upper).substr(3);
    if (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') return true;
    if (digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3") return true;
  }
  return false;
}

}  // namespace

std::string LocalName(std::string_view part) {
  std::string name;
  for (const char c : part) name += Forbidden(static_cast<unsigned char>(c)) ? '_' : c;
  for (size_t i = name.size(); i > 0 && (name[i - 1] == '.' || name[i - 1] == ' '); --i)
    name[i - 1] = '_';
  if (IsDeviceName(name)) name.insert(name.begin(), '_');
  return name;
}

bool NamesHoldBackslashAndColon() { return false; }
