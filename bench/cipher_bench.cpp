// The entry cipher's throughput: DecryptBuffer over 32 KiB chunks, as the input stage decrypts
// each refill, against the byte step it rearranges (DecryptByte, then UpdateKeys).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "unzip/cipher.h"

namespace {

constexpr int32_t kChunk = 32768;
// 128 chunks of 32768 bytes are 4194304 bytes.
constexpr int32_t kChunks = 128;  // 4 MiB per iteration

std::vector<uint8_t> CipherText() {
  // A fixed seed, so every run decrypts the same bytes.
  std::mt19937 random(11);
  std::vector<uint8_t> data(static_cast<size_t>(kChunk) * kChunks);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
  return data;
}

void BM_CipherDecryptBuffer(benchmark::State& state) {
  std::vector<uint8_t> data = CipherText();
  TZipCipher cipher;
  cipher.InitKeys("benchmark password");
  for (auto _ : state) {
    for (int32_t i = 0; i < kChunks; ++i)
      cipher.DecryptBuffer(data.data() + static_cast<size_t>(i) * kChunk, kChunk);
    // Using the key and clobbering memory keep the compiler from dropping the decryption as
    // unused.
    benchmark::DoNotOptimize(cipher.Key2);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_CipherDecryptBuffer)->Unit(benchmark::kMillisecond);

void BM_CipherByteStep(benchmark::State& state) {
  std::vector<uint8_t> data = CipherText();
  TZipCipher cipher;
  cipher.InitKeys("benchmark password");
  for (auto _ : state) {
    for (uint8_t& byte : data) {
      // Each byte is XORed with the key stream byte, and the keys are then advanced with the plain
      // byte.
      byte = static_cast<uint8_t>(byte ^ cipher.DecryptByte());
      cipher.UpdateKeys(byte);
    }
    benchmark::DoNotOptimize(cipher.Key2);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_CipherByteStep)->Unit(benchmark::kMillisecond);

}  // namespace
