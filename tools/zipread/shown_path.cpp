#include "tools/zipread/shown_path.h"

std::string ShownPath(std::string_view path) {
  std::string shown;
  shown.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      shown.push_back('/');
    } else if (byte < 0x20 || byte == 0x7F) {
      shown.push_back('^');
      shown.push_back(static_cast<char>(byte ^ 0x40));
    } else {
      shown.push_back(c);
    }
  }
  return shown;
}
