// Any bytes as the inner archive of a sealed payload: the packer's writer seals them under the
// password "secret" (one AES-256 entry carrying the seal field), and the reader opens the seal
// and restores the inner archive through its decrypting stream, as the packed program does. The
// seeds are the archives the tests use, so mutations reach the inner catalogue and data read
// through that stream. Whatever the bytes:
//  - the seal the writer made opens with its password (or the inner catalogue is refused with
//    one of the reader's exceptions), and the extraction keeps the invariants of
//    fuzz/checked_extraction.h;
//  - with one byte of the sealed entry's data flipped (where, the input decides), nothing opens:
//    the verifier or the authentication code refuses it before anything is restored.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "fuzz/checked_extraction.h"
#include "fuzz/fuzz_sandbox.h"
#include "pack/zip_writer.h"
#include "unzip/extra_field.h"
#include "unzip/sealed_payload.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = "secret";
// Salt, password verifier before the data; the authentication code after them.
constexpr size_t kAesOverhead = 16 + 2 + 10;

std::string Seal(std::string_view inner) {
  std::ostringstream out;
  // The salt need not be secret here; a fixed one keeps a finding reproducible.
  TWriterOptions options{1, [](uint8_t* buffer, size_t size) {
                           for (size_t i = 0; i < size; ++i) buffer[i] = static_cast<uint8_t>(i);
                           return true;
                         }};
  TZipWriter writer(out, kPassword, TPackCipher::Sealed, options);
  TEntryMeta meta;
  meta.DosDateTime = 0x21000000;
  meta.UnixMode = 0100600;
  meta.Size = inner.size();
  std::string seal;
  extra_field::Append(seal, extra_field::kSealed, extra_field::EncodeSealed());
  writer.AddEncryptedStream("folder.zip", meta, seal, [&](std::ostream& stream) {
    stream.write(inner.data(), static_cast<std::streamsize>(inner.size()));
  });
  writer.Finish();
  return out.str();
}

TSealedOpen Open(TUnZip& unzip, const std::string& archive) {
  unzip.SetZipName(archive);
  unzip.Password = kPassword;
  unzip.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
  unzip.LoadCatalogue();
  return OpenSealedPayload(unzip);
}

// The sealed archive with one byte of its entry's data (salt, verifier, ciphertext or code)
// changed; the entry's data follow its local header, which is the archive's first.
std::string Tampered(std::string sealed, size_t innerSize, uint64_t choice) {
  const size_t dataStart = 30 + extra_field::Get16(sealed, 26) + extra_field::Get16(sealed, 28);
  const size_t at = dataStart + choice % (innerSize + kAesOverhead);
  sealed[at] = static_cast<char>(sealed[at] ^ (1 + (choice >> 32) % 255));
  return sealed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzSandbox sandbox;
  static const fs::path destination = sandbox.Root() / "out" / "a" / "b";
  const std::string_view inner(reinterpret_cast<const char*>(data), size);
  const std::string sealed = Seal(inner);
  const fs::path archivePath = sandbox.Root() / "archive.zip";
  const size_t openBefore = checked_extraction::OpenFileCount();

  const std::string archive = sandbox.Write(
      "archive.zip", reinterpret_cast<const uint8_t*>(sealed.data()), sealed.size());
  TFuzzSandbox::Remove(sandbox.Root() / "out");
  {
    TUnZip unzip;
    bool opened = false;
    try {
      opened = Open(unzip, archive) == TSealedOpen::Opened;
      FUZZ_CHECK(opened);
    } catch (const Exception&) {
      // Bytes that are no archive: the inner catalogue is refused.
    }
    if (opened) checked_extraction::Extract(unzip, destination);
  }
  FUZZ_CHECK(checked_extraction::OpenFileCount() == openBefore);
  checked_extraction::CheckNothingOutside(sandbox.Root(), archivePath, destination);

  const std::string changed = Tampered(sealed, size, std::hash<std::string_view>()(inner));
  sandbox.Write("archive.zip", reinterpret_cast<const uint8_t*>(changed.data()), changed.size());
  {
    TUnZip unzip;
    TSealedOpen result = TSealedOpen::Damaged;
    try {
      result = Open(unzip, archive);
    } catch (const Exception&) {
      // Refused while reading: as good as Damaged.
    }
    FUZZ_CHECK(result == TSealedOpen::WrongPassword || result == TSealedOpen::Damaged);
  }
  FUZZ_CHECK(checked_extraction::OpenFileCount() == openBefore);
  return 0;
}
