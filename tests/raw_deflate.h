#pragma once
// Raw deflate streams (no zlib header), as ZIP stores them, made by zlib: an independent producer
// for tests and benchmarks. Only they link zlib; the reader never does.

#include <zlib.h>

#include <stdexcept>
#include <string>

namespace testing_support {

inline std::string RawDeflate(const std::string& data, int level = 6,
                              int strategy = Z_DEFAULT_STRATEGY, int memLevel = 8) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, memLevel, strategy) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

}  // namespace testing_support
