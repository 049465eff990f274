// Extraction of any bytes as an archive into a fresh folder, once without a password and once
// with the one the seed archives use, held to the invariants of fuzz/checked_extraction.h.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/checked_extraction.h"
#include "fuzz/fuzz_sandbox.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzSandbox sandbox;
  // Deep enough that a name climbing out of "out" stays inside the sandbox, where it is seen.
  static const fs::path destination = sandbox.Root() / "out" / "a" / "b" / "c" / "d";
  const std::string archive = sandbox.Write("archive.zip", data, size);
  const size_t openBefore = checked_extraction::OpenFileCount();
  for (const char* password : {"", "secret"}) {
    TFuzzSandbox::Remove(sandbox.Root() / "out");
    TUnZip unzip;
    unzip.SetZipName(archive);
    unzip.Password = password;
    unzip.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
    checked_extraction::Extract(unzip, destination);
    FUZZ_CHECK(checked_extraction::OpenFileCount() == openBefore);
    checked_extraction::CheckNothingOutside(sandbox.Root(), sandbox.Root() / "archive.zip",
                                            destination);
  }
  return 0;
}
