#pragma once
// The pixels of a small XPM picture, read without any toolkit: the installed icons and both
// windows' pictures are made from the one XPM through here.

#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace xpm_picture {

inline constexpr uint32_t kTransparent = 0;

// RGBA pixels, red in the high byte; alpha 0 is see-through.
struct TPicture {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int x, int y) const { return Pixels[y * Width + x]; }
};

// An XPM with one character per pixel and colours given as "c #RRGGBB" or "c None".
inline TPicture ReadXpm(const char* const* xpm) {
  TPicture picture;
  int colours = 0, perPixel = 0;
  if (std::sscanf(xpm[0], "%d %d %d %d", &picture.Width, &picture.Height, &colours, &perPixel) !=
          4 ||
      perPixel != 1) {
    throw std::runtime_error("the picture is not a one-character-per-pixel XPM");
  }
  std::map<char, uint32_t> palette;
  for (int i = 1; i <= colours; ++i) {
    const std::string line = xpm[i];
    const std::string value = line.substr(line.find(" c ") + 3);
    palette[line[0]] =
        value == "None" ? kTransparent : (std::stoul(value.substr(1), nullptr, 16) << 8 | 0xFF);
  }
  for (int y = 0; y < picture.Height; ++y) {
    const std::string row = xpm[1 + colours + y];
    for (int x = 0; x < picture.Width; ++x) picture.Pixels.push_back(palette.at(row.at(x)));
  }
  return picture;
}

}  // namespace xpm_picture
