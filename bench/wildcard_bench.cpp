// Selecting entries: a few patterns tried against every name of a large catalogue.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/wildcard.h"

namespace {

// Builds 10000 names spread over 97 module folders, one in three ending ".h" (those with i
// divisible by 3) and the rest ".cpp"; for example, i = 100 gives
// "Project\src\module3\File_100.cpp".
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (int i = 0; i < 10000; ++i)
    names.push_back("Project\\src\\module" + std::to_string(i % 97) + "\\File_" +
                    std::to_string(i) + (i % 3 ? ".cpp" : ".h"));
  return names;
}

void BM_WildcardSelection(benchmark::State& state) {
  const std::vector<std::string> names = Names();
  const char* patterns[] = {"*.h", "project\\src\\module1?\\*", "*<0-9>.cpp", "*file_<1-3>*"};
  for (auto _ : state) {
    int matches = 0;
    for (const std::string& name : names)
      for (const char* pattern : patterns) matches += PatternMatches(pattern, name);
    benchmark::DoNotOptimize(matches);
  }
  // Each item is one name tried against one pattern, so each iteration counts 10000 × 4 = 40000
  // items.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()) * 4);
}
BENCHMARK(BM_WildcardSelection)->Unit(benchmark::kMillisecond);

}  // namespace
