// Decoding tables that cannot be allocated: the builder frees what it built,
// tells the user once, and reports result 3. Ahead of the entry's turn, on the
// other thread, nothing is shown: the entry is left to be decoded in its turn,
// where the notice can be shown.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/user_interface.h"
#include "tests/decompress/deflate_writer.h"
#include "tests/decompress/memory_entry.h"
#include "unzip/decoded_entry.h"
#include "unzip/decompress/decode_table.h"
#include "unzip/decompress/inflate.h"

namespace {

// Counts down the nothrow array allocations that may still succeed; < 0: no limit.
int allocationsLeft = -1;

struct TRecordingInterface : TUserInterface {
  int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) override {
    boxes.push_back(text + "|" + caption + "|" + std::to_string(flags));
    return IDOK;
  }
  std::vector<std::string> boxes;
};

// Installs the recording interface and an allocation limit for one test.
class DecodeTableOutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override { SetUserInterface(&ui); }
  void TearDown() override {
    allocationsLeft = -1;
    SetUserInterface(nullptr);
  }
  TRecordingInterface ui;
};

TEST_F(DecodeTableOutOfMemory, EveryAllocationPointFreesAndReports) {
  // Long codes with a small root: the root and several sub-tables.
  std::vector<uint8_t> lengths;
  for (int len = 1; len <= 15; ++len) lengths.push_back(static_cast<uint8_t>(len));
  lengths.push_back(15);
  for (int succeed = 0; succeed < 4; ++succeed) {
    ui.boxes.clear();
    allocationsLeft = succeed;
    TDecodeEntry* root = nullptr;
    int bits = 3;
    const int result = BuildDecodeTable(lengths.data(), static_cast<int>(lengths.size()), 16,
                                        nullptr, nullptr, root, bits);
    allocationsLeft = -1;
    EXPECT_EQ(result, kTableOutOfMemory) << succeed;
    EXPECT_EQ(root, nullptr) << succeed;
    ASSERT_EQ(ui.boxes.size(), 1u) << succeed;
    EXPECT_EQ(ui.boxes[0], "*** inflate out of memory ***|Error|" + std::to_string(MB_OK));
  }
}

// A dynamic block, whose tables are built for it: the fixed code's are built once and kept.
void CompleteDynamicBlock(testing_support::TDeflateWriter& w) {
  std::vector<int> literals(257, 8);
  literals[255] = 9;
  literals[256] = 9;
  w.DynamicBlock(true, literals, {1, 1});
}

TEST_F(DecodeTableOutOfMemory, InflateStopsTheEntry) {
  testing_support::TDeflateWriter w;
  CompleteDynamicBlock(w);
  w.Literals("lost");
  w.EndOfBlock();
  testing_support::TMemoryEntry entry(w.Bytes());
  allocationsLeft = 0;
  InflateEntry(entry);
  allocationsLeft = -1;
  EXPECT_EQ(entry.flushes, 0);
  EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(DecodeTableOutOfMemory, AheadOfItsTurnNothingIsShownAndTheEntryWaitsForItsTurn) {
  testing_support::TDeflateWriter w;
  CompleteDynamicBlock(w);
  w.Literals("kept for later");
  w.EndOfBlock();
  const std::string& compressed = w.Bytes();
  std::vector<uint8_t> workArea(kWorkAreaSize);
  std::vector<uint8_t> spill(kBufferSize);
  TDecodedEntry decoded(workArea.data(), spill.data());
  for (const int limit : {0, -1}) {
    decoded.Load(reinterpret_cast<const uint8_t*>(compressed.data()),
                 static_cast<int32_t>(compressed.size()));
    allocationsLeft = limit;
    decoded.Run();
    allocationsLeft = -1;
    EXPECT_EQ(limit < 0, decoded.Usable()) << limit;
  }
  EXPECT_TRUE(ui.boxes.empty());
  // In its turn the notice is shown as ever.
  testing_support::TMemoryEntry entry(compressed);
  allocationsLeft = 0;
  InflateEntry(entry);
  allocationsLeft = -1;
  EXPECT_EQ(ui.boxes.size(), 1u);
}

}  // namespace

// The decoders allocate their tables with the nothrow form; this binary's
// replacement lets a test make those allocations fail.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (allocationsLeft == 0) return nullptr;
  if (allocationsLeft > 0) --allocationsLeft;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
