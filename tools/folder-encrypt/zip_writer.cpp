/*
 * Writes a ZIP archive into an output stream that may already hold other bytes, and counts every
 * ZIP offset from where the stream stood when the writer was built. Each Add call writes a local
 * header and its data at once, and keeps a TCentralRecord in records_. Finish then writes the
 * central directory from those records, adds ZIP64 end records when counts, sizes or offsets
 * overflow the classic fields, and returns the archive's length. File data come through an opener
 * that opens the source again on every call. The data are deflated raw and encrypted with either
 * the traditional PKWARE cipher or WinZip AES. The PKWARE path makes two passes, because its
 * header needs the CRC first. Sizes are patched into the local header afterwards by seeking back.
 * The password is held until destruction and wiped then.
 */
#include "tools/folder-encrypt/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "platform/file_paths.h"
#include "platform/file_services.h"
#include "platform/file_status.h"
#include "platform/random_bytes.h"
#include "support/secure_wipe.h"
#include "tools/folder-encrypt/pkware_encryptor.h"
#include "unzip/extra_field.h"
#include "unzip/winzip_aes.h"

namespace {

// Size of the read and deflate buffers: each read takes up to 64 KiB of the source, and deflate
// output is written in pieces of the same size.
constexpr size_t kChunk = 65536;
// Bits of the general purpose flag: bit 0 marks encrypted data, and bit 11 says the names are
// UTF-8.
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagUtf8 = 0x0800;
// Version made by: the high byte 3 is the ZIP code for Unix, which tells readers that the upper
// half of the external attributes holds a Unix mode; the low byte 20 means version 2.0.
constexpr uint16_t kMadeByUnix = (3 << 8) | 20;
constexpr uint16_t kVersionNeededAes = 51;
constexpr uint16_t kDeflated = 8;
constexpr uint32_t kDosDirectory = 0x10;
constexpr uint32_t kDosReadOnly = 0x01;
constexpr uint16_t kVersionNeededZip64 = 45;
// A classic field holding this says "look in the ZIP64 record".
constexpr uint64_t kMarker32 = 0xFFFFFFFF;
// The 16-bit marker used for the entry counts of the end record.
constexpr uint64_t kMarker16 = 0xFFFF;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;

// Appends little-endian integers and raw text to a byte vector, the way ZIP stores every number.
// The calls chain so that a header is built in one expression, and U16 keeps only the low 16 bits
// of its argument.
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

// The Unix mode goes in the upper 16 bits and the DOS bits in the lower. Mode 0644 gives
// 0x01A40000, while 0444 lacks the owner write bit and gives 0x01240001, read-only. Directories
// get 0x10 and never the read-only bit.
uint32_t ExternalAttributes(uint32_t unixMode, bool directory) {
  uint32_t dos = directory ? kDosDirectory : 0;
  if (!directory && (unixMode & 0200) == 0) dos |= kDosReadOnly;
  return (unixMode << 16) | dos;
}

template <size_t N>
std::array<uint8_t, N> RandomBytes() {
  std::array<uint8_t, N> bytes{};
  // A failing random source throws instead of returning the zero-filled array.
  if (!FillRandom(bytes.data(), bytes.size()))
    throw EPackError("the system's random source failed");
  return bytes;
}

// Anything but Aes128 gets WinZip AES strength 3 (256-bit); strength 1 is the 128-bit one.
uint8_t StrengthOf(TPackCipher cipher) { return cipher == TPackCipher::Aes128 ? 1 : 3; }

// Whether a value needs its place in the ZIP64 field.
bool Over32(uint64_t value) { return value >= kMarker32; }

// A deflated stream outgrows its input by a few bytes per block, and the encryption adds its
// header and code; past this bound a local header reserves ZIP64 room for its sizes.
bool MayOutgrow32(uint64_t size) { return size + (size >> 10) + 1024 >= kMarker32; }

// A source file read through the platform; one that disappeared since the folder was read is
// named as such.
class TSourceFile {
 public:
  explicit TSourceFile(const std::filesystem::path& path)
      : path_(path), handle_(FileOpen(FromOsPath(path.string()), fmOpenRead)) {
    if (handle_ != kInvalidHandle) return;
    // The error text is taken first, since the LinkStatus call that follows could replace it.
    const std::string reason = LastErrorText();
    // When nothing is found at the path any more, the error names the disappearance instead of the
    // failed open.
    if (!LinkStatus(FromOsPath(path.string())))
      throw EPackError(path.string() + " disappeared while the folder was being packed");
    throw EPackError("cannot read " + path.string() + ": " + reason);
  }
  ~TSourceFile() { FileClose(handle_); }
  TSourceFile(const TSourceFile&) = delete;
  TSourceFile& operator=(const TSourceFile&) = delete;

  size_t Read(char* buffer, size_t count) {
    // The request is narrowed to int32_t; the readers in this file pass at most kChunk.
    const int32_t got = FileRead(handle_, buffer, static_cast<int32_t>(count));
    if (got < 0) throw EPackError("cannot read " + path_.string() + ": " + LastErrorText());
    return static_cast<size_t>(got);
  }

 private:
  std::filesystem::path path_;
  THandle handle_;
};

// Each call of the opener opens the source again, so the PKWARE path's second pass reads from the
// beginning. The shared_ptr lets the copyable reader own the non-copyable file and close it with
// the last copy. onRead, when set, hears the byte count of every read, from both passes.
TZipWriter::TOpener FileOpener(const std::filesystem::path& source,
                               const std::function<void(size_t)>& onRead) {
  return [source, onRead]() -> TZipWriter::TReader {
    auto file = std::make_shared<TSourceFile>(source);
    return [file, onRead](char* buffer, size_t count) {
      const size_t got = file->Read(buffer, count);
      if (onRead) onRead(got);
      return got;
    };
  };
}

// First pass: the CRC-32 and the length, which the encryption header needs
// before any data are written.
uint32_t CrcOf(const TZipWriter::TReader& read, uint64_t& size) {
  std::vector<char> buffer(kChunk);
  uLong crc = crc32(0, nullptr, 0);
  size = 0;
  // Reads until the reader returns 0. The total lands in size, so the caller can compare it with
  // the size the header will promise.
  while (const size_t got = read(buffer.data(), buffer.size())) {
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
    size += got;
  }
  // The buffer held the file's plaintext and is wiped before it is freed.
  SecureWipe(buffer.data(), buffer.size());
  return static_cast<uint32_t>(crc);
}

}  // namespace

// start_ marks where the archive begins in a stream that may already hold other bytes, such as a
// program in front of it.
TZipWriter::TZipWriter(std::ostream& out, std::string password, TPackCipher cipher)
    : out_(out), password_(std::move(password)), cipher_(cipher), start_(out.tellp()) {}

TZipWriter::~TZipWriter() { SecureWipe(password_); }

// The first entry's local header is at offset 0 even when other bytes precede it in the stream.
int64_t TZipWriter::Offset() { return static_cast<int64_t>(out_.tellp() - start_); }

void TZipWriter::Put(const std::vector<uint8_t>& bytes) {
  out_.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // Every write is checked, and a failing stream ends the pack with EPackWriteError.
  if (!out_) throw EPackWriteError("cannot write the output file");
}

void TZipWriter::WriteLocalHeader(const TCentralRecord& r) {
  // ZIP64 comes first, so its sizes stand at a known place when they are patched in.
  std::string extra;
  // With LocalZip64 the field carries both sizes and the classic fields hold 0xFFFFFFFF;
  // PatchSizes later overwrites the field's values in place.
  if (r.LocalZip64)
    extra_field::Append(extra, extra_field::kZip64,
                        extra_field::EncodeZip64({r.UncompressedSize, r.CompressedSize, {}, {}}));
  extra += r.Extra;
  const uint32_t compressed = r.LocalZip64 ? kMarker32 : static_cast<uint32_t>(r.CompressedSize);
  const uint32_t size = r.LocalZip64 ? kMarker32 : static_cast<uint32_t>(r.UncompressedSize);
  std::vector<uint8_t> bytes;
  TBytes(bytes)
      .U32(0x04034b50)
      .U16(r.VersionNeeded)
      .U16(r.Flags)
      .U16(r.Method)
      .U32(r.DosDateTime)
      .U32(r.Crc)
      .U32(compressed)
      .U32(size)
      .U16(static_cast<uint32_t>(r.Name.size()))
      .U16(static_cast<uint32_t>(extra.size()))
      .Text(r.Name)
      .Text(extra);
  Put(bytes);
}

void TZipWriter::WriteCentralHeader(const TCentralRecord& r) {
  // Sizes the local header kept in its ZIP64 field go there here too, so both headers agree.
  extra_field::TZip64Field zip64;
  // An entry whose local header used ZIP64 keeps its sizes in the field here even when they ended
  // up small; otherwise only values at or above the marker move there. Example: a 5 GB file at
  // offset 100 puts both sizes in the field but keeps its offset classic.
  if (r.LocalZip64 || Over32(r.UncompressedSize)) zip64.UncompressedSize = r.UncompressedSize;
  if (r.LocalZip64 || Over32(r.CompressedSize)) zip64.CompressedSize = r.CompressedSize;
  if (Over32(r.LocalOffset)) zip64.LocalHeaderOffset = r.LocalOffset;
  std::string extra;
  const std::string zip64Data = extra_field::EncodeZip64(zip64);
  if (!zip64Data.empty()) extra_field::Append(extra, extra_field::kZip64, zip64Data);
  extra += r.Extra;
  const auto field = [](const std::optional<uint64_t>& inZip64, uint64_t value) {
    return static_cast<uint32_t>(inZip64 ? kMarker32 : value);
  };
  // The version needed rises to 45 only when a ZIP64 field is written; an AES entry's 51 is
  // already higher.
  const uint16_t versionNeeded =
      zip64Data.empty() ? r.VersionNeeded : std::max(r.VersionNeeded, kVersionNeededZip64);
  std::vector<uint8_t> bytes;
  TBytes(bytes)
      .U32(0x02014b50)
      .U16(kMadeByUnix)
      .U16(versionNeeded)
      .U16(r.Flags)
      .U16(r.Method)
      .U32(r.DosDateTime)
      .U32(r.Crc)
      .U32(field(zip64.CompressedSize, r.CompressedSize))
      .U32(field(zip64.UncompressedSize, r.UncompressedSize))
      .U16(static_cast<uint32_t>(r.Name.size()))
      .U16(static_cast<uint32_t>(extra.size()))
      .U16(0)  // comment
      .U16(0)  // disk number start
      .U16(0)  // internal attributes
      .U32(r.ExternalAttributes)
      .U32(field(zip64.LocalHeaderOffset, r.LocalOffset))
      .Text(r.Name)
      .Text(extra);
  Put(bytes);
}

TZipWriter::TCentralRecord TZipWriter::Begin(const std::string& name, const TEntryMeta& meta,
                                             bool directory) {
  TCentralRecord r;
  r.Name = name;
  // Every entry starts flagged UTF-8; AddData adds the encryption flag for file contents.
  r.Flags = kFlagUtf8;
  r.DosDateTime = meta.DosDateTime;
  r.ExternalAttributes = ExternalAttributes(meta.UnixMode, directory);
  // Times the field cannot hold (before 1901, after 2106) keep the DOS time alone.
  if (extra_field::FitsExtendedTime(meta.ModifiedTime)) {
    const extra_field::TExtendedTime times{meta.ModifiedTime, {}, {}};
    // The same bytes suit both headers: the modification time is all either carries.
    extra_field::Append(r.Extra, extra_field::kExtendedTime,
                        extra_field::EncodeExtendedTime(times, false));
  }
  // Taken before the local header is written, so it is that header's offset counted from start_,
  // which the central header and PatchSizes both use.
  r.LocalOffset = static_cast<uint64_t>(Offset());
  return r;
}

void TZipWriter::AddDirectory(const std::string& name, const TEntryMeta& meta) {
  TCentralRecord r = Begin(name, meta, true);
  WriteLocalHeader(r);
  // Kept so that Finish can write the central header.
  records_.push_back(r);
}

void TZipWriter::AddFile(const std::string& name, const std::filesystem::path& source,
                         const TEntryMeta& meta) {
  TCentralRecord r = Begin(name, meta, false);
  AddData(r, FileOpener(source, OnRead), source.string(), meta.Size);
  records_.push_back(r);
}

// A link's target is stored as it is, like the names: readers such as bsdtar take a link's
// target from its data before any decryption would run, and it says no more than a name does.
void TZipWriter::AddLink(const std::string& name, const std::string& target,
                         const TEntryMeta& meta) {
  TCentralRecord r = Begin(name, meta, false);
  // The target is stored as it is, so its CRC is computed directly and both sizes equal its
  // length. No encryption flag is set for it.
  r.Crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0),
                                      reinterpret_cast<const Bytef*>(target.data()),
                                      static_cast<uInt>(target.size())));
  r.CompressedSize = r.UncompressedSize = target.size();
  WriteLocalHeader(r);
  Put(std::vector<uint8_t>(target.begin(), target.end()));
  records_.push_back(r);
}

void TZipWriter::AddData(TCentralRecord& r, const TOpener& open, const std::string& what,
                         uint64_t expectedSize) {
  // File contents are always flagged encrypted and deflated. The AES path then replaces Method
  // with the WinZip AES method and names deflate inside its extra field.
  r.Flags |= kFlagEncrypted;
  r.Method = kDeflated;
  // Decided from the size found when the folder was read, before any data exist.
  r.LocalZip64 = MayOutgrow32(expectedSize);
  if (r.LocalZip64) r.VersionNeeded = kVersionNeededZip64;
  // Deflate overwrites this with the count actually read, and the check below compares the two.
  r.UncompressedSize = expectedSize;
  if (cipher_ == TPackCipher::ZipCrypto)
    AddPkwareData(r, open, what);
  else
    AddAesData(r, open);
  // The local header promised sizes that a grown file could break.
  if (r.UncompressedSize != expectedSize)
    throw EPackError(what + " changed while the folder was being packed");
  PatchSizes(r);
}

// The sizes are known only once the data are written.
void TZipWriter::PatchSizes(const TCentralRecord& r) {
  // The end of the data is saved, so writing resumes there once the patch is made.
  const auto end = out_.tellp();
  std::vector<uint8_t> sizes;
  if (r.LocalZip64) {
    const std::string data =
        extra_field::EncodeZip64({r.UncompressedSize, r.CompressedSize, {}, {}});
    sizes.assign(data.begin(), data.end());
    // The ZIP64 field is the first extra field, so its data start after the 30-byte fixed header,
    // the name and the field's own header.
    out_.seekp(start_ + static_cast<std::streamoff>(r.LocalOffset + 30 + r.Name.size() +
                                                    extra_field::kFieldHeaderSize));
  } else {
    TBytes(sizes)
        .U32(static_cast<uint32_t>(r.CompressedSize))
        .U32(static_cast<uint32_t>(r.UncompressedSize));
    // The compressed size sits at byte 18 of the local header and the uncompressed size at 22; the
    // CRC at 14 was already right when the header was written.
    out_.seekp(start_ + static_cast<std::streamoff>(r.LocalOffset + 18));
  }
  Put(sizes);
  out_.seekp(end);
}

void TZipWriter::AddPkwareData(TCentralRecord& r, const TOpener& open, const std::string& what) {
  uint64_t size = 0;
  // First pass: the CRC must be known before the header is written, because the PKWARE encryption
  // header is built from it.
  r.Crc = CrcOf(open(), size);
  if (size != r.UncompressedSize)
    throw EPackError(what + " changed while the folder was being packed");
  WriteLocalHeader(r);
  TPkwareEncryptor cipher(password_);
  // Built from the CRC and ten random bytes, and written before any encrypted data.
  const auto header = cipher.MakeHeader(r.Crc, RandomBytes<10>());
  Put(std::vector<uint8_t>(header.begin(), header.end()));
  uint32_t crcAgain = 0;
  const uint64_t compressed = Deflate(
      open(), [&](uint8_t* data, size_t count) { cipher.EncryptBuffer(data, count); }, crcAgain,
      r.UncompressedSize);
  // Second pass: a CRC that differs from the first pass means the file changed between the two
  // reads.
  if (crcAgain != r.Crc) throw EPackError(what + " changed while the folder was being packed");
  // For an encrypted entry the compressed size counts the encryption header as well.
  r.CompressedSize = compressed + header.size();
}

// AE-2: the CRC stays 0, since a CRC of the plaintext beside the ciphertext would tell an
// attacker about the content; the authentication code covers the data instead.
void TZipWriter::AddAesData(TCentralRecord& r, const TOpener& open) {
  const uint8_t strength = StrengthOf(cipher_);
  r.VersionNeeded = std::max(r.VersionNeeded, kVersionNeededAes);
  r.Method = extra_field::kWinZipAesMethod;
  // The extra field records vendor version 2 (AE-2), the strength, and deflate as the real method.
  extra_field::Append(r.Extra, extra_field::kWinZipAes,
                      extra_field::EncodeWinZipAes({2, strength, kDeflated}));
  WriteLocalHeader(r);
  const auto salt = RandomBytes<winzip_aes::kMaxSaltSize>();
  TWinZipAes aes;
  const TWinZipAes::TVerifier verifier = aes.Begin(password_, strength, salt.data());
  // A salt of the largest size is drawn, but only the SaltSize(strength) bytes this strength needs
  // are written, followed by the password verifier.
  std::vector<uint8_t> header(salt.begin(), salt.begin() + winzip_aes::SaltSize(strength));
  header.insert(header.end(), verifier.begin(), verifier.end());
  Put(header);
  uint32_t crc = 0;
  const uint64_t compressed = Deflate(
      open(), [&](uint8_t* data, size_t count) { aes.Encrypt(data, count); }, crc,
      r.UncompressedSize);
  const TWinZipAes::TCode code = aes.Code();
  // The authentication code follows the encrypted data.
  Put(std::vector<uint8_t>(code.begin(), code.end()));
  // The compressed size adds the salt, verifier and code, the overhead for this strength.
  r.CompressedSize = compressed + static_cast<uint64_t>(winzip_aes::Overhead(strength));
}

uint64_t TZipWriter::Deflate(const TReader& read,
                             const std::function<void(uint8_t*, size_t)>& encrypt, uint32_t& crc,
                             uint64_t& size) {
  uint64_t compressed = 0;
  z_stream z{};
  // A negative window size makes zlib write raw deflate, without the zlib header and checksum, as
  // a ZIP entry holds it.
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
      const size_t got = read(input.data(), input.size());
      running =
          crc32(running, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(got));
      size += got;
      // A read of 0 bytes marks the end and switches to Z_FINISH, and the outer loop stops after
      // that pass.
      flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
      z.next_in = reinterpret_cast<Bytef*>(input.data());
      z.avail_in = static_cast<uInt>(got);
      // This loop repeats while deflate filled the whole output buffer, since more output may
      // still be pending.
      do {
        z.next_out = output.data();
        z.avail_out = static_cast<uInt>(output.size());
        deflate(&z, flush);
        const size_t produced = output.size() - z.avail_out;
        // Each piece is encrypted in place before it is written, so the cipher runs over the
        // compressed stream in order.
        encrypt(output.data(), produced);
        out_.write(reinterpret_cast<const char*>(output.data()),
                   static_cast<std::streamsize>(produced));
        if (!out_) throw EPackWriteError("cannot write the output file");
        compressed += produced;
      } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
  } catch (...) {
    // On any error the compressor is released and the plaintext buffer wiped before the exception
    // goes on.
    deflateEnd(&z);
    SecureWipe(input.data(), input.size());
    throw;
  }
  deflateEnd(&z);
  SecureWipe(input.data(), input.size());
  // crc and size report what was actually read, for the callers' checks.
  crc = static_cast<uint32_t>(running);
  return compressed;
}

int64_t TZipWriter::Finish() {
  const auto centralStart = static_cast<uint64_t>(Offset());
  for (const auto& r : records_) WriteCentralHeader(r);
  const auto zip64End = static_cast<uint64_t>(Offset());
  const uint64_t centralSize = zip64End - centralStart;
  const uint64_t count = records_.size();
  std::vector<uint8_t> bytes;
  // ZIP64 end records are added when a classic field would overflow: 65535 or more entries, or a
  // central directory size or start at or above 0xFFFFFFFF.
  const bool zip64 = count >= kMarker16 || Over32(centralSize) || Over32(centralStart);
  if (zip64) {
    std::string record;
    extra_field::Put32(record, kZip64EndSignature);
    // 44 is the record's length after its signature and this size field.
    extra_field::Put64(record, 44);  // the size of what follows
    extra_field::Put16(record, kMadeByUnix);
    extra_field::Put16(record, kVersionNeededZip64);
    extra_field::Put32(record, 0);  // this disk
    extra_field::Put32(record, 0);  // the disk where the central directory starts
    extra_field::Put64(record, count);
    extra_field::Put64(record, count);
    extra_field::Put64(record, centralSize);
    extra_field::Put64(record, centralStart);
    // The locator follows the ZIP64 end record and points back to it through zip64End.
    extra_field::Put32(record, kZip64LocatorSignature);
    extra_field::Put32(record, 0);  // the disk of the ZIP64 end record
    extra_field::Put64(record, zip64End);
    extra_field::Put32(record, 1);  // disks in all
    bytes.assign(record.begin(), record.end());
  }
  // Values too large for the classic end record become their markers, which send readers to the
  // ZIP64 record.
  const auto small = [](uint64_t value, uint64_t marker) { return std::min(value, marker); };
  TBytes(bytes)
      .U32(0x06054b50)
      .U16(0)
      .U16(0)
      .U16(static_cast<uint32_t>(small(count, kMarker16)))
      .U16(static_cast<uint32_t>(small(count, kMarker16)))
      .U32(static_cast<uint32_t>(small(centralSize, kMarker32)))
      .U32(static_cast<uint32_t>(small(centralStart, kMarker32)))
      .U16(0);
  Put(bytes);
  // The length covers the whole archive from start_, end record included.
  return Offset();
}
