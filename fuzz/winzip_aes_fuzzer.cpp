// One WinZip AES entry around any bytes: the input is
//   [2 bytes: uncompressed size][2 bytes: extra block length L][L bytes: extra block][data]
// and becomes a one-entry archive (method 99, encrypted, the block in the local and the central
// header, data = salt, verifier, encrypted data and code). The seeds are 7-Zip's and
// libarchive's entries under the password "secret", so mutations reach the verifier, the
// decryption, the decoders under it and the authentication. Whatever the bytes:
//  - a 0x9901 field the reader accepts is written back by the encoder byte for byte;
//  - the extraction ends with a count or one of the reader's exceptions;
//  - the file is never larger than the entry declares, nothing lands outside the destination,
//    and a file that fails its check does not remain.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "fuzz/fuzz_sandbox.h"
#include "platform/file_paths.h"
#include "unzip/extra_field.h"
#include "unzip/unzip_component.h"

namespace fs = std::filesystem;

namespace {

void Put16(std::string& out, uint32_t value) {
  extra_field::Put16(out, static_cast<uint16_t>(value));
}

// Local header, data, central header and end record of one entry named "f".
std::string OneEntryArchive(uint16_t uncompressed, std::string_view extra, std::string_view data) {
  auto fields = [&](std::string& out) {
    Put16(out, 51);      // version needed
    Put16(out, 0x0001);  // encrypted
    Put16(out, extra_field::kWinZipAesMethod);
    extra_field::Put32(out, 0x21000000);  // 1996-08-00 00:00
    extra_field::Put32(out, 0);           // CRC: AE-2 leaves it 0
    extra_field::Put32(out, static_cast<uint32_t>(data.size()));
    extra_field::Put32(out, uncompressed);
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(extra.size()));
  };
  std::string zip;
  extra_field::Put32(zip, 0x04034B50);
  fields(zip);
  zip += "f";
  zip += extra;
  zip += data;
  const size_t central = zip.size();
  extra_field::Put32(zip, 0x02014B50);
  Put16(zip, 0x0314);  // made on Unix
  fields(zip);
  Put16(zip, 0);                        // comment
  Put16(zip, 0);                        // disk
  Put16(zip, 0);                        // internal attributes
  extra_field::Put32(zip, 0x81A40000);  // -rw-r--r--
  extra_field::Put32(zip, 0);           // local header offset
  zip += "f";
  zip += extra;
  const size_t centralSize = zip.size() - central;
  extra_field::Put32(zip, 0x06054B50);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, 1);
  Put16(zip, 1);
  extra_field::Put32(zip, static_cast<uint32_t>(centralSize));
  extra_field::Put32(zip, static_cast<uint32_t>(central));
  Put16(zip, 0);
  return zip;
}

void CheckFieldCodec(std::string_view block) {
  for (const extra_field::TField& field : extra_field::Split(block)) {
    if (field.Id != extra_field::kWinZipAes) continue;
    if (const auto decoded = extra_field::DecodeWinZipAes(field.Data))
      FUZZ_CHECK(extra_field::EncodeWinZipAes(*decoded) == field.Data);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzSandbox sandbox;
  static const fs::path destination = sandbox.Root() / "out";
  if (size < 4) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const uint16_t uncompressed = extra_field::Get16(input, 0);
  const size_t extraSize = std::min<size_t>(extra_field::Get16(input, 2), size - 4);
  const std::string_view extra = input.substr(4, extraSize);
  CheckFieldCodec(extra);
  const std::string zip = OneEntryArchive(uncompressed, extra, input.substr(4 + extraSize));
  const std::string archive =
      sandbox.Write("archive.zip", reinterpret_cast<const uint8_t*>(zip.data()), zip.size());
  TFuzzSandbox::Remove(destination);

  TUnZip unzip;
  unzip.SetZipName(archive);
  unzip.Password = "secret";
  unzip.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
  unzip.SetDestDir(FromOsPath(destination.string()));
  unzip.RecreateDirs = true;
  unzip.DoAll = true;
  unzip.OverwriteMode = TUZOverwriteMode::Always;
  bool failed = false;
  unzip.OnBadCRC = [&](TUnZip&, uint32_t, uint32_t, int32_t) { failed = true; };
  int32_t extracted = 0;
  try {
    extracted = unzip.ExtractFiles();
  } catch (const Exception&) {
    return 0;
  }
  std::error_code ec;
  for (const auto& item : fs::recursive_directory_iterator(sandbox.Root(), ec)) {
    if (item.path() == sandbox.Root() / "archive.zip") continue;
    FUZZ_CHECK(item.path() == destination || item.path() == destination / "f");
    if (item.path() == destination / "f") {
      FUZZ_CHECK(item.file_size() <= uncompressed);
      FUZZ_CHECK(extracted == 1 && !failed);
    }
  }
  return 0;
}
