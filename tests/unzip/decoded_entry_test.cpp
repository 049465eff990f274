// An entry decoded ahead of its turn keeps what the decoder did, step by step: the refill, each
// flush with its bytes, and whether the last block ended. Decoding the same data into an entry
// that records those steps as the data path would see them must give the same record, for every
// shape of output: none, part of a window, whole windows, exactly the room there is, and data
// that stop inside a block. Output beyond the room, or a decoder with a notice to show, leaves
// the entry to be decoded in its turn.

#include "unzip/decoded_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/decompress/deflate_writer.h"
#include "tests/raw_deflate.h"
#include "unzip/decompress/inflate.h"

using namespace testing_support;

namespace {

std::string Text(size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i)
    text += "line " + std::to_string(i * 7919 % 10007) + "\n";
  text.resize(size);
  return text;
}

// What the data path sees of a decoder: its refills and flushes, in order, and the bytes. Like
// the data path's size check it stops a decoder that goes on without end (data cut short may
// decode as an endless run), though later than any entry decoded ahead could.
class TStepRecorder : public TEntryData {
 public:
  explicit TStepRecorder(const std::string& compressed)
      : work_(kWorkAreaSize), window_(kBufferSize), compressed_(compressed) {
    WorkArea = work_.data();
    OutputWindow = window_.data();
    BytesToDeliver = static_cast<int64_t>(compressed.size());
    CompressedSize = BytesToDeliver;
  }
  void FlushOutput() override {
    if (output.size() > 4 * TDecodedEntry::kMaxOutput) throw std::length_error("endless");
    steps.push_back(OutputCount);
    output.append(reinterpret_cast<const char*>(OutputWindow), OutputCount);
    OutputCount = 0;
  }
  std::vector<int32_t> steps;
  std::string output;

 protected:
  bool RefillInput() override {
    steps.push_back(TDecodedEntry::kRefill);
    if (given_) return false;
    given_ = true;
    InputPos = reinterpret_cast<const uint8_t*>(compressed_.data());
    InputCount = static_cast<uint16_t>(compressed_.size());
    return !compressed_.empty();
  }

 private:
  std::vector<uint8_t> work_;
  std::vector<uint8_t> window_;
  std::string compressed_;
  bool given_ = false;
};

// size bytes (at least one) in a fixed block, then a block of the type no stream may use.
std::string BadBlockAfter(int size) {
  TDeflateWriter w;
  w.FixedBlock(false);
  w.Literal('a');
  for (int left = size - 1; left > 0; left -= 258) w.Match(std::min(left, 258), 1);
  w.EndOfBlock();
  w.BlockHeader(true, 3);
  return w.Bytes();
}

struct Shape {
  const char* name;
  std::string compressed;
};

TEST(DecodedEntry, KeepsTheStepsOfTheDecoderInItsTurn) {
  const Shape shapes[] = {
      {"nothing", RawDeflate("")},
      {"part of a window", RawDeflate(Text(1000))},
      {"one window", RawDeflate(Text(kChunkSize))},
      {"a window and a part", RawDeflate(Text(40000))},
      {"exactly the room", RawDeflate(Text(TDecodedEntry::kMaxOutput))},
      {"a byte beyond the room", RawDeflate(Text(TDecodedEntry::kMaxOutput + 1))},
      {"far beyond the room", RawDeflate(std::string(1000000, 'z'))},
      {"a bad block after a window", BadBlockAfter(kChunkSize + 100)},
      {"a bad block after a byte", BadBlockAfter(1)},
      {"input cut short", RawDeflate(Text(30000)).substr(0, 2000)},
  };
  // One entry and one pair of shared windows for all of them, as the data path reuses its own.
  std::vector<uint8_t> workArea(kWorkAreaSize);
  std::vector<uint8_t> spill(kBufferSize);
  TDecodedEntry decoded(workArea.data(), spill.data());
  int kept = 0;
  int left = 0;
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    ASSERT_LE(shape.compressed.size(), static_cast<size_t>(kChunkSize));
    TStepRecorder turn(shape.compressed);
    const bool finished = InflateEntry(turn);

    decoded.Load(reinterpret_cast<const uint8_t*>(shape.compressed.data()),
                 static_cast<int32_t>(shape.compressed.size()));
    decoded.Run();
    // Whatever fits the room is kept; anything more is left to its turn.
    const bool fits = turn.output.size() <= static_cast<size_t>(TDecodedEntry::kMaxOutput);
    (fits ? kept : left) += 1;
    ASSERT_EQ(fits, decoded.Usable());
    if (!fits) continue;
    EXPECT_EQ(finished, decoded.Finished());
    std::vector<int32_t> steps;
    for (int n = 0; n < decoded.StepCount(); ++n) steps.push_back(decoded.Step(n));
    EXPECT_EQ(turn.steps, steps);
    EXPECT_EQ(turn.output,
              std::string(reinterpret_cast<const char*>(decoded.Output()), turn.output.size()));
  }
  EXPECT_GE(kept, 7);
  EXPECT_GE(left, 2);
}

}  // namespace
