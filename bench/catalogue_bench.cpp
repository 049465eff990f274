// Loading a large catalogue: the central directory in archive order and sorted by name, and the
// rebuild from local headers when the directory offset is wrong.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_paths.h"
#include "tests/zip_builder.h"
#include "unzip/unzip_component.h"

namespace {

constexpr int kEntries = 20000;

// Written once per process, with the 9-byte time-stamp extra field Info-ZIP puts in every
// central header, so the loader has to step over something after each name.
std::string ArchiveFile(bool damaged) {
  const auto path = std::filesystem::temp_directory_path() /
                    (damaged ? "zr-catalogue-bench-damaged.zip" : "zr-catalogue-bench.zip");
  testing_support::ZipArchiveSpec layout;
  for (int i = 0; i < kEntries; ++i) {
    layout.entries.push_back(
        {.name = "dir" + std::to_string(i % 50) + "/file" + std::to_string(kEntries - i) + ".txt",
         .data = "x",
         .centralExtra = std::string("UT\x05\x00\x01\x00\x00\x00\x00", 9)});
  }
  if (damaged) layout.centralOffset = 7;
  std::ofstream(path, std::ios::binary) << testing_support::BuildZip(layout);
  return FromOsPath(path.string());
}

void Load(benchmark::State& state, bool damaged, TZipSortMode mode) {
  const std::string name = ArchiveFile(damaged);
  for (auto _ : state) {
    TUnZip unzip;
    unzip.SortMode = mode;
    unzip.SetZipName(name);
    unzip.LoadCatalogue();
    if (unzip.EntryCount() != kEntries) state.SkipWithError("entries missing");
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_CatalogueArchiveOrder(benchmark::State& state) { Load(state, false, TZipSortMode::ByNone); }
void BM_CatalogueByName(benchmark::State& state) { Load(state, false, TZipSortMode::ByName); }
void BM_CatalogueRebuild(benchmark::State& state) { Load(state, true, TZipSortMode::ByNone); }

BENCHMARK(BM_CatalogueArchiveOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogueByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogueRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
