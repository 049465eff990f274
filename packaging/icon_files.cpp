// icon_files OUTDIR NAME SIZE...
// Writes the installed icons from the program's 32 x 32 picture into an icon theme's layout:
// OUTDIR/SIZExSIZE/apps/NAME.png for each SIZE, and OUTDIR/scalable/apps/NAME.svg. Every size
// is the same pixels scaled by repetition, as the window scales its own picture; the SVG draws
// those pixels as squares, so all sizes show one picture.

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "packaging/folder_lock.xpm"
#include "packaging/xpm_picture.h"

namespace fs = std::filesystem;

namespace {

using xpm_picture::kTransparent;
using xpm_picture::ReadXpm;
using xpm_picture::TPicture;

void PutBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift & 0xFF);
}

void PutChunk(std::string& png, const char* type, const std::string& data) {
  PutBigEndian(png, static_cast<uint32_t>(data.size()));
  const std::string body = type + data;
  png += body;
  PutBigEndian(png, static_cast<uint32_t>(
                        crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// An 8-bit RGBA PNG of the picture scaled to size x size by nearest pixel.
std::string Png(const TPicture& picture, int size) {
  std::string rows;
  for (int y = 0; y < size; ++y) {
    rows += '\0';  // no filter
    for (int x = 0; x < size; ++x) {
      PutBigEndian(rows, picture.At(x * picture.Width / size, y * picture.Height / size));
    }
  }
  uLongf packedSize = compressBound(rows.size());
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(rows.data()), rows.size(),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("zlib could not compress the icon");
  }
  packed.resize(packedSize);
  std::string header;
  PutBigEndian(header, size);
  PutBigEndian(header, size);
  header +=
      std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", "");
  return png;
}

// One rectangle per run of equal pixels along a row.
std::string Svg(const TPicture& picture) {
  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << picture.Width << "\" height=\""
      << picture.Height << "\" viewBox=\"0 0 " << picture.Width << ' ' << picture.Height
      << "\" shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width;) {
      const uint32_t colour = picture.At(x, y);
      int end = x + 1;
      while (end < picture.Width && picture.At(end, y) == colour) ++end;
      if (colour != kTransparent) {
        char fill[8];
        std::snprintf(fill, sizeof fill, "#%06X", colour >> 8);
        svg << "  <rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x
            << "\" height=\"1\" fill=\"" << fill << "\"/>\n";
      }
      x = end;
    }
  }
  svg << "</svg>\n";
  return svg.str();
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: icon_files OUTDIR NAME SIZE...\n");
    return 2;
  }
  try {
    const fs::path root = argv[1];
    const std::string name = argv[2];
    const TPicture picture = ReadXpm(folder_lock_xpm);
    for (int i = 3; i < argc; ++i) {
      const std::string size = argv[i];
      Write(root / (size + "x" + size) / "apps" / (name + ".png"), Png(picture, std::stoi(size)));
    }
    Write(root / "scalable" / "apps" / (name + ".svg"), Svg(picture));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "icon_files: %s\n", e.what());
    return 1;
  }
}
