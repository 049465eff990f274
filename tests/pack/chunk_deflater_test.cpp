// Pieces deflated apart join into one raw deflate stream that zlib inflates to the input, for
// inputs ending anywhere around a piece's bound; the bytes depend on the piece and its
// dictionary alone (not on what the compressor did before), and joining costs next to nothing
// against one stream over the whole input.

#include "pack/chunk_deflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using chunk_deflate::kDictionarySize;
using chunk_deflate::kPieceSize;

std::vector<uint8_t> Text(size_t size, unsigned seed) {
  static const char* const kWords[] = {"folder ", "archive ", "piece ",  "合同 ",
                                       "data\n",  "zip ",     "window ", "0123 "};
  std::mt19937 engine(seed);
  std::vector<uint8_t> text;
  while (text.size() < size) {
    const std::string word = kWords[engine() % 8];
    text.insert(text.end(), word.begin(), word.end());
    if (engine() % 50 == 0) text.push_back(static_cast<uint8_t>(engine()));
  }
  text.resize(size);
  return text;
}

// As the packer pieces a file: kPieceSize at a time, the input before each as its dictionary.
std::vector<uint8_t> Pieced(TChunkDeflater& deflater, const std::vector<uint8_t>& input) {
  std::vector<uint8_t> joined;
  std::vector<uint8_t> piece;
  size_t at = 0;
  do {
    const size_t size = std::min(kPieceSize, input.size() - at);
    deflater.Deflate(input.data(), at, input.data() + at, size, at + size == input.size(), piece);
    joined.insert(joined.end(), piece.begin(), piece.end());
    at += size;
  } while (at < input.size());
  return joined;
}

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& deflated, size_t expected) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
  std::vector<uint8_t> out(expected + 1);
  z.next_in = const_cast<Bytef*>(deflated.data());
  z.avail_in = static_cast<uInt>(deflated.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << "one stream, ended by the last piece";
  EXPECT_EQ(z.avail_in, 0u) << "nothing after the final block";
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return out;
}

std::vector<uint8_t> OneStream(const std::vector<uint8_t>& input) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(input.size())));
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

TEST(ChunkDeflater, JoinedPiecesInflateToTheInputAroundEveryBound) {
  const size_t sizes[] = {0,
                          1,
                          1000,
                          kDictionarySize + 1,
                          kPieceSize - 1,
                          kPieceSize,
                          kPieceSize + 1,
                          3 * kPieceSize + 12345};
  TChunkDeflater deflater;
  for (const size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> input = Text(size, static_cast<unsigned>(size));
    EXPECT_EQ(Inflate(Pieced(deflater, input), size), input);
  }
}

TEST(ChunkDeflater, APieceDependsOnItsBytesAndItsDictionaryAlone) {
  const std::vector<uint8_t> input = Text(3 * kPieceSize, 7);
  const uint8_t* second = input.data() + kPieceSize;
  std::vector<uint8_t> fresh;
  TChunkDeflater first;
  first.Deflate(input.data(), kPieceSize, second, kPieceSize, false, fresh);
  // A deflater that compressed other things before, given the dictionary's last 32 KB only.
  TChunkDeflater used;
  std::vector<uint8_t> scratch;
  const std::vector<uint8_t> other = Text(kPieceSize, 8);
  used.Deflate(nullptr, 0, other.data(), other.size(), true, scratch);
  std::vector<uint8_t> again;
  used.Deflate(second - kDictionarySize, kDictionarySize, second, kPieceSize, false, again);
  EXPECT_EQ(again, fresh);
  // Without its dictionary the piece compresses differently: the dictionary is really used.
  std::vector<uint8_t> alone;
  used.Deflate(nullptr, 0, second, kPieceSize, false, alone);
  EXPECT_NE(alone, fresh);
}

TEST(ChunkDeflater, CompressesWithinAFractionOfAPercentOfOneStream) {
  const std::vector<uint8_t> input = Text(16 * kPieceSize + 999, 3);
  TChunkDeflater deflater;
  const size_t pieced = Pieced(deflater, input).size();
  const size_t single = OneStream(input).size();
  EXPECT_LT(static_cast<double>(pieced), static_cast<double>(single) * 1.005)
      << pieced << " against " << single;
}

}  // namespace
