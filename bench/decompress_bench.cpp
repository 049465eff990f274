// Decoder and CRC-32 throughput, counted in output bytes (MB/s of decoded data).

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/legacy_encoders.h"
#include "tests/raw_deflate.h"
#include "unzip/crc32.h"
#include "unzip/decompress/entry_data.h"
#include "unzip/decompress/explode.h"
#include "unzip/decompress/inflate.h"
#include "unzip/decompress/unreduce.h"
#include "unzip/decompress/unshrink.h"

namespace {

// An entry fed from memory in 32 KiB refills, flushing with the CRC-32 and
// the size check as the extraction engine does, writing nowhere.
class TBenchEntry : public TEntryData {
 public:
  // The work area and the output window are owned here; the decoders see them through WorkArea and
  // OutputWindow.
  TBenchEntry() : work_(kWorkAreaSize), window_(kBufferSize), input_(kBufferSize) {
    WorkArea = work_.data();
    OutputWindow = window_.data();
  }

  // Resets every counter and the CRC, so the same entry decodes the stream again in each
  // iteration.
  void Start(const std::string& compressed, int32_t uncompressedSize) {
    data_ = &compressed;
    unread_ = 0;
    CompressedSize = static_cast<int32_t>(compressed.size());
    BytesToDeliver = CompressedSize;
    UncompressedSize = uncompressedSize;
    BitBuffer = 0;
    BitCount = 0;
    InputCount = 0;
    OutputCount = 0;
    written = 0;
    crc = 0xFFFFFFFFu;
  }

  void FlushOutput() override {
    // Refuses output beyond the declared uncompressed size, as the size check of extraction does.
    if (written + OutputCount > UncompressedSize) throw std::runtime_error("too large");
    // The CRC is updated over the window's bytes before OutputCount is cleared for the next fill.
    if (withCrc) CRCBuffer(crc, OutputWindow, OutputCount);
    written += OutputCount;
    OutputCount = 0;
  }

  int64_t written = 0;
  uint32_t crc = 0;
  bool withCrc = true;  // off: the decoder alone, without the output check's CRC-32

 protected:
  bool RefillInput() override {
    // Hands out at most kChunkSize bytes per refill; false tells the decoder that the input is
    // used up.
    const size_t n = std::min<size_t>(kChunkSize, data_->size() - unread_);
    if (n == 0) return false;
    std::memcpy(input_.data(), data_->data() + unread_, n);
    unread_ += n;
    InputPos = input_.data();
    InputCount = static_cast<uint16_t>(n);
    return true;
  }

 private:
  std::vector<uint8_t> work_, window_, input_;
  const std::string* data_ = nullptr;
  size_t unread_ = 0;
};

// Word-like text with a Zipf vocabulary, like most files people keep.
std::string Text(size_t size) {
  // A fixed seed, so the text is the same in every run.
  std::mt19937 random(20261212);
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 4000; ++i) {
    std::string w;
    // Words of 1 to 9 letters drawn from a letter string ordered by frequency.
    for (int n = 1 + static_cast<int>(random() % 9); n > 0; --n)
      w += "etaoinshrdlucmfwypvbgkjqxz"[random() % 26];
    vocabulary.push_back(w);
  }
  std::vector<double> weights;
  // Zipf weights 1/(i+1): the first word is twice as likely as the second and a hundred times as
  // likely as the hundredth.
  for (int i = 0; i < 4000; ++i) weights.push_back(1.0 / (i + 1));
  std::discrete_distribution<int> pick(weights.begin(), weights.end());
  std::string s;
  while (s.size() < size)
    s += vocabulary[static_cast<size_t>(pick(random))] + (random() % 10 ? " " : "\n");
  // Cuts the last word so the sample is exactly size bytes.
  s.resize(size);
  return s;
}

// Fixed-size binary records with slowly changing fields.
std::string Records(size_t size) {
  std::mt19937 random(7);
  std::string s;
  uint32_t t = 1600000000;
  while (s.size() < size) {
    // The time-like field grows by 0 to 89 each record, so neighbouring records differ little.
    t += random() % 90;
    const uint32_t fields[4] = {t, static_cast<uint32_t>(random() % 5000),
                                static_cast<uint32_t>(random() % 64),
                                static_cast<uint32_t>(random())};
    // Each record is 16 bytes, the four fields in the host's byte order.
    s.append(reinterpret_cast<const char*>(fields), sizeof fields);
  }
  s.resize(size);
  return s;
}

std::string Noise(size_t size) {
  std::mt19937 random(1);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

constexpr size_t kSampleSize = 4 << 20;

const std::string& Sample(int kind) {
  // Built on the first call only; index 0 is text, 1 records, 2 noise, each 4 MiB.
  static const std::string samples[3] = {Text(kSampleSize), Records(kSampleSize),
                                         Noise(kSampleSize)};
  return samples[kind];
}

template <typename Decode>
void RunDecoder(benchmark::State& state, const std::string& original, const std::string& compressed,
                Decode decode, bool withCrc = true) {
  TBenchEntry entry;
  entry.withCrc = withCrc;
  // The same start value as Start, so the two CRCs compare directly.
  uint32_t expected = 0xFFFFFFFFu;
  CRCBuffer(expected, reinterpret_cast<const uint8_t*>(original.data()),
            static_cast<int32_t>(original.size()));
  for (auto _ : state) {
    entry.Start(compressed, static_cast<int32_t>(original.size()));
    decode(entry);
    benchmark::DoNotOptimize(entry.crc);
  }
  // Checked after the loop, so only the last iteration's output is compared.
  if (withCrc && entry.crc != expected)
    state.SkipWithError("decoded bytes differ from the original");
  if (entry.written != static_cast<int64_t>(original.size())) state.SkipWithError("short output");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(original.size()));
  // Compressed size over original size: 0.25 means the stream is a quarter of the data.
  state.counters["ratio"] =
      static_cast<double>(compressed.size()) / static_cast<double>(original.size());
}

void BM_Inflate(benchmark::State& state) {
  const std::string& original = Sample(static_cast<int>(state.range(0)));
  const std::string compressed =
      testing_support::RawDeflate(original, static_cast<int>(state.range(1)));
  RunDecoder(
      state, original, compressed, [](TBenchEntry& e) { InflateEntry(e); }, state.range(2) != 0);
}
BENCHMARK(BM_Inflate)
    ->ArgNames({"kind", "level", "crc"})
    ->Args({0, 6, 1})  // text
    ->Args({0, 6, 0})  // the decoder alone
    ->Args({0, 1, 1})
    ->Args({1, 6, 1})   // records
    ->Args({2, 6, 1});  // noise: stored blocks

// zlib on the same streams, output into a buffer and CRC-32 as above: the
// reference that our inflate is measured against.
void BM_ZlibInflateReference(benchmark::State& state) {
  const std::string& original = Sample(static_cast<int>(state.range(0)));
  const std::string compressed =
      testing_support::RawDeflate(original, static_cast<int>(state.range(1)));
  std::string out(original.size(), '\0');
  for (auto _ : state) {
    z_stream z{};
    // A window-bits value of -15 selects raw deflate with no zlib header, as the streams here are
    // made.
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    uLong crc = crc32(0, nullptr, 0);
    int rc = Z_OK;
    // Each pass refills the same first kChunkSize bytes of out until inflate returns Z_STREAM_END
    // or an error.
    while (rc == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = kChunkSize;
      rc = inflate(&z, Z_NO_FLUSH);
      // Only the bytes this pass produced, kChunkSize less what is left, enter the CRC.
      crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data()), kChunkSize - z.avail_out);
    }
    inflateEnd(&z);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(original.size()));
}
BENCHMARK(BM_ZlibInflateReference)->ArgNames({"kind", "level"})->Args({0, 6})->Args({1, 6});

void BM_Explode(benchmark::State& state) {
  const std::string& original = Sample(0);
  const std::string compressed = bench_support::Implode(original);
  // The flags select the 8K dictionary and the literal tree.
  RunDecoder(state, original, compressed,
             [](TBenchEntry& e) { ExplodeEntry(e, kImplode8KDictionary | kImplodeLiteralTree); });
}
BENCHMARK(BM_Explode);

void BM_Unshrink(benchmark::State& state) {
  const std::string& original = Sample(0);
  const std::string compressed = bench_support::Shrink(original);
  RunDecoder(state, original, compressed, [](TBenchEntry& e) { UnshrinkEntry(e); });
}
BENCHMARK(BM_Unshrink);

void BM_Unreduce(benchmark::State& state) {
  const std::string& original = Sample(0);
  const std::string compressed = bench_support::Reduce4(original);
  // 4 is the compression factor the stream is decoded with.
  RunDecoder(state, original, compressed, [](TBenchEntry& e) { UnreduceEntry(e, 4); });
}
BENCHMARK(BM_Unreduce);

void BM_CRC32(benchmark::State& state) {
  // range(0) is the buffer size: 32 KiB, the chunk of a flush, and 1 MiB.
  const std::string data = Noise(static_cast<size_t>(state.range(0)));
  uint32_t crc = 0xFFFFFFFFu;
  for (auto _ : state) {
    CRCBuffer(crc, reinterpret_cast<const uint8_t*>(data.data()),
              static_cast<int32_t>(data.size()));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CRC32)->Arg(32768)->Arg(1 << 20);

}  // namespace
