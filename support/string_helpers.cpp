/*
 * Rewrites slashes as backslashes in place, and cuts a count of characters from either end of a
 * string.
 */
#include "support/string_helpers.h"

#include <algorithm>

char* SlashToBackslash(char* buffer) {
  for (char* c = buffer; c && *c; ++c)
    if (*c == '/') *c = '\\';
  return buffer;
}

void SlashToBackslash(std::string& text) { std::replace(text.begin(), text.end(), '/', '\\'); }

std::string RightStr(std::string_view text, int32_t count) {
  if (count <= 0) return {};
  // Clamping n keeps size - n from wrapping: "abc" with count 5 gives n = 3, the whole string.
  const size_t n = std::min(text.size(), static_cast<size_t>(count));
  return std::string(text.substr(text.size() - n));
}

std::string LeftStr(std::string_view text, int32_t count) {
  if (count <= 0) return {};
  return std::string(text.substr(0, static_cast<size_t>(count)));
}
