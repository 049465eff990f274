#pragma once
// One extraction into a fresh folder, as the window program runs it (every entry, directories
// recreated, existing files replaced), with the invariants every archive target holds the reader
// to. Whatever the archive, the run ends with a count or one of the reader's exceptions, and:
//  - nothing appears in the sandbox outside the destination folder, and nothing is written
//    through a link the archive made: links may point anywhere, but a write through one would
//    land outside the destination, where it is seen;
//  - no extracted file is larger than the entry that wrote it declares;
//  - all files together hold no more than the catalogue's declared sizes, however many central
//    headers name the same local header;
//  - every file the run opened is closed again.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "platform/file_paths.h"
#include "unzip/unzip_component.h"

namespace checked_extraction {

namespace fs = std::filesystem;

// Archives that declare more than this are left alone: the data path bounds every file by its
// declared size, and writing gigabytes of it would only slow the fuzzer down.
constexpr int64_t kMaxDeclaredBytes = 2 << 20;

inline size_t OpenFileCount() {
  std::error_code ec;
  size_t count = 0;
  for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec))
    ++count;
  return count;
}

inline int64_t DeclaredBytes(const TUnZip& unzip) {
  int64_t total = 0;
  for (int32_t i = 0; i < unzip.EntryCount(); ++i)
    total += std::max<int64_t>(0, unzip.Entry(i).UncompressedSize);
  return total;
}

inline int64_t BytesOnDisk(const fs::path& folder) {
  int64_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_symlink()) continue;  // its target's bytes belong to whatever it points at
    if (it->is_regular_file()) total += static_cast<int64_t>(it->file_size());
  }
  return total;
}

// Extracts what unzip has open (its archive named, its password set) into destination.
inline void Extract(TUnZip& unzip, const fs::path& destination) {
  unzip.SetDestDir(FromOsPath(destination.string()));
  unzip.RecreateDirs = true;
  unzip.DoAll = true;
  unzip.OverwriteMode = TUZOverwriteMode::Always;
  unzip.ReplaceReadOnly = true;
  int64_t declared = 0;
  unzip.OnStartUnZipInfo = [&](TUnZip& sender, int32_t, int64_t, bool& stopNow) {
    declared = DeclaredBytes(sender);
    stopNow = declared > kMaxDeclaredBytes;
  };
  unzip.OnEndUnZip = [](TUnZip& sender, int32_t index, const std::string& fName) {
    std::error_code ec;
    const fs::path path = ToOsPath(fName);
    // A link holds its target, which the entry's data declared; it is never followed.
    const auto size = fs::is_symlink(path, ec) ? fs::read_symlink(path, ec).native().size()
                                               : fs::file_size(path, ec);
    // The reader makes deep files through open folders; by its whole path the system refuses
    // to look one up past PATH_MAX, so there is nothing to measure.
    if (ec == std::errc::filename_too_long) return;
    FUZZ_CHECK(!ec);
    // A negative declared size (a damaged field) allows no byte at all.
    FUZZ_CHECK(static_cast<int64_t>(size) <=
               std::max<int64_t>(0, sender.Entry(index).UncompressedSize));
  };
  try {
    unzip.ExtractFiles();
  } catch (const Exception&) {
    // A damaged archive, a premature end, a name that cannot be a file: all reported.
  }
  FUZZ_CHECK(BytesOnDisk(destination) <= declared);
}

inline bool IsWithin(const fs::path& path, const fs::path& folder) {
  const auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

// Only the archive, the destination folder and the folders on the way to it may be in root.
inline void CheckNothingOutside(const fs::path& root, const fs::path& archive,
                                const fs::path& destination) {
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
    const fs::path& path = item.path();
    if (path == archive || IsWithin(path, destination)) continue;
    if (item.is_directory() && IsWithin(destination, path)) continue;
    std::fprintf(stderr, "written outside the destination: %s\n", path.c_str());
    FUZZ_CHECK(false);
  }
}

}  // namespace checked_extraction
