// Extraction of any bytes as an archive into a fresh folder, once without a password and once
// with the one the seed archives use, as the window program runs it (every entry, directories
// recreated, existing files replaced). Whatever the bytes, the run must end with a count or one
// of the reader's exceptions, and:
//  - nothing appears in the sandbox outside the destination folder, and nothing is written
//    through a link the archive made: links may point anywhere (the dictionary aims them back
//    into the sandbox), but a write through one would land outside the destination, where it
//    is seen;
//  - no extracted file is larger than the entry that wrote it declares;
//  - all files together hold no more than the catalogue's declared sizes, however many central
//    headers name the same local header;
//  - every file the run opened is closed again.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "fuzz/fuzz_sandbox.h"
#include "platform/file_paths.h"
#include "unzip/unzip_component.h"

namespace fs = std::filesystem;

namespace {

// Archives that declare more than this are left alone: the data path bounds every file by its
// declared size, and writing gigabytes of it would only slow the fuzzer down.
constexpr int64_t kMaxDeclaredBytes = 2 << 20;

size_t OpenFileCount() {
  std::error_code ec;
  size_t count = 0;
  for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec))
    ++count;
  return count;
}

int64_t DeclaredBytes(const TUnZip& unzip) {
  int64_t total = 0;
  for (int32_t i = 0; i < unzip.EntryCount(); ++i)
    total += std::max<int64_t>(0, unzip.Entry(i).UncompressedSize);
  return total;
}

int64_t BytesOnDisk(const fs::path& folder) {
  int64_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_symlink()) continue;  // its target's bytes belong to whatever it points at
    if (it->is_regular_file()) total += static_cast<int64_t>(it->file_size());
  }
  return total;
}

void ExtractOnce(const std::string& archive, const fs::path& destination,
                 const std::string& password) {
  TUnZip unzip;
  unzip.SetZipName(archive);
  unzip.Password = password;
  unzip.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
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

bool IsWithin(const fs::path& path, const fs::path& folder) {
  const auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

// Only the archive, the destination folder and the folders on the way to it may be in the
// sandbox.
void CheckNothingOutside(const fs::path& root, const fs::path& destination) {
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
    const fs::path& path = item.path();
    if (path == root / "archive.zip" || IsWithin(path, destination)) continue;
    if (item.is_directory() && IsWithin(destination, path)) continue;
    std::fprintf(stderr, "written outside the destination: %s\n", path.c_str());
    FUZZ_CHECK(false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzSandbox sandbox;
  // Deep enough that a name climbing out of "out" stays inside the sandbox, where it is seen.
  static const fs::path destination = sandbox.Root() / "out" / "a" / "b" / "c" / "d";
  const std::string archive = sandbox.Write("archive.zip", data, size);
  const size_t openBefore = OpenFileCount();
  for (const char* password : {"", "secret"}) {
    TFuzzSandbox::Remove(sandbox.Root() / "out");
    ExtractOnce(archive, destination, password);
    FUZZ_CHECK(OpenFileCount() == openBefore);
    CheckNothingOutside(sandbox.Root(), destination);
  }
  return 0;
}
