#include "tools/folder-encrypt/zip_writer.h"

#include <zlib.h>

#include <array>
#include <fstream>
#include <limits>

#include "platform/random_bytes.h"
#include "support/secure_wipe.h"
#include "tools/folder-encrypt/pkware_encryptor.h"
#include "unzip/extra_field.h"
#include "unzip/winzip_aes.h"

namespace {

constexpr size_t kChunk = 65536;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint16_t kMadeByUnix = (3 << 8) | 20;
constexpr uint16_t kVersionNeeded = 20;
constexpr uint16_t kVersionNeededAes = 51;
constexpr uint16_t kDeflated = 8;
constexpr uint32_t kDosDirectory = 0x10;
constexpr uint32_t kDosReadOnly = 0x01;
// The reader keeps sizes, offsets and the trailer in signed 32-bit fields.
constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();

class TBytes {
 public:
  explicit TBytes(std::vector<uint8_t>& to) : to_(to) {}
  TBytes& U16(uint32_t v) {
    to_.push_back(static_cast<uint8_t>(v));
    to_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  TBytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  TBytes& Text(const std::string& s) {
    to_.insert(to_.end(), s.begin(), s.end());
    return *this;
  }

 private:
  std::vector<uint8_t>& to_;
};

uint32_t ExternalAttributes(uint32_t unixMode, bool directory) {
  uint32_t dos = directory ? kDosDirectory : 0;
  if (!directory && (unixMode & 0200) == 0) dos |= kDosReadOnly;
  return (unixMode << 16) | dos;
}

template <size_t N>
std::array<uint8_t, N> RandomBytes() {
  std::array<uint8_t, N> bytes{};
  if (!FillRandom(bytes.data(), bytes.size()))
    throw EPackError("the system's random source failed");
  return bytes;
}

uint8_t StrengthOf(TPackCipher cipher) { return cipher == TPackCipher::Aes128 ? 1 : 3; }

std::ifstream OpenSource(const std::filesystem::path& source) {
  std::ifstream in(source, std::ios::binary);
  if (!in) throw EPackError("cannot read " + source.string());
  return in;
}

// First pass: the CRC-32 and the length, which the encryption header needs
// before any data are written.
uint32_t CrcOfFile(const std::filesystem::path& source, uint64_t& size) {
  std::ifstream in = OpenSource(source);
  std::vector<char> buffer(kChunk);
  uLong crc = crc32(0, nullptr, 0);
  size = 0;
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = in.gcount();
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
    size += static_cast<uint64_t>(got);
  }
  if (!in.eof()) throw EPackError("cannot read " + source.string());
  return static_cast<uint32_t>(crc);
}

}  // namespace

TZipWriter::TZipWriter(std::ostream& out, std::string password, TPackCipher cipher)
    : out_(out), password_(std::move(password)), cipher_(cipher), start_(out.tellp()) {}

TZipWriter::~TZipWriter() { SecureWipe(password_); }

int64_t TZipWriter::Offset() { return static_cast<int64_t>(out_.tellp() - start_); }

void TZipWriter::CheckCapacity(int64_t value, const std::string& what) const {
  if (value > kLimit) throw EPackError(what + " is too large for the archive (2 GiB limit)");
}

void TZipWriter::Put(const std::vector<uint8_t>& bytes) {
  out_.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  if (!out_) throw EPackError("cannot write the output file");
}

void TZipWriter::WriteLocalHeader(const TCentralRecord& r) {
  std::vector<uint8_t> bytes;
  TBytes(bytes)
      .U32(0x04034b50)
      .U16(r.VersionNeeded)
      .U16(r.Flags)
      .U16(r.Method)
      .U32(r.DosDateTime)
      .U32(r.Crc)
      .U32(r.CompressedSize)
      .U32(r.UncompressedSize)
      .U16(static_cast<uint32_t>(r.Name.size()))
      .U16(static_cast<uint32_t>(r.Extra.size()))
      .Text(r.Name)
      .Text(r.Extra);
  Put(bytes);
}

void TZipWriter::WriteCentralHeader(const TCentralRecord& r) {
  std::vector<uint8_t> bytes;
  TBytes(bytes)
      .U32(0x02014b50)
      .U16(kMadeByUnix)
      .U16(r.VersionNeeded)
      .U16(r.Flags)
      .U16(r.Method)
      .U32(r.DosDateTime)
      .U32(r.Crc)
      .U32(r.CompressedSize)
      .U32(r.UncompressedSize)
      .U16(static_cast<uint32_t>(r.Name.size()))
      .U16(static_cast<uint32_t>(r.Extra.size()))
      .U16(0)  // comment
      .U16(0)  // disk number start
      .U16(0)  // internal attributes
      .U32(r.ExternalAttributes)
      .U32(r.LocalOffset)
      .Text(r.Name)
      .Text(r.Extra);
  Put(bytes);
}

void TZipWriter::AddDirectory(const std::string& name, const TEntryMeta& meta) {
  if (records_.size() >= 0xFFFF) throw EPackError("too many entries for one archive");
  TCentralRecord r;
  r.Name = name;
  r.Flags = kFlagUtf8;
  r.DosDateTime = meta.DosDateTime;
  r.ExternalAttributes = ExternalAttributes(meta.UnixMode, true);
  const int64_t offset = Offset();
  CheckCapacity(offset, "the folder");
  r.LocalOffset = static_cast<uint32_t>(offset);
  WriteLocalHeader(r);
  records_.push_back(r);
}

void TZipWriter::AddFile(const std::string& name, const std::filesystem::path& source,
                         const TEntryMeta& meta) {
  if (records_.size() >= 0xFFFF) throw EPackError("too many entries for one archive");
  TCentralRecord r;
  r.Name = name;
  r.Flags = kFlagUtf8 | kFlagEncrypted;
  r.Method = kDeflated;
  r.DosDateTime = meta.DosDateTime;
  r.ExternalAttributes = ExternalAttributes(meta.UnixMode, false);
  const int64_t offset = Offset();
  CheckCapacity(offset, "the folder");
  r.LocalOffset = static_cast<uint32_t>(offset);
  if (cipher_ == TPackCipher::ZipCrypto)
    AddPkwareFile(r, source);
  else
    AddAesFile(r, source);
  records_.push_back(r);
}

// The sizes are known only once the data are written.
void TZipWriter::PatchSizes(const TCentralRecord& r) {
  const auto end = out_.tellp();
  out_.seekp(start_ + static_cast<std::streamoff>(r.LocalOffset) + 18);
  std::vector<uint8_t> sizes;
  TBytes(sizes).U32(r.CompressedSize).U32(r.UncompressedSize);
  Put(sizes);
  out_.seekp(end);
}

void TZipWriter::AddPkwareFile(TCentralRecord& r, const std::filesystem::path& source) {
  uint64_t size = 0;
  r.Crc = CrcOfFile(source, size);
  CheckCapacity(static_cast<int64_t>(size), source.string());
  r.UncompressedSize = static_cast<uint32_t>(size);
  WriteLocalHeader(r);
  TPkwareEncryptor cipher(password_);
  const auto header = cipher.MakeHeader(r.Crc, RandomBytes<10>());
  Put(std::vector<uint8_t>(header.begin(), header.end()));
  uint32_t crcAgain = 0;
  uint64_t sizeAgain = 0;
  const uint64_t compressed = Deflate(
      source, [&](uint8_t* data, size_t count) { cipher.EncryptBuffer(data, count); }, crcAgain,
      sizeAgain);
  if (crcAgain != r.Crc || sizeAgain != size) {
    throw EPackError(source.string() + " changed while it was being packed");
  }
  CheckCapacity(static_cast<int64_t>(compressed + header.size()), source.string());
  r.CompressedSize = static_cast<uint32_t>(compressed + header.size());
  PatchSizes(r);
}

// AE-2: the CRC stays 0, since a CRC of the plaintext beside the ciphertext would tell an
// attacker about the content; the authentication code covers the data instead.
void TZipWriter::AddAesFile(TCentralRecord& r, const std::filesystem::path& source) {
  const uint8_t strength = StrengthOf(cipher_);
  r.VersionNeeded = kVersionNeededAes;
  r.Method = extra_field::kWinZipAesMethod;
  extra_field::Append(r.Extra, extra_field::kWinZipAes,
                      extra_field::EncodeWinZipAes({2, strength, kDeflated}));
  WriteLocalHeader(r);
  const auto salt = RandomBytes<winzip_aes::kMaxSaltSize>();
  TWinZipAes aes;
  const TWinZipAes::TVerifier verifier = aes.Begin(password_, strength, salt.data());
  std::vector<uint8_t> header(salt.begin(), salt.begin() + winzip_aes::SaltSize(strength));
  header.insert(header.end(), verifier.begin(), verifier.end());
  Put(header);
  uint32_t crc = 0;
  uint64_t size = 0;
  const uint64_t compressed = Deflate(
      source, [&](uint8_t* data, size_t count) { aes.Encrypt(data, count); }, crc, size);
  const TWinZipAes::TCode code = aes.Code();
  Put(std::vector<uint8_t>(code.begin(), code.end()));
  const uint64_t total = compressed + static_cast<uint64_t>(winzip_aes::Overhead(strength));
  CheckCapacity(static_cast<int64_t>(total), source.string());
  r.CompressedSize = static_cast<uint32_t>(total);
  r.UncompressedSize = static_cast<uint32_t>(size);
  PatchSizes(r);
}

uint64_t TZipWriter::Deflate(const std::filesystem::path& source,
                             const std::function<void(uint8_t*, size_t)>& encrypt, uint32_t& crc,
                             uint64_t& size) {
  std::ifstream in = OpenSource(source);
  uint64_t compressed = 0;
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw EPackError("cannot start the compressor");
  }
  std::vector<char> input(kChunk);
  std::vector<uint8_t> output(kChunk);
  uLong running = crc32(0, nullptr, 0);
  size = 0;
  int flush = Z_NO_FLUSH;
  try {
    do {
      in.read(input.data(), static_cast<std::streamsize>(input.size()));
      const auto got = in.gcount();
      if (!in && !in.eof()) throw EPackError("cannot read " + source.string());
      running =
          crc32(running, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(got));
      size += static_cast<uint64_t>(got);
      CheckCapacity(static_cast<int64_t>(size), source.string());
      flush = in.eof() ? Z_FINISH : Z_NO_FLUSH;
      z.next_in = reinterpret_cast<Bytef*>(input.data());
      z.avail_in = static_cast<uInt>(got);
      do {
        z.next_out = output.data();
        z.avail_out = static_cast<uInt>(output.size());
        deflate(&z, flush);
        const size_t produced = output.size() - z.avail_out;
        encrypt(output.data(), produced);
        out_.write(reinterpret_cast<const char*>(output.data()),
                   static_cast<std::streamsize>(produced));
        if (!out_) throw EPackError("cannot write the output file");
        compressed += produced;
        CheckCapacity(static_cast<int64_t>(compressed), source.string());
      } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
  } catch (...) {
    deflateEnd(&z);
    SecureWipe(input.data(), input.size());
    throw;
  }
  deflateEnd(&z);
  SecureWipe(input.data(), input.size());
  crc = static_cast<uint32_t>(running);
  return compressed;
}

int64_t TZipWriter::Finish() {
  const int64_t centralStart = Offset();
  CheckCapacity(centralStart, "the folder");
  for (const auto& r : records_) WriteCentralHeader(r);
  const int64_t centralSize = Offset() - centralStart;
  std::vector<uint8_t> bytes;
  TBytes(bytes)
      .U32(0x06054b50)
      .U16(0)
      .U16(0)
      .U16(static_cast<uint32_t>(records_.size()))
      .U16(static_cast<uint32_t>(records_.size()))
      .U32(static_cast<uint32_t>(centralSize))
      .U32(static_cast<uint32_t>(centralStart))
      .U16(0);
  Put(bytes);
  const int64_t length = Offset();
  // The trailer that follows holds length + 4 as a signed 32-bit value.
  CheckCapacity(length + 4, "the folder");
  return length;
}
