// What a password costs an attacker who has the archive: one guess is the work that tells a
// wrong password from a possibly right one. For the traditional cipher that is the keys from the
// password and the 12-byte header decrypted (its last byte is the check); for WinZip AES-256 it
// is PBKDF2-HMAC-SHA1 with 1000 iterations over 66 bytes of key material and the 2-byte
// verifier compared. Both on one core, items per second = guesses per second. Beside them, the
// AES-256 data path's throughput (counter mode and HMAC-SHA1 over 32 KiB chunks).
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "unzip/cipher.h"
#include "unzip/winzip_aes.h"

namespace {

// Eight lower-case letters, a different one each call, as a cracker walks its candidates.
class TCandidates {
 public:
  const std::string& Next() {
    for (size_t i = 0; i < password_.size(); ++i) {
      if (password_[i] != 'z') {
        ++password_[i];
        break;
      }
      password_[i] = 'a';
    }
    return password_;
  }

 private:
  std::string password_ = "aaaaaaaa";
};

void BM_PasswordGuessTraditional(benchmark::State& state) {
  std::array<uint8_t, kEncryptHeaderSize> header{};
  std::mt19937 random(5);
  for (uint8_t& byte : header) byte = static_cast<uint8_t>(random());
  TCandidates candidates;
  TZipCipher cipher;
  int64_t passed = 0;
  for (auto _ : state) {
    std::array<uint8_t, kEncryptHeaderSize> work = header;
    passed += cipher.DecryptHeader(candidates.Next(), work.data()) == 0x5A;
  }
  benchmark::DoNotOptimize(passed);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PasswordGuessTraditional);

void BM_PasswordGuessAes256(benchmark::State& state) {
  std::array<uint8_t, winzip_aes::kMaxSaltSize> salt{};
  std::mt19937 random(5);
  for (uint8_t& byte : salt) byte = static_cast<uint8_t>(random());
  TCandidates candidates;
  TWinZipAes aes;
  int64_t passed = 0;
  for (auto _ : state) {
    const TWinZipAes::TVerifier verifier = aes.Begin(candidates.Next(), 3, salt.data());
    passed += verifier[0] == 0x12 && verifier[1] == 0x34;
  }
  benchmark::DoNotOptimize(passed);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PasswordGuessAes256)->Unit(benchmark::kMicrosecond);

void BM_AesDecrypt256(benchmark::State& state) {
  constexpr int32_t kChunk = 32768;
  constexpr int32_t kChunks = 128;  // 4 MiB per iteration
  std::vector<uint8_t> data(static_cast<size_t>(kChunk) * kChunks);
  std::mt19937 random(11);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
  std::array<uint8_t, winzip_aes::kMaxSaltSize> salt{};
  TWinZipAes aes;
  aes.Begin("benchmark password", 3, salt.data());
  for (auto _ : state) {
    for (int32_t i = 0; i < kChunks; ++i)
      aes.Decrypt(data.data() + static_cast<size_t>(i) * kChunk, kChunk);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_AesDecrypt256)->Unit(benchmark::kMillisecond);

}  // namespace
