/*
 * Converts between UTF-8 text and paths through u8string, so no code page ever touches the bytes.
 */
#include "platform/path_text.h"

std::filesystem::path PathOf(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string TextOf(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
