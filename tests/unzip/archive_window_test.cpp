// The window over the archive: whatever the reads and moves, the bytes are the archive's own;
// neighbouring small reads cost one read of the archive per window, and moves the archive
// makes meanwhile for others lead the window nowhere else.

#include "unzip/archive_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory_stream.h"

namespace {

std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return data;
}

// An archive in memory that counts how often it is read.
class CountedArchive : public TMemoryStream {
 public:
  explicit CountedArchive(const std::string& bytes) {
    Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    Seek64(0, soFromBeginning);
  }
  int32_t Read(void* buffer, int32_t count) override {
    ++reads;
    return TMemoryStream::Read(buffer, count);
  }
  int reads = 0;
};

constexpr int32_t kWindow = TArchiveWindow::kCapacity;
const std::string kArchive = Pattern(3 * kWindow + 1234);
const int64_t kSize = static_cast<int64_t>(kArchive.size());

struct Step {
  int64_t offset;
  int origin;
  int32_t count;  // bytes to read after the move
};

struct StepCase {
  const char* name;
  std::vector<Step> steps;
};

class WindowSteps : public testing::TestWithParam<StepCase> {};

// Each step's move answers and each read returns what the archive itself gives.
TEST_P(WindowSteps, ReadWhatTheArchiveHolds) {
  CountedArchive plain(kArchive);
  CountedArchive behind(kArchive);
  TArchiveWindow window(behind);
  for (size_t i = 0; i < GetParam().steps.size(); ++i) {
    const Step& step = GetParam().steps[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(plain.Seek64(step.offset, step.origin), window.Seek64(step.offset, step.origin));
    std::vector<char> expected(static_cast<size_t>(step.count) + 1, 'x');
    std::vector<char> got(static_cast<size_t>(step.count) + 1, 'x');
    EXPECT_EQ(plain.Read(expected.data(), step.count), window.Read(got.data(), step.count));
    EXPECT_EQ(expected, got);
    EXPECT_EQ(plain.Seek64(0, soFromCurrent), window.Seek64(0, soFromCurrent));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowSteps,
    testing::Values(
        StepCase{"NeighboursForwards",
                 {{0, soFromBeginning, 30}, {10, soFromCurrent, 46}, {0, soFromCurrent, 30}}},
        StepCase{"BackAndForthInside",
                 {{5000, soFromBeginning, 30}, {100, soFromBeginning, 30}, {6000, 0, 100}}},
        StepCase{"AcrossTheWindowsEnd", {{kWindow - 20, soFromBeginning, 50}, {-60, 1, 100}}},
        StepCase{"LargerThanTheWindow",
                 {{7, soFromBeginning, 10}, {3, soFromBeginning, kWindow + 9}, {0, 1, 20}}},
        StepCase{"ThroughTheArchivesEnd", {{kSize - 10, soFromBeginning, 100}, {0, 1, 5}}},
        StepCase{"BeyondTheArchive",
                 {{kSize + 1000, soFromBeginning, 30}, {int64_t{1} << 62, 0, 30}, {0, 0, 4}}},
        StepCase{"FromTheEnd", {{-40, soFromEnd, 30}, {0, soFromEnd, 4}, {-kSize, 2, 8}}},
        StepCase{"BeforeTheStartIsRefused",
                 {{100, soFromBeginning, 4}, {-1, soFromBeginning, 4}, {-500, 1, 4}}},
        StepCase{"PastTheLargestOffset",
                 {{INT64_MAX - 2, soFromBeginning, 0}, {INT64_MAX, soFromCurrent, 4}}}),
    [](const testing::TestParamInfo<StepCase>& info) { return info.param.name; });

// Small pieces one after the other, as the entries of an archive of small files are read:
// one read of the archive per window.
TEST(ArchiveWindow, NeighbouringPiecesCostOneReadPerWindow) {
  CountedArchive archive(kArchive);
  TArchiveWindow window(archive);
  std::string seen;
  char piece[77];
  for (int32_t n; (n = window.Read(piece, sizeof piece)) > 0;) seen.append(piece, n);
  EXPECT_EQ(kArchive, seen);
  // One read per window, and one for each of the last two pieces, which meet the end.
  EXPECT_EQ(static_cast<int>((kSize + kWindow - 1) / kWindow) + 2, archive.reads);
}

// Another reader that moves the archive between two reads (a handler reading an entry's
// comment) does not change what the window reads next.
TEST(ArchiveWindow, MovesOfTheArchiveByOthersLeadNowhereElse) {
  CountedArchive archive(kArchive);
  TArchiveWindow window(archive);
  window.Seek64(kWindow - 8, soFromBeginning);
  char bytes[16];
  ASSERT_EQ(8, window.Read(bytes, 8));
  archive.Seek64(17, soFromBeginning);
  ASSERT_EQ(16, window.Read(bytes, 16));
  EXPECT_EQ(kArchive.substr(kWindow, 16), std::string(bytes, 16));
}

// Reading starts where the archive stood when the window was put over it.
TEST(ArchiveWindow, StartsWhereTheArchiveStands) {
  CountedArchive archive(kArchive);
  archive.Seek64(4321, soFromBeginning);
  TArchiveWindow window(archive);
  char bytes[8];
  ASSERT_EQ(8, window.Read(bytes, 8));
  EXPECT_EQ(kArchive.substr(4321, 8), std::string(bytes, 8));
}

}  // namespace
