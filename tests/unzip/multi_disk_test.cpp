// Spanned archives: how the component asks for another disk (numbered part files, removable
// disks with their labels, an application's own handler), and how the loader and the unzip
// operation go from disk to disk with sets whose cuts fall where they matter.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "platform/file_paths.h"
#include "platform/file_services.h"
#include "platform/format.h"
#include "platform/user_interface.h"
#include "platform/volume_label.h"
#include "tests/test_support.h"
#include "tests/unzip/spanned_zip_builder.h"
#include "unzip/unzip_component.h"
#include "unzip/unzip_errors.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// The message of the EUserCanceled thrown whenever a disk request ends without a disk.
const char kRefusal[] = "User canceled loading new disk.";

// Bytes that differ from entry to entry and never look like a record signature by accident.
std::string Filler(size_t size, unsigned seed) {
  // The state only ever yields the letters a to z. Those never include the bytes of a "PK" record
  // signature, so a scanner of spanned data cannot mistake filler for a header. The seed is spread
  // by a multiplier, so that neighbouring seeds give unrelated bytes.
  std::string data(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& c : data) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>('a' + (state >> 16) % 26);
  }
  return data;
}

// Answers with the labels in turn (the last one for ever) and remembers what it was asked.
class ScriptedLabels : public TVolumeLabelSource {
 public:
  // Registers itself as the volume-label source for as long as it lives, so the object must
  // outlive every call that reads a label.
  explicit ScriptedLabels(std::vector<std::string> labels) : labels_(std::move(labels)) {
    SetVolumeLabelSource(this);
  }
  ~ScriptedLabels() override { SetVolumeLabelSource(nullptr); }
  std::string LabelOf(const std::string& fileName) override {
    asked.push_back(fileName);
    // The index stops at the last label. With {"SET001", "SET002", "SET003"}, the fourth and any
    // later question get "SET003".
    const size_t i = std::min(asked.size() - 1, labels_.size() - 1);
    return labels_[i];
  }
  std::vector<std::string> asked;

 private:
  std::vector<std::string> labels_;
};

// One message box as the test saw it. The cursor is recorded so that tests can check it was the
// default while the box was shown.
struct Box {
  std::string text;
  std::string caption;
  uint32_t flags;
  TCursor cursor;  // the cursor while the box was up
};

// Presses the buttons in turn (the last one for ever) and remembers every box.
class ScriptedInterface : public TUserInterface {
 public:
  // Installed as the user interface from construction to destruction. MessageBox records every box
  // and answers with the buttons in turn, repeating the last.
  explicit ScriptedInterface(std::vector<int> buttons) : buttons_(std::move(buttons)) {
    SetUserInterface(this);
  }
  ~ScriptedInterface() override { SetUserInterface(nullptr); }
  int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) override {
    boxes.push_back({text, caption, flags, Cursor()});
    return buttons_[std::min(boxes.size() - 1, buttons_.size() - 1)];
  }
  std::vector<Box> boxes;

 private:
  std::vector<int> buttons_;
};

// Fixture for single disk requests. Its files live in a temporary folder, and each test sets up
// one TUnZip.
class DiskRequest : public testing::Test {
 protected:
  // Writes NAME with the bytes and returns its name in the system's form.
  std::string Put(const std::string& name, const std::string& bytes) {
    WriteFile(dir_.Path() / name, bytes);
    return FromOsPath(dir_ / name);
  }
  std::string Name(const std::string& name) const { return FromOsPath(dir_ / name); }
  // Reads at most 64 bytes. A negative result from Read is clamped to zero, leaving an empty
  // string.
  static std::string ReadAll(TStream& stream) {
    std::string bytes(64, '\0');
    bytes.resize(std::max(stream.Read(bytes.data(), 64), 0));
    return bytes;
  }

  TempDir dir_;
  TUnZip unzip_;
};

// Disk requests count from 1, CurrentDisk from 0, so loading disk 2 opens arch.002 and reports 1.
TEST_F(DiskRequest, OpensTheNumberedPartAndMakesItCurrent) {
  unzip_.SetZipName(Put("arch.zip", "last disk"));
  Put("arch.001", "disk one");
  Put("arch.002", "disk two");
  // A known date on arch.002 shows that CatalogueFileDate follows the part just opened rather than
  // arch.zip.
  ASSERT_EQ(FileSetDate(Name("arch.002"), static_cast<int32_t>(DosDateTime(2020, 5, 6, 7, 8, 10))),
            0);
  unzip_.SetSpanMode(TSpanMode::smFiles);

  TLFNFileStream* stream = unzip_.LoadDisk(2);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadAll(*stream), "disk two");
  EXPECT_EQ(unzip_.CurrentDisk(), 1);
  EXPECT_EQ(unzip_.ZipName(), Name("arch.002"));
  EXPECT_TRUE(unzip_.ArchiveIsOpen());
  EXPECT_EQ(unzip_.CatalogueFileDate(), FileDateToDateTime(DosDateTime(2020, 5, 6, 7, 8, 10)));

  // The next request starts from the part now open.
  EXPECT_EQ(ReadAll(*unzip_.LoadDisk(1)), "disk one");
  EXPECT_EQ(unzip_.ZipName(), Name("arch.001"));
  EXPECT_EQ(unzip_.CurrentDisk(), 0);
}

// Only arch.002 exists, so disk 3 is missing. The default handler names arch.003, and the
// component refuses at once rather than asking the handler again.
TEST_F(DiskRequest, MissingNumberedPartIsRefusedInsteadOfAskedForEver) {
  unzip_.SetZipName(Put("arch.zip", "last disk"));
  Put("arch.002", "disk two");
  unzip_.SetSpanMode(TSpanMode::smFiles);
  unzip_.LoadDisk(2);
  int asked = 0;
  unzip_.OnGetNextDisk = [&asked](TUnZip& sender, int32_t disk, std::string& fName) {
    ++asked;
    sender.DefaultGetNextDisk(sender, disk, fName);
  };
  try {
    unzip_.LoadDisk(3);
    FAIL() << "a missing part was accepted";
  } catch (const EUserCanceled& error) {
    EXPECT_EQ(error.Message(), kRefusal);
  }
  EXPECT_EQ(asked, 1);
  // A refusal leaves the component without a disk, its name and number as they were.
  EXPECT_FALSE(unzip_.ArchiveIsOpen());
  EXPECT_EQ(unzip_.ZipName(), Name("arch.002"));
  EXPECT_EQ(unzip_.CurrentDisk(), 1);
}

// The first two answers name files that do not exist. The handler is called again for each, and
// the third answer, an existing file, is opened as disk 4, reported as CurrentDisk 3.
TEST_F(DiskRequest, ApplicationHandlerIsAskedAgainUntilItsFileExists) {
  unzip_.SetZipName(Put("arch.zip", "last disk"));
  const std::vector<std::string> answers = {Name("nowhere.1"), Name("nowhere.2"),
                                            Put("found.bin", "there")};
  std::vector<std::string> received;
  unzip_.OnGetNextDisk = [&](TUnZip&, int32_t disk, std::string& fName) {
    EXPECT_EQ(disk, 4);
    received.push_back(fName);
    fName = answers[received.size() - 1];
  };
  EXPECT_EQ(ReadAll(*unzip_.LoadDisk(4)), "there");
  // Each request starts from the previous answer.
  EXPECT_EQ(received, (std::vector<std::string>{Name("arch.zip"), answers[0], answers[1]}));
  EXPECT_EQ(unzip_.ZipName(), answers[2]);
  EXPECT_EQ(unzip_.CurrentDisk(), 3);
}

// A way of ending a disk request, installed on the component before it asks for disk 1.
struct RefusalCase {
  const char* what;
  std::function<void(TUnZip&)> install;
};

class DiskRefusal : public DiskRequest, public testing::WithParamInterface<RefusalCase> {};

// Each way must throw the refusal and leave ZipName at arch.zip with no archive open.
TEST_P(DiskRefusal, EndsTheRequest) {
  unzip_.SetZipName(Put("arch.zip", "last disk"));
  GetParam().install(unzip_);
  try {
    unzip_.LoadDisk(1);
    FAIL() << GetParam().what << " was not refused";
  } catch (const EUserCanceled& error) {
    EXPECT_EQ(error.Message(), kRefusal);
  }
  EXPECT_EQ(unzip_.ZipName(), Name("arch.zip"));
  EXPECT_FALSE(unzip_.ArchiveIsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    DiskRequest, DiskRefusal,
    testing::Values(RefusalCase{"an empty answer",
                                [](TUnZip& u) {
                                  // Clearing the name is an answer the component takes as a
                                  // refusal.
                                  u.OnGetNextDisk = [](TUnZip&, int32_t, std::string& f) {
                                    f.clear();
                                  };
                                }},
                    // Without a handler the name stays that of the disk open until now, which must
                    // not be read a second time as the next one.
                    RefusalCase{"no handler", [](TUnZip& u) { u.OnGetNextDisk = nullptr; }},
                    RefusalCase{"a handler naming the missing part as the default one does",
                                [](TUnZip& u) {
                                  // Asking for disk 1 with the default handler names a part that
                                  // was never written.
                                  u.OnGetNextDisk = [](TUnZip& s, int32_t d, std::string& f) {
                                    s.DefaultGetNextDisk(s, d, f);
                                  };
                                }}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::to_string(info.index); });

// ---------------------------------------------------------------------------------------------
// Removable disks

struct LabelCase {
  // A label as read from the medium, the disk asked for, and whether they match.
  const char* label;
  int32_t disk;
  bool accepted;
};

class VolumeLabelCheck : public testing::TestWithParam<LabelCase> {};

// Case by case: "ABCDEFGH003XYZ" keeps "ABCDEFGH003" in its first eleven characters and matches
// disk 3. In "ABCDEFGHIJ003" the digits fall past the eleventh character, so it does not.
// "SET1000" matches disk 1000, while "SET000" does not. "03" and "" do not match disk 3.
TEST_P(VolumeLabelCheck, NamesTheDiskInTheLastDigitsOfItsFirstElevenCharacters) {
  ScriptedLabels labels({GetParam().label});
  TUnZip unzip;
  // The label is asked for the archive's own name, exactly once, whatever the outcome.
  unzip.SetZipName("\\media\\floppy\\arch.zip");
  unzip.SetSpanMode(TSpanMode::smRemovable);
  EXPECT_EQ(unzip.VolumeLabelMatches(GetParam().disk), GetParam().accepted);
  EXPECT_EQ(labels.asked, std::vector<std::string>{"\\media\\floppy\\arch.zip"});
  // Only removable disks carry the set's labels.
  for (TSpanMode mode : {TSpanMode::smNone, TSpanMode::smFiles}) {
    unzip.SetSpanMode(mode);
    EXPECT_TRUE(unzip.VolumeLabelMatches(GetParam().disk));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Labels, VolumeLabelCheck,
    testing::Values(LabelCase{"BACKUP003", 3, true}, LabelCase{"ABCDEFGH003XYZ", 3, true},
                    LabelCase{"ABCDEFGHIJ003", 3, false}, LabelCase{"BACKUP002", 3, false},
                    LabelCase{"BACKUP003", 13, false}, LabelCase{"SET012", 12, true},
                    LabelCase{"03", 3, false}, LabelCase{"", 3, false},
                    LabelCase{"SET1000", 1000, true}, LabelCase{"SET000", 1000, false}));

// Fixture with one archive file in removable-disk mode, so that each request shows an "insert
// disk" box before the file is opened.
class RemovableDisk : public DiskRequest {
 protected:
  void SetUp() override {
    unzip_.SetZipName(Put("arch.zip", "a disk"));
    unzip_.SetSpanMode(TSpanMode::smRemovable);
  }
  // Every box asks for disk 3 with OK and Cancel buttons, no caption, and the default cursor while
  // it is shown.
  static void ExpectInsertDiskBoxes(const ScriptedInterface& ui, size_t count) {
    ASSERT_EQ(ui.boxes.size(), count);
    for (const Box& box : ui.boxes) {
      EXPECT_EQ(box.text, "Please insert disk 3 of the multi-disk set.");
      EXPECT_EQ(box.caption, "");
      EXPECT_EQ(box.flags, MB_OKCANCEL);
      EXPECT_EQ(box.cursor, TCursor::crDefault);
    }
  }
};

// Labels SET001 and SET002 are wrong for disk 3, so the box comes back until SET003 is read,
// making three boxes. The hourglass set before the request is back once it ends.
TEST_F(RemovableDisk, WrongLabelMakesTheBoxComeAgain) {
  ScriptedInterface ui({IDOK});
  SetScreenCursor(TCursor::crHourGlass);
  ScriptedLabels labels({"SET001", "SET002", "SET003"});
  EXPECT_EQ(ReadAll(*unzip_.LoadDisk(3)), "a disk");
  ExpectInsertDiskBoxes(ui, 3);
  // The label read is that of the medium holding the file to be opened.
  EXPECT_EQ(labels.asked, std::vector<std::string>(3, Name("arch.zip")));
  EXPECT_EQ(unzip_.ZipName(), Name("arch.zip"));
  EXPECT_EQ(unzip_.CurrentDisk(), 2);
  EXPECT_EQ(ScreenCursor(), TCursor::crHourGlass);
}

// OK is pressed first, but the label SET002 is wrong, so a second box comes and Cancel ends the
// request with the refusal.
TEST_F(RemovableDisk, CancelInTheBoxRefusesAndPutsTheCursorBack) {
  ScriptedInterface ui({IDOK, IDCANCEL});
  SetScreenCursor(TCursor::crHourGlass);
  ScriptedLabels labels({"SET002"});
  try {
    unzip_.LoadDisk(3);
    FAIL() << "the refusal in the box was not heard";
  } catch (const EUserCanceled& error) {
    EXPECT_EQ(error.Message(), kRefusal);
  }
  ExpectInsertDiskBoxes(ui, 2);
  EXPECT_EQ(ScreenCursor(), TCursor::crHourGlass);
  EXPECT_FALSE(unzip_.ArchiveIsOpen());
}

// With the label check off, the first OK takes whatever disk holds the file, and no label is read.
TEST_F(RemovableDisk, WithoutLabelCheckAnyDiskWithTheFileIsTaken) {
  ScriptedInterface ui({IDOK});
  SetScreenCursor(TCursor::crHourGlass);
  ScriptedLabels labels({"SOMETHING"});
  unzip_.SetCheckVolumeLabels(false);
  EXPECT_EQ(ReadAll(*unzip_.LoadDisk(3)), "a disk");
  ExpectInsertDiskBoxes(ui, 1);
  EXPECT_TRUE(labels.asked.empty());
}

// The file is deleted, so every OK is followed by another box until Cancel ends the request on the
// third.
TEST_F(RemovableDisk, DiskWithoutTheFileIsAskedForAgain) {
  // Unlike a numbered part, the file may yet come with the next disk the user inserts.
  ScriptedInterface ui({IDOK, IDOK, IDCANCEL});
  ScriptedLabels labels({"SET003"});
  DeleteFile(Name("arch.zip"));
  EXPECT_THROW(unzip_.LoadDisk(3), EUserCanceled);
  ExpectInsertDiskBoxes(ui, 3);
}

// ---------------------------------------------------------------------------------------------
// Sets read and extracted across their disks

std::vector<SpannedEntrySpec> SampleEntries() {
  // Indexes matter to the cut cases. Index 0 is first.txt, 1 is the directory, 2 is the
  // 100000-byte big.bin and 5 is last.txt. Two entries carry comments, so that comments are read
  // across disks too.
  return {
      {.name = "first.txt", .data = Filler(700, 1)},
      {.name = "docs/", .data = ""},
      {.name = "docs/big.bin", .data = Filler(100000, 2), .comment = "the big one"},
      {.name = "docs/empty.txt", .data = ""},
      {.name = "docs/small.txt", .data = Filler(90, 3)},
      {.name = "last.txt", .data = Filler(5000, 4), .comment = "at the end"},
  };
}

// A named way of cutting the sample set into disks, given as offsets within the unsplit archive.
struct CutCase {
  const char* name;
  // The cuts for the sample entries, from where their records lie.
  std::function<std::vector<uint32_t>(const SpannedPositions&)> cuts;
};

// Fixture that writes a spanned set in numbered parts. The component is given the last part under
// the name arch.zip.
class SpannedSet : public testing::Test {
 protected:
  // Writes the parts as arch.001, arch.002, ..., the last one also as arch.zip, which the
  // component is given.
  void WriteNumbered(const std::vector<std::string>& parts) {
    parts_ = static_cast<int32_t>(parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
      WriteFile(dir_.Path() / Format("arch.%3.3d", static_cast<int>(i + 1)), parts[i]);
    WriteFile(dir_.Path() / "arch.zip", parts.back());
    unzip_.SetZipName(FromOsPath(dir_ / "arch.zip"));
    // Records each disk the component asks for, then leaves the answer to the default handler,
    // which names the numbered part.
    unzip_.OnGetNextDisk = [this](TUnZip& sender, int32_t disk, std::string& fName) {
      requests_.push_back(disk);
      sender.DefaultGetNextDisk(sender, disk, fName);
    };
  }
  // Extracts every entry into out, recreating directories and overwriting, and returns what
  // ExtractFiles returns.
  int32_t ExtractAll() {
    unzip_.DoAll = true;
    unzip_.RecreateDirs = true;
    unzip_.OverwriteMode = TUZOverwriteMode::Always;
    unzip_.SetDestDir(FromOsPath(Dest().string()));
    return unzip_.ExtractFiles();
  }
  fs::path Dest() const { return dir_.Path() / "out"; }
  // Names ending in "/" must exist as directories. Any other name must hold its data.
  void ExpectExtracted(const std::vector<SpannedEntrySpec>& entries) {
    for (const SpannedEntrySpec& e : entries) {
      const fs::path path = Dest() / e.name;
      if (e.name.back() == '/') {
        EXPECT_TRUE(fs::is_directory(path)) << e.name;
      } else {
        EXPECT_EQ(ReadFile(path), e.data) << e.name;
      }
    }
  }
  // The disk that ZipName names, counting from 0.
  int32_t DiskOfZipName() const {
    const std::string ext = ExtractFileExt(unzip_.ZipName());
    return ext == ".zip" ? parts_ - 1 : std::stoi(ext.substr(1)) - 1;
  }

  TempDir dir_;
  TUnZip unzip_;
  int32_t parts_ = 0;
  std::vector<int32_t> requests_;
};

class SpannedCuts : public SpannedSet, public testing::WithParamInterface<CutCase> {};

// Checks names, comments and the set comment read across the disks. CurrentDisk must agree with
// the part ZipName ends on. Then everything is extracted and compared.
TEST_P(SpannedCuts, CatalogueAndDataAreReadAcrossTheDisks) {
  SpannedZipSpec spec{.entries = SampleEntries(), .comment = "set comment"};
  spec.cuts = GetParam().cuts(PositionsOf(spec));
  WriteNumbered(BuildSpannedZip(spec));

  unzip_.LoadCatalogue();
  ASSERT_EQ(unzip_.EntryCount(), static_cast<int32_t>(spec.entries.size()));
  for (size_t i = 0; i < spec.entries.size(); ++i) {
    std::string name = spec.entries[i].name;
    // FullName returns backslashes, so the stored names are converted before comparing.
    for (char& c : name)
      if (c == '/') c = '\\';
    EXPECT_EQ(unzip_.Entry(static_cast<int32_t>(i)).FullName(), name);
    EXPECT_EQ(unzip_.EntryComment(static_cast<int32_t>(i)), spec.entries[i].comment);
  }
  EXPECT_EQ(unzip_.ArchiveComment(), "set comment");
  EXPECT_EQ(unzip_.SpanMode(), TSpanMode::smFiles);
  EXPECT_EQ(unzip_.CurrentDisk(), DiskOfZipName());

  EXPECT_EQ(ExtractAll(), static_cast<int32_t>(spec.entries.size()));
  ExpectExtracted(spec.entries);
  // Disks are asked for in turn and never beyond the set.
  for (int32_t disk : requests_) EXPECT_LE(disk, parts_);
  EXPECT_FALSE(unzip_.ArchiveIsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    MultiDisk, SpannedCuts,
    testing::Values(
        // The big entry runs over two ends of disks, one of them inside a 32768-byte chunk.
        CutCase{
            "DataOverSeveralDisks",
            [](const SpannedPositions& p) {
              // Both cuts fall inside big.bin's 100000 bytes of data.
              return std::vector<uint32_t>{p.localHeaders[2] + 20000, p.localHeaders[2] + 70000};
            }},
        CutCase{"DirectoryOnAnEarlierDisk",
                [](const SpannedPositions& p) {
                  // The cuts put the central headers of entries 0 to 2 on the disk that also holds
                  // local headers 3 to 5.
                  return std::vector<uint32_t>{p.localHeaders[3], p.centralHeaders[3]};
                }},
        CutCase{"CentralHeaderCutInItsFixedPart",
                [](const SpannedPositions& p) {
                  // Ten bytes into the central header of big.bin, so its fixed part continues on
                  // the next disk.
                  return std::vector<uint32_t>{p.localHeaders[2] + 5000, p.centralHeaders[2] + 10};
                }},
        CutCase{"EndRecordAloneOnTheLastDisk",
                [](const SpannedPositions& p) {
                  // The whole directory starts a disk of its own and the end record has the last
                  // disk to itself.
                  return std::vector<uint32_t>{p.centralHeaders[0], p.endRecord};
                }},
        CutCase{"DataBeginsOnTheNextDisk",
                [](const SpannedPositions& p) {
                  // The local header of first.txt ends exactly where its disk ends.
                  return std::vector<uint32_t>{p.localHeaders[0] + 30 + 9, p.localHeaders[5]};
                }},
        CutCase{"EveryRecordOnItsOwnDisk",
                [](const SpannedPositions& p) {
                  // Local header 0 is at offset 0 already, so the cuts start from the second local
                  // header. Every central header and the end record then begin a disk of their
                  // own.
                  std::vector<uint32_t> cuts(p.localHeaders.begin() + 1, p.localHeaders.end());
                  cuts.insert(cuts.end(), p.centralHeaders.begin(), p.centralHeaders.end());
                  cuts.push_back(p.endRecord);
                  return cuts;
                }}),
    [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// The cuts give three parts. The loader reads the end record from arch.zip, then reads the
// directory on arch.002 and stays there. The end record names the last disk as 2, counting from 0.
TEST_F(SpannedSet, CurrentDiskIsTheDiskLeftOpenByTheLoader) {
  // The directory ends with its disk and the end record has the last disk to itself; without
  // an archive comment nothing takes the loader there.
  SpannedZipSpec spec{.entries = SampleEntries()};
  const SpannedPositions p = PositionsOf(spec);
  spec.cuts = {p.centralHeaders[0], p.endRecord};
  WriteNumbered(BuildSpannedZip(spec));
  unzip_.KeepZipOpen = true;
  unzip_.LoadCatalogue();
  EXPECT_EQ(unzip_.ZipName(), FromOsPath(dir_ / "arch.002"));
  EXPECT_EQ(unzip_.CurrentDisk(), 1);
  EXPECT_EQ(unzip_.EndRecord().ThisDiskNumber, 2);
  EXPECT_EQ(ExtractAll(), static_cast<int32_t>(spec.entries.size()));
  ExpectExtracted(spec.entries);
}

// Sorted by name the view starts with a.txt, yet extraction goes in archive order. That way disks
// 1, 2 and 3 are asked for once each, in turn, and the name order is in force again afterwards.
TEST_F(SpannedSet, SortedViewIsArchiveOrderDuringExtractionAndComesBack) {
  const std::vector<SpannedEntrySpec> entries = {{.name = "c.txt", .data = Filler(3000, 5)},
                                                 {.name = "b.txt", .data = Filler(3000, 6)},
                                                 {.name = "a.txt", .data = Filler(3000, 7)}};
  SpannedZipSpec spec{.entries = entries};
  const SpannedPositions p = PositionsOf(spec);
  // Each file's data run over into the next disk, and the directory begins a disk of its own.
  spec.cuts = {p.localHeaders[1] + 100, p.localHeaders[2] + 100, p.centralHeaders[0]};
  WriteNumbered(BuildSpannedZip(spec));
  unzip_.SortMode = TZipSortMode::ByName;
  unzip_.LoadCatalogue();
  ASSERT_EQ(unzip_.EntryName(0), "a.txt");

  std::vector<std::string> started;
  // The index passed is one of the view in force during extraction, so it must name the file being
  // started.
  unzip_.OnStartUnZip = [&](TUnZip& sender, int32_t index, std::string& fName, bool&) {
    EXPECT_EQ(ExtractFileName(fName), sender.EntryName(index));
    started.push_back(sender.EntryName(index));
  };
  EXPECT_EQ(ExtractAll(), 3);
  EXPECT_EQ(started, (std::vector<std::string>{"c.txt", "b.txt", "a.txt"}));
  EXPECT_EQ(requests_, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(unzip_.SortMode, TZipSortMode::ByName);
  EXPECT_EQ(unzip_.EntryName(0), "a.txt");
  ExpectExtracted(entries);
}

// arch.002 is removed, so the request for disk 2 meets a missing part. The extraction throws the
// refusal after first.txt and docs/, and OnUnZipComplete still reports those 2.
TEST_F(SpannedSet, MissingPartEndsTheExtractionWithTheRefusal) {
  SpannedZipSpec spec{.entries = SampleEntries()};
  const SpannedPositions p = PositionsOf(spec);
  spec.cuts = {p.localHeaders[2] + 20000, p.localHeaders[2] + 70000, p.centralHeaders[0]};
  WriteNumbered(BuildSpannedZip(spec));
  fs::remove(dir_.Path() / "arch.002");
  std::vector<int32_t> completed;
  unzip_.OnUnZipComplete = [&completed](TUnZip&, int32_t count) { completed.push_back(count); };
  try {
    ExtractAll();
    FAIL() << "a missing part went unnoticed";
  } catch (const EUserCanceled& error) {
    EXPECT_EQ(error.Message(), kRefusal);
  }
  // first.txt and docs/ came before the missing disk.
  EXPECT_EQ(completed, std::vector<int32_t>{2});
  EXPECT_EQ(ReadFile(Dest() / "first.txt"), spec.entries[0].data);
  EXPECT_FALSE(unzip_.ArchiveIsOpen());
}

// Declaring 200000 bytes for last.txt makes its data run past the end of the last disk. That is
// reported as a premature end, without asking for a disk beyond the set.
TEST_F(SpannedSet, DataClaimedPastTheLastDiskIsAPrematureEnd) {
  std::vector<SpannedEntrySpec> entries = SampleEntries();
  entries.back().declaredSize = 200000;  // more than the rest of the set holds
  SpannedZipSpec spec{.entries = entries};
  const SpannedPositions p = PositionsOf(spec);
  spec.cuts = {p.localHeaders[2] + 20000, p.localHeaders[5]};
  WriteNumbered(BuildSpannedZip(spec));
  try {
    ExtractAll();
    FAIL() << "data past the end of the set went unnoticed";
  } catch (const EFatalUnzipError& error) {
    EXPECT_EQ(error.Message(), "Premature end of file reached");
  }
  for (int32_t disk : requests_) EXPECT_LE(disk, parts_);
}

// The end record announces 7 entries while the directory holds 6. The loading fails with a bad
// archive and leaves the catalogue empty.
TEST_F(SpannedSet, MoreEntriesAnnouncedThanTheDirectoryHoldsIsABadArchive) {
  SpannedZipSpec spec{.entries = SampleEntries(), .totalEntries = 7};
  const SpannedPositions p = PositionsOf(spec);
  spec.cuts = {p.localHeaders[3], p.centralHeaders[2]};
  WriteNumbered(BuildSpannedZip(spec));
  try {
    unzip_.LoadCatalogue();
    FAIL() << "a directory short of its entries was accepted";
  } catch (const EBadZipFile& error) {
    EXPECT_EQ(error.Message(), "Not a valid zip file!");
  }
  // What follows the last header is the end record, not a header cut short by its disk.
  for (int32_t disk : requests_) EXPECT_LE(disk, parts_);
  EXPECT_EQ(unzip_.EntryCount(), 0);
}

}  // namespace
