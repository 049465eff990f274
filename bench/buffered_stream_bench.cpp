// Reading a file the way the archive reader does (record headers and single bytes) through the
// 8192-byte buffered file stream, against the unbuffered file stream underneath; and writing
// an extracted file in the decoders' 32768-byte flushes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_paths.h"
#include "platform/handle_stream.h"
#include "support/buffered_stream.h"

namespace {

// 4 << 20 is 4194304 bytes, 4 MiB.
constexpr int32_t kFileSize = 4 << 20;

const std::string& SampleFile() {
  // The static initialiser writes the file once per process; every benchmark and iteration reads
  // the same file.
  static const std::string name = [] {
    const std::string path = "/tmp/zr-bench-buffered-stream.bin";
    TFileStream out(FromOsPath(path), fmCreate);
    std::vector<char> block(65536);
    // A repeating pattern with no meaning: the low byte of i times 31.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31);
    // 64 blocks of 65536 bytes make kFileSize exactly.
    for (int32_t done = 0; done < kFileSize; done += 65536) out.WriteBuffer(block.data(), 65536);
    return FromOsPath(path);
  }();
  return name;
}

void ReadByteByByte(TStream& stream) {
  char byte;
  int64_t sum = 0;
  while (stream.Read(&byte, 1) == 1) sum += byte;
  benchmark::DoNotOptimize(sum);
}

void BM_BufferedSingleByteReads(benchmark::State& state) {
  for (auto _ : state) {
    // 8192 is the buffer size of the buffered stream.
    TLFNFileStream stream(SampleFile(), fmOpenRead | fmShareDenyWrite, false, 8192);
    ReadByteByByte(stream);
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_BufferedSingleByteReads)->Unit(benchmark::kMillisecond);

void BM_UnbufferedSingleByteReads(benchmark::State& state) {
  for (auto _ : state) {
    TFileStream stream(SampleFile(), fmOpenRead | fmShareDenyWrite);
    char byte;
    int64_t sum = 0;
    // A quarter of the file is enough to show the cost per call.
    for (int32_t i = 0; i < kFileSize / 4 && stream.Read(&byte, 1) == 1; ++i) sum += byte;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kFileSize / 4);
}
BENCHMARK(BM_UnbufferedSingleByteReads)->Unit(benchmark::kMillisecond);

void BM_BufferedHeaderReadsWithPositionQueries(benchmark::State& state) {
  for (auto _ : state) {
    TLFNFileStream stream(SampleFile(), fmOpenRead | fmShareDenyWrite, false, 8192);
    char header[46];
    int64_t positions = 0;
    while (stream.Read(header, sizeof header) == sizeof header) positions += stream.Position();
    benchmark::DoNotOptimize(positions);
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_BufferedHeaderReadsWithPositionQueries)->Unit(benchmark::kMillisecond);

void BM_BufferedWritesOf32K(benchmark::State& state) {
  std::vector<char> chunk(32768, 'x');
  const std::string name = FromOsPath("/tmp/zr-bench-buffered-write.bin");
  for (auto _ : state) {
    // fmCreate truncates the file each iteration; 128 writes of 32768 bytes make 4 MiB.
    TLFNFileStream stream(name, fmCreate, false, 8192);
    for (int32_t done = 0; done < kFileSize; done += 32768) stream.WriteBuffer(chunk.data(), 32768);
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
  // Removed once, after all iterations.
  std::remove("/tmp/zr-bench-buffered-write.bin");
}
BENCHMARK(BM_BufferedWritesOf32K)->Unit(benchmark::kMillisecond);

}  // namespace
