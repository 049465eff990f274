/*
 * Builds the displayed form of an archive path in one pass: the held-backslash sequence becomes
 * one "\", any other "\" becomes "/", control bytes become caret pairs, and all other bytes are
 * copied as they are.
 */
#include "tools/zipread/shown_path.h"

#include "platform/held_backslash.h"

std::string ShownPath(std::string_view path) {
  std::string shown;
  shown.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    const auto byte = static_cast<unsigned char>(c);
    // Tested before the single backslash case, so a backslash that starts the held sequence is not
    // turned into "/".
    if (path.substr(i, kHeldBackslash.size()) == kHeldBackslash) {
      shown.push_back('\\');
      // Moves past the rest of the sequence; the loop's own ++i then steps over its last byte.
      i += kHeldBackslash.size() - 1;
    } else if (c == '\\') {
      shown.push_back('/');
    } else if (byte < 0x20 || byte == 0x7F) {
      shown.push_back('^');
      // Flipping bit 0x40 gives the caret letter: 0x07 becomes "G", so ^G, and 0x7F becomes "?",
      // so ^?.
      shown.push_back(static_cast<char>(byte ^ 0x40));
    } else {
      shown.push_back(c);
    }
  }
  return shown;
}
