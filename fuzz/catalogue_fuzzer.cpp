// The catalogue loader on any bytes, under each answer to a missing end record, and once more
// with a zip configuration file beside the archive. A load either fails with one of the reader's
// exceptions or yields a catalogue whose every entry, comment and sorted view can be read back.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "fuzz/fuzz_sandbox.h"
#include "unzip/unzip_component.h"

namespace {

constexpr TIncompleteZipMode kModes[] = {TIncompleteZipMode::izAssumeMulti,
                                         TIncompleteZipMode::izAssumeBad,
                                         TIncompleteZipMode::izAssumeNotAZip};

// Touches every field a listing shows, so a bad record is read as a user would read it.
// Unsigned, so that ZIP64 sizes add up without overflow.
uint64_t WalkEntries(TUnZip& unzip) {
  uint64_t sum = 0;
  for (int32_t i = 0; i < unzip.EntryCount(); ++i) {
    const TZipHeaderInfo& entry = unzip.Entry(i);
    sum += static_cast<uint64_t>(entry.CompressedSize) +
           static_cast<uint64_t>(entry.UncompressedSize) + entry.CRC32;
    sum += entry.FileName().size() + entry.Directory().size();
    sum += unzip.EntryName(i).size();
    try {
      sum += unzip.EntryComment(i).size();
    } catch (const Exception&) {
      // A comment that lies beyond the end of the file.
    }
  }
  return sum;
}

void LoadAndWalk(const std::string& archive, TIncompleteZipMode mode, TZipSortMode order) {
  TUnZip unzip;
  unzip.IncompleteZipMode = mode;
  unzip.SetZipName(archive);
  try {
    unzip.LoadCatalogue();
  } catch (const Exception&) {
    FUZZ_CHECK(unzip.EntryCount() == 0);
    return;
  }
  const int32_t count = unzip.EntryCount();
  WalkEntries(unzip);
  try {
    (void)unzip.ArchiveComment();
  } catch (const Exception&) {
  }
  unzip.ApplySortMode(order);
  FUZZ_CHECK(unzip.EntryCount() == count);
  WalkEntries(unzip);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzSandbox sandbox;
  const auto order = static_cast<TZipSortMode>(size % 8);
  const std::string archive = sandbox.Write("archive.zip", data, size);
  for (TIncompleteZipMode mode : kModes) LoadAndWalk(archive, mode, order);
  // The same bytes split into an archive and the zip configuration file beside it, which the
  // loader reads when the archive has no usable end record.
  const size_t half = size / 2;
  const std::string first = sandbox.Write("split.zip", data, half);
  sandbox.Write("split.zfc", data + half, size - half);
  LoadAndWalk(first, TIncompleteZipMode::izAssumeMulti, order);
  return 0;
}
