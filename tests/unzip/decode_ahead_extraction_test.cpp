// Small deflated entries are decoded on the other thread ahead of their turn, and then go
// through their turn as if decoded in it: the same events in the same order on the caller's
// thread, the same files, and the same fate for data that fail. Each run is compared with a
// control in which nothing can be decoded ahead: the first entry of a run never is, so an
// entry extracted alone, or placed first, is decoded in its turn.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_paths.h"
#include "platform/user_interface.h"
#include "tests/decompress/deflate_writer.h"
#include "tests/raw_deflate.h"
#include "tests/test_support.h"
#include "tests/zip_builder.h"
#include "unzip/decoded_entry.h"
#include "unzip/unzip_component.h"
#include "unzip/unzip_errors.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::string Text(size_t size, int seed) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i)
    text += "row " + std::to_string((i + seed) * 7919 % 10007) + "\n";
  text.resize(size);
  return text;
}

ZipEntrySpec Deflated(const std::string& name, const std::string& content, int level = 6) {
  return {.name = name,
          .data = RawDeflate(content, level),
          .method = 8,
          .uncompressedSize = static_cast<uint32_t>(content.size()),
          .crc = TestCrc32(content)};
}

class OkInterface : public TUserInterface {
 public:
  int MessageBox(const std::string&, const std::string&, uint32_t) override { return IDOK; }
};

// What a run did: its events by entry name, each marked when it came on another thread, what
// ExtractFiles returned or raised, and the files left.
struct Outcome {
  std::vector<std::string> events;
  std::string result;
  std::map<std::string, std::string> files;
};

class DecodeAhead : public testing::Test {
 protected:
  void SetUp() override { SetUserInterface(&ui_); }
  void TearDown() override { SetUserInterface(nullptr); }

  // Extracts the archive (only the entry named, if any) into a fresh folder. onPercent runs
  // in every file-progress event with the entry's name.
  Outcome Run(const ZipArchiveSpec& spec, const std::string& only = "",
              const std::function<void(const std::string&, int32_t)>& onPercent = {}) {
    const std::string archive = tmp_ / "a.zip";
    WriteFile(archive, BuildZip(spec));
    const fs::path dest = tmp_.Path() / ("out" + std::to_string(runs_++));
    Outcome outcome;
    const std::thread::id caller = std::this_thread::get_id();
    std::string current;
    auto record = [&](std::string event) {
      if (std::this_thread::get_id() != caller) event += " elsewhere";
      outcome.events.push_back(std::move(event));
    };
    TUnZip unzip;
    unzip.DoAll = only.empty();
    if (!only.empty()) unzip.FilesList.push_back(only);
    unzip.OverwriteMode = TUZOverwriteMode::Always;
    unzip.OnStartUnZip = [&](TUnZip&, int32_t, std::string& fName, bool& skip) {
      current = ExtractFileName(fName);
      record("start " + current);
      skip = skip_.count(current) != 0;
    };
    unzip.OnFilePercentDone = [&](TUnZip&, int32_t percent) {
      record(current + " " + std::to_string(percent) + "%");
      if (onPercent) onPercent(current, percent);
    };
    unzip.OnBadCRC = [&](TUnZip&, uint32_t, uint32_t, int32_t) { record("bad " + current); };
    unzip.OnEndUnZip = [&](TUnZip&, int32_t, const std::string&) { record("end " + current); };
    unzip.SetZipName(FromOsPath(archive));
    unzip.SetDestDir(FromOsPath(dest.string()));
    try {
      outcome.result = std::to_string(unzip.ExtractFiles());
    } catch (const Exception& e) {
      outcome.result = e.what();
    }
    if (fs::exists(dest))
      for (const auto& item : fs::directory_iterator(dest))
        outcome.files[item.path().filename().string()] = ReadFile(item.path());
    return outcome;
  }

  TempDir tmp_;
  OkInterface ui_;
  int runs_ = 0;
  std::set<std::string> skip_;  // entries the start handler skips
};

TEST_F(DecodeAhead, EveryEntryGoesThroughItsTurnAsIfDecodedInIt) {
  const size_t sizes[] = {0,     10,   1000,  kChunkSize, 40000, TDecodedEntry::kMaxOutput,
                          70000, 5000, 20000, 300,        65537, 1};
  ZipArchiveSpec spec;
  std::map<std::string, std::string> contents;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    const std::string name = "f" + std::to_string(10 + i) + ".txt";
    contents[name] = Text(sizes[i], static_cast<int>(i));
    spec.entries.push_back(Deflated(name, contents[name]));
  }
  spec.entries.insert(spec.entries.begin() + 4, {.name = "stored.txt", .data = Text(3000, 99)});
  contents["stored.txt"] = Text(3000, 99);

  const Outcome whole = Run(spec);
  Outcome alone;
  for (const ZipEntrySpec& entry : spec.entries) {
    const Outcome one = Run(spec, entry.name);
    EXPECT_EQ("1", one.result) << entry.name;
    alone.events.insert(alone.events.end(), one.events.begin(), one.events.end());
  }
  EXPECT_EQ(std::to_string(spec.entries.size()), whole.result);
  EXPECT_EQ(alone.events, whole.events);
  EXPECT_EQ(contents, whole.files);
}

// Entries a handler skips after their data were decoded ahead, two in a row among them, and one
// too large to be decoded ahead: the others still come out whole. The small entries' data are
// stored blocks of equal length, so only where their data lie tells one decoding from another.
TEST_F(DecodeAhead, EntriesSkippedAfterTheirDecodingLeaveTheOthersWhole) {
  ZipArchiveSpec spec;
  std::map<std::string, std::string> contents;
  for (int i = 0; i < 9; ++i) {
    const std::string name = "s" + std::to_string(i) + ".txt";
    const std::string content = Text(i == 5 ? 300000 : 7000, i);
    spec.entries.push_back(Deflated(name, content, 0));
    contents[name] = content;
  }
  skip_ = {"s2.txt", "s3.txt", "s6.txt"};
  for (const std::string& name : skip_) contents.erase(name);
  const Outcome outcome = Run(spec);
  EXPECT_EQ("6", outcome.result);
  EXPECT_EQ(contents, outcome.files);
}

// A fault in one entry, which the run meets either first or after two small entries (and so
// decoded ahead).
struct FaultCase {
  const char* name;
  ZipEntrySpec entry;
  // Raised from the faulty entry's progress event with this percent, if any.
  int failAtPercent = -1;
  bool cancel = false;
  // The faulty entry's fate: its own events after its start, and what the run returns or
  // raises with the faulty entry and two others.
  std::vector<std::string> events;
  std::string result;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) { return out << c.name; }

ZipEntrySpec Faulty(ZipEntrySpec entry) {
  entry.name = "faulty.txt";
  return entry;
}

ZipEntrySpec DeclaredSize(const std::string& content, uint32_t declared) {
  ZipEntrySpec entry = Deflated("", content);
  entry.uncompressedSize = declared;
  return entry;
}

ZipEntrySpec WrongCrc(const std::string& content) {
  ZipEntrySpec entry = Deflated("", content);
  entry.crc = *entry.crc ^ 1;
  return entry;
}

// 40000 bytes of 'a' declared, of which a fixed block holds the first 32868; then a block of
// the type no stream may use.
ZipEntrySpec BadBlockAfterAWindow() {
  TDeflateWriter w;
  w.FixedBlock(false);
  w.Literal('a');
  for (int left = kChunkSize + 99; left > 0; left -= 258) w.Match(std::min(left, 258), 1);
  w.EndOfBlock();
  w.BlockHeader(true, 3);
  return {.data = w.Bytes(),
          .method = 8,
          .uncompressedSize = 40000,
          .crc = TestCrc32(std::string(40000, 'a'))};
}

class DecodeAheadFaults : public DecodeAhead, public testing::WithParamInterface<FaultCase> {};

TEST_P(DecodeAheadFaults, FailAsInTheirTurn) {
  const FaultCase& c = GetParam();
  const auto fail = [&](const std::string& name, int32_t percent) {
    if (name != "faulty.txt" || percent != c.failAtPercent) return;
    if (c.cancel) throw EUserCanceled("cancelled");
    throw Exception("handler failed");
  };
  std::vector<std::string> seen;
  for (const size_t position : {size_t{0}, size_t{2}}) {
    ZipArchiveSpec spec;
    for (int i = 0; i < 3; ++i)
      spec.entries.push_back(Deflated("g" + std::to_string(i) + ".txt", Text(3000, i)));
    spec.entries.insert(spec.entries.begin() + static_cast<std::ptrdiff_t>(position),
                        Faulty(c.entry));
    const Outcome outcome = Run(spec, "", fail);
    SCOPED_TRACE(position);
    std::vector<std::string> own;
    bool in = false;
    for (const std::string& event : outcome.events) {
      if (event == "start faulty.txt")
        in = true;
      else if (event.rfind("start ", 0) == 0)
        in = false;
      else if (in)
        own.push_back(event);
    }
    EXPECT_EQ(c.events, own);
    EXPECT_EQ(c.result, outcome.result);
    // Whatever failed, and whether or not it ended the run, nothing of the entry is left.
    EXPECT_EQ(0u, outcome.files.count("faulty.txt"));
  }
}

const std::string kForty = Text(40000, 7);

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeAheadFaults,
    testing::Values(
        // The last flush goes past the declared size: the data are longer than declared.
        FaultCase{"DeclaredShortByPartOfTheLastWindow",
                  Faulty(DeclaredSize(kForty, 39000)),
                  -1,
                  false,
                  {"faulty.txt 84%", "bad faulty.txt"},
                  "3"},
        // A flush inside a block goes past it: the entry stops there.
        FaultCase{"DeclaredShortByMoreThanAWindow",
                  Faulty(DeclaredSize(kForty, 20000)),
                  -1,
                  false,
                  {"bad faulty.txt"},
                  "3"},
        FaultCase{"WrongCrc",
                  Faulty(WrongCrc(kForty)),
                  -1,
                  false,
                  {"faulty.txt 82%", "faulty.txt 100%", "bad faulty.txt"},
                  "3"},
        // A handler failing inside a block stops the entry; after the last block it ends the run.
        FaultCase{"HandlerFailsInsideABlock",
                  Faulty(Deflated("", kForty)),
                  82,
                  false,
                  {"faulty.txt 82%", "bad faulty.txt"},
                  "3"},
        FaultCase{"BadBlockAfterAWindow",
                  Faulty(BadBlockAfterAWindow()),
                  -1,
                  false,
                  {"faulty.txt 82%", "bad faulty.txt"},
                  "3"},
        // The failing flush is the last step of a decoder that stopped inside a block.
        FaultCase{"HandlerFailsBeforeABadBlock",
                  Faulty(BadBlockAfterAWindow()),
                  82,
                  false,
                  {"faulty.txt 82%", "bad faulty.txt"},
                  "3"},
        FaultCase{"HandlerFailsAfterTheLastBlock",
                  Faulty(Deflated("", kForty)),
                  100,
                  false,
                  {"faulty.txt 82%", "faulty.txt 100%"},
                  "handler failed"},
        FaultCase{"CancelledInsideABlock",
                  Faulty(Deflated("", kForty)),
                  82,
                  true,
                  {"faulty.txt 82%"},
                  "cancelled"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
