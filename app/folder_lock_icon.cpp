#include "app/folder_lock_icon.h"

#include <array>
#include <functional>

namespace {

constexpr int kSide = 32;
constexpr int kClear = -1;

// The sixteen colours the picture may use, as 0xRRGGBB.
constexpr std::array<uint32_t, 16> kVga = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
enum : int {
  kBlack = 0,
  kMaroon = 1,
  kOlive = 3,
  kSilver = 7,
  kRed = 9,
  kYellow = 11,
  kWhite = 15
};

using TGrid = std::array<std::array<int, kSide>, kSide>;
using TShape = std::function<bool(int x, int y)>;

// Paints every pixel of the shape: those with a neighbour outside it in the outline
// colour, the others in the fill colour.
void Paint(TGrid& grid, const TShape& inside, int fill, int outline) {
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      if (!inside(x, y)) continue;
      const bool edge =
          !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
      grid[y][x] = edge ? outline : fill;
    }
  }
}

TShape Box(int left, int top, int right, int bottom) {
  return [=](int x, int y) { return x >= left && x <= right && y >= top && y <= bottom; };
}

// Inside the ellipse of the given centre and radii (pixel centres).
bool InEllipse(int x, int y, double cx, double cy, double rx, double ry) {
  const double dx = (x + 0.5 - cx) / rx;
  const double dy = (y + 0.5 - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

void DrawFolder(TGrid& grid) {
  // The back and its tab, in shadow; the tab's right end slopes down to the body.
  Paint(
      grid,
      [](int x, int y) {
        return Box(1, 9, 26, 26)(x, y) || (y >= 6 && y < 9 && x >= 1 && x <= 10 + (y - 6));
      },
      kOlive, kBlack);
  Paint(grid, Box(1, 12, 26, 26), kYellow, kBlack);  // the front flap
  Paint(grid, Box(2, 13, 25, 13), kWhite, kWhite);   // light on its upper edge
}

void DrawPadlock(TGrid& grid) {
  // The shackle: the upper half of a ring above the body.
  Paint(
      grid,
      [](int x, int y) {
        return y <= 18 && InEllipse(x, y, 22, 18.5, 6.5, 7.5) &&
               !InEllipse(x, y, 22, 18.5, 3.5, 4.5);
      },
      kSilver, kBlack);
  Paint(grid, Box(14, 18, 29, 29), kMaroon, kBlack);  // the body
  Paint(grid, Box(15, 19, 28, 19), kRed, kRed);       // light on its upper edge
  Paint(
      grid, [](int x, int y) { return InEllipse(x, y, 22, 23, 2, 2) || Box(21, 24, 22, 26)(x, y); },
      kBlack, kBlack);  // the keyhole
}

}  // namespace

TRgbaImage FolderLockImage(int size) {
  TGrid grid;
  for (auto& row : grid) row.fill(kClear);
  DrawFolder(grid);
  DrawPadlock(grid);
  TRgbaImage image;
  image.Size = size;
  image.Rgba.reserve(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Smaller sizes take the nearest pixel of the 32 x 32 drawing.
      const int index = grid[y * kSide / size][x * kSide / size];
      const uint32_t rgb = index == kClear ? 0 : kVga[index];
      image.Rgba.push_back(static_cast<uint8_t>(rgb >> 16));
      image.Rgba.push_back(static_cast<uint8_t>(rgb >> 8));
      image.Rgba.push_back(static_cast<uint8_t>(rgb));
      image.Rgba.push_back(index == kClear ? 0 : 255);
    }
  }
  return image;
}
