// Whole extractions through the unzip component, from an archive file to files on disk:
// the data path (32 KiB chunks, buffered streams, CRC-32, the cipher) with the decoders and
// the file system. Counted in output bytes.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/file_paths.h"
#include "tests/encrypt_forward.h"
#include "tests/raw_deflate.h"
#include "tests/zip_builder.h"
#include "unzip/unzip_component.h"

namespace {

constexpr int kFiles = 8;
constexpr size_t kFileSize = 2 << 20;

// Text-like bytes: words from a small vocabulary, so deflate has something to find.
std::string Content(unsigned seed) {
  static const char* const kWords[] = {"archive ", "entry ",  "folder ", "password ",
                                       "restore ", "chunk\n", "window ", "deflate "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < kFileSize) text += kWords[random() % 8];
  text.resize(kFileSize);
  return text;
}

// The cipher run forwards: header (12 bytes, the last one the CRC's check byte) then data.
std::string Encrypt(const std::string& data, uint32_t crc, const std::string& password) {
  std::string plain(11, '\x5A');
  plain.push_back(static_cast<char>(crc >> 24));
  plain += data;
  return testing_support::EncryptForward(std::move(plain), password);
}

// The builder stores the CRC of the bytes it is given; compressed entries need the content's.
void PatchCrcs(std::string& zip, const std::vector<uint32_t>& crcs) {
  size_t at = 0;
  for (uint32_t crc : crcs) {
    at = zip.find(std::string("PK\x03\x04", 4), at);
    for (int k = 0; k < 4; ++k) zip[at + 14 + k] = static_cast<char>(crc >> (8 * k));
    at += 4;
  }
  at = 0;
  for (uint32_t crc : crcs) {
    at = zip.find(std::string("PK\x01\x02", 4), at);
    for (int k = 0; k < 4; ++k) zip[at + 16 + k] = static_cast<char>(crc >> (8 * k));
    at += 4;
  }
}

std::string MakeArchive(uint16_t method, bool encrypted) {
  testing_support::ZipArchiveSpec spec;
  std::vector<uint32_t> crcs;
  for (int i = 0; i < kFiles; ++i) {
    const std::string content = Content(static_cast<unsigned>(i));
    const uint32_t crc = testing_support::TestCrc32(content);
    std::string data = method == 8 ? testing_support::RawDeflate(content) : content;
    if (encrypted) data = Encrypt(data, crc, "secret");
    spec.entries.push_back({.name = "dir/file" + std::to_string(i) + ".txt",
                            .data = data,
                            .method = method,
                            .flags = static_cast<uint16_t>(encrypted ? 1 : 0),
                            .uncompressedSize = static_cast<uint32_t>(content.size())});
    crcs.push_back(crc);
  }
  std::string zip = testing_support::BuildZip(spec);
  PatchCrcs(zip, crcs);
  return zip;
}

// A directory of its own for one benchmark, removed afterwards.
struct TBenchDir {
  TBenchDir() : path(std::filesystem::temp_directory_path() / "zr-extract-bench") {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TBenchDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

void BM_Extract(benchmark::State& state, uint16_t method, bool encrypted) {
  TBenchDir dir;
  const std::string archive = (dir.path / "bench.zip").string();
  std::ofstream(archive, std::ios::binary) << MakeArchive(method, encrypted);
  TUnZip unzip;
  unzip.SetZipName(FromOsPath(archive));
  unzip.SetDestDir(FromOsPath((dir.path / "out").string()));
  unzip.Password = "secret";
  unzip.RecreateDirs = true;
  unzip.OverwriteMode = TUZOverwriteMode::Always;
  unzip.LoadCatalogue();
  for (auto _ : state) {
    unzip.DoAll = true;
    if (unzip.ExtractFiles() != kFiles) state.SkipWithError("not every entry was extracted");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * kFileSize);
}

BENCHMARK_CAPTURE(BM_Extract, stored, 0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Extract, stored_encrypted, 0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Extract, deflated, 8, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Extract, deflated_encrypted, 8, true)->Unit(benchmark::kMillisecond);

}  // namespace
