#include "pack/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "pack/chunk_deflater.h"
#include "pack/encrypting_stream.h"
#include "pack/pkware_encryptor.h"
#include "platform/random_bytes.h"
#include "support/secure_wipe.h"
#include "unzip/extra_field.h"
#include "unzip/winzip_aes.h"

namespace {

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint16_t kMadeByUnix = (3 << 8) | 20;
constexpr uint16_t kVersionNeededAes = 51;
constexpr uint16_t kDeflated = 8;
constexpr uint32_t kDosDirectory = 0x10;
constexpr uint32_t kDosReadOnly = 0x01;
constexpr uint16_t kVersionNeededZip64 = 45;
// A classic field holding this says "look in the ZIP64 record".
constexpr uint64_t kMarker32 = 0xFFFFFFFF;
constexpr uint64_t kMarker16 = 0xFFFF;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kDataDescriptorSignature = 0x08074b50;
// Pieces held at a time per worker: enough that none waits for the writing.
constexpr size_t kPiecesPerWorker = 4;
// A batch of small files is handed to a worker once it holds this many bytes or files: large
// enough that the hand-over costs little beside the files' own system calls, small enough that
// the window of batches in flight stays a few MB.
constexpr size_t kBatchBytes = 256 * 1024;
constexpr size_t kBatchFiles = 128;

class TBytes {
 public:
  explicit TBytes(std::vector<uint8_t>& to) : to_(to) {}
  TBytes& U16(uint32_t v) {
    to_.push_back(static_cast<uint8_t>(v));
    to_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  TBytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  TBytes& Text(std::string_view s) {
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

uint8_t StrengthOf(TPackCipher cipher) { return cipher == TPackCipher::Aes128 ? 1 : 3; }

// Whether a value needs its place in the ZIP64 field.
bool Over32(uint64_t value) { return value >= kMarker32; }

// A deflated stream outgrows its input by a few bytes per block, and the encryption adds its
// header and code; past this bound a local header reserves ZIP64 room for its sizes.
bool MayOutgrow32(uint64_t size) { return size + (size >> 10) + 1024 >= kMarker32; }

bool SystemRandom(uint8_t* buffer, size_t size) { return FillRandom(buffer, size); }

unsigned WorkersFor(unsigned threads) {
  return threads != 0 ? threads : std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace

// A file on its way into the archive: its record, its cipher, and what its pieces add up to.
// The keys are derived by the worker that compresses the first piece; everything else is the
// writing thread's, which takes the pieces up one after another.
struct TZipWriter::TFileEntry {
  TCentralRecord Record;
  uint8_t Strength = 0;  // of AES; 0 for the traditional cipher
  std::array<uint8_t, winzip_aes::kMaxSaltSize> Salt{};
  TWinZipAes Aes;
  TWinZipAes::TVerifier Verifier{};
  std::array<uint8_t, 10> HeaderRandom{};
  std::optional<TPkwareEncryptor> Pkware;
  uLong Crc = crc32(0, nullptr, 0);
};

struct TZipWriter::TPiece {
  std::vector<uint8_t> Input;  // the dictionary, then the piece's own bytes
  size_t DictionarySize = 0;
  size_t Size = 0;  // of the piece's own bytes
  bool First = false;
  bool Last = false;
  std::vector<uint8_t> Output;
  uLong Crc = 0;  // of the piece's own bytes, for the traditional cipher
};

// Files of one piece each, opened, read and deflated by one worker, written in their order.
struct TZipWriter::TBatch {
  struct TFile {
    std::shared_ptr<TFileEntry> Entry;
    TSourceName Source;
    TPiece Piece;  // the whole file: first and last
  };
  std::vector<TFile> Files;
  uint64_t Bytes = 0;
};

TZipWriter::TZipWriter(std::ostream& out, std::string password, TPackCipher cipher,
                       TWriterOptions options)
    : out_(out),
      password_(std::move(password)),
      cipher_(cipher),
      start_(out.tellp()),
      random_(options.Random ? std::move(options.Random) : SystemRandom) {
  const unsigned workers = WorkersFor(options.Threads);
  pipeline_ = std::make_unique<TOrderedPipeline>(workers, workers * kPiecesPerWorker);
}

TZipWriter::~TZipWriter() {
  pipeline_.reset();  // the workers read the password
  SecureWipe(password_);
}

int64_t TZipWriter::Offset() { return static_cast<int64_t>(out_.tellp() - start_); }

void TZipWriter::Put(const uint8_t* bytes, size_t size) {
  out_.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  if (!out_) throw EPackWriteError("cannot write the output file");
}

template <size_t N>
std::array<uint8_t, N> TZipWriter::RandomBytes() {
  std::array<uint8_t, N> bytes{};
  if (!random_(bytes.data(), bytes.size())) throw EPackError("the system's random source failed");
  return bytes;
}

void TZipWriter::WriteLocalHeader(const TCentralRecord& r) {
  // A streamed entry's CRC and sizes follow its data; its header holds zeros in their place.
  const bool streamed = (r.Flags & kFlagDataDescriptor) != 0;
  const uint64_t compressedSize = streamed ? 0 : r.CompressedSize;
  const uint64_t uncompressedSize = streamed ? 0 : r.UncompressedSize;
  // ZIP64 comes first, so its sizes stand at a known place when they are patched in.
  std::string extra;
  if (r.LocalZip64)
    extra_field::Append(extra, extra_field::kZip64,
                        extra_field::EncodeZip64({uncompressedSize, compressedSize, {}, {}}));
  extra += r.Extra;
  const uint32_t compressed = r.LocalZip64 ? kMarker32 : static_cast<uint32_t>(compressedSize);
  const uint32_t size = r.LocalZip64 ? kMarker32 : static_cast<uint32_t>(uncompressedSize);
  std::vector<uint8_t> bytes;
  TBytes(bytes)
      .U32(0x04034b50)
      .U16(r.VersionNeeded)
      .U16(r.Flags)
      .U16(r.Method)
      .U32(r.DosDateTime)
      .U32(streamed ? 0 : r.Crc)
      .U32(compressed)
      .U32(size)
      .U16(static_cast<uint32_t>(r.Name.size()))
      .U16(static_cast<uint32_t>(extra.size()))
      .Text(r.Name)
      .Text(extra);
  Put(bytes);
}

void TZipWriter::Keep(const TCentralRecord& r) {
  TKeptRecord& kept = records_.emplace_back();
  kept.CompressedSize = r.CompressedSize;
  kept.UncompressedSize = r.UncompressedSize;
  kept.LocalOffset = r.LocalOffset;
  kept.Text = texts_.size();
  kept.DosDateTime = r.DosDateTime;
  kept.Crc = r.Crc;
  kept.ExternalAttributes = r.ExternalAttributes;
  kept.NameSize = static_cast<uint16_t>(r.Name.size());
  kept.ExtraSize = static_cast<uint16_t>(r.Extra.size());
  kept.VersionNeeded = r.VersionNeeded;
  kept.Flags = r.Flags;
  kept.Method = r.Method;
  kept.LocalZip64 = r.LocalZip64;
  texts_ += r.Name;
  texts_ += r.Extra;
}

void TZipWriter::WriteCentralHeader(const TKeptRecord& r) {
  const std::string_view name(texts_.data() + r.Text, r.NameSize);
  const std::string_view fields(texts_.data() + r.Text + r.NameSize, r.ExtraSize);
  // Sizes the local header kept in its ZIP64 field go there here too, so both headers agree.
  extra_field::TZip64Field zip64;
  if (r.LocalZip64 || Over32(r.UncompressedSize)) zip64.UncompressedSize = r.UncompressedSize;
  if (r.LocalZip64 || Over32(r.CompressedSize)) zip64.CompressedSize = r.CompressedSize;
  if (Over32(r.LocalOffset)) zip64.LocalHeaderOffset = r.LocalOffset;
  std::string extra;
  const std::string zip64Data = extra_field::EncodeZip64(zip64);
  if (!zip64Data.empty()) extra_field::Append(extra, extra_field::kZip64, zip64Data);
  extra += fields;
  const auto field = [](const std::optional<uint64_t>& inZip64, uint64_t value) {
    return static_cast<uint32_t>(inZip64 ? kMarker32 : value);
  };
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
      .U16(r.NameSize)
      .U16(static_cast<uint32_t>(extra.size()))
      .U16(0)  // comment
      .U16(0)  // disk number start
      .U16(0)  // internal attributes
      .U32(r.ExternalAttributes)
      .U32(field(zip64.LocalHeaderOffset, r.LocalOffset))
      .Text(name)
      .Text(extra);
  Put(bytes);
}

TZipWriter::TCentralRecord TZipWriter::Begin(const std::string& name, const TEntryMeta& meta,
                                             bool directory) {
  TCentralRecord r;
  r.Name = name;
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
  return r;
}

void TZipWriter::AddDirectory(const std::string& name, const TEntryMeta& meta) {
  SubmitBatch();
  pipeline_->Submit(nullptr, [this, r = Begin(name, meta, true)]() mutable {
    r.LocalOffset = static_cast<uint64_t>(Offset());
    WriteLocalHeader(r);
    Keep(r);
  });
}

// A link's target is stored as it is, like the names: readers such as bsdtar take a link's
// target from its data before any decryption would run, and it says no more than a name does.
void TZipWriter::AddLink(const std::string& name, const std::string& target,
                         const TEntryMeta& meta) {
  TCentralRecord r = Begin(name, meta, false);
  r.Crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0),
                                      reinterpret_cast<const Bytef*>(target.data()),
                                      static_cast<uInt>(target.size())));
  r.CompressedSize = r.UncompressedSize = target.size();
  SubmitBatch();
  pipeline_->Submit(nullptr, [this, r, target]() mutable {
    r.LocalOffset = static_cast<uint64_t>(Offset());
    WriteLocalHeader(r);
    Put(reinterpret_cast<const uint8_t*>(target.data()), target.size());
    Keep(r);
  });
}

// Reads the file piece by piece, each handed to a worker with the 32 KB before it; the size
// found when the folder was read must hold to the last byte, or the file changed. A file of
// one piece joins the batch for a worker to read.
void TZipWriter::AddFile(const std::string& name, const TSourceName& source,
                         const TEntryMeta& meta) {
  std::shared_ptr<TFileEntry> entry = StartFile(name, meta);
  if (meta.Size <= chunk_deflate::kPieceSize) {
    AddToBatch(std::move(entry), source);
    return;
  }
  SubmitBatch();
  TSourceFile file(source);
  std::vector<uint8_t> tail;  // the end of the previous piece
  uint64_t done = 0;
  bool last = false;
  for (bool first = true; !last; first = false) {
    auto piece = std::make_shared<TPiece>();
    const auto size =
        static_cast<size_t>(std::min<uint64_t>(chunk_deflate::kPieceSize, meta.Size - done));
    piece->Input.resize(tail.size() + size);
    std::copy(tail.begin(), tail.end(), piece->Input.begin());
    piece->DictionarySize = tail.size();
    piece->Size = file.Read(piece->Input.data() + tail.size(), size);
    done += piece->Size;
    if (OnRead) OnRead(piece->Size);
    if (piece->Size < size) file.Changed();
    uint8_t more = 0;
    last = done == meta.Size;
    if (last && file.Read(&more, 1) != 0) file.Changed();
    piece->First = first;
    piece->Last = last;
    const size_t kept = std::min(piece->Input.size(), chunk_deflate::kDictionarySize);
    tail.assign(piece->Input.end() - static_cast<std::ptrdiff_t>(kept), piece->Input.end());
    pipeline_->Submit([this, entry, piece] { Compress(*entry, *piece); },
                      [this, entry, piece] { WritePiece(*entry, *piece); });
  }
  SecureWipe(tail.data(), tail.size());
}

void TZipWriter::AddToBatch(std::shared_ptr<TFileEntry> entry, const TSourceName& source) {
  if (!batch_) batch_ = std::make_shared<TBatch>();
  batch_->Bytes += entry->Record.UncompressedSize;
  TBatch::TFile& file = batch_->Files.emplace_back(TBatch::TFile{std::move(entry), source, {}});
  file.Piece.Size = static_cast<size_t>(file.Entry->Record.UncompressedSize);
  file.Piece.First = file.Piece.Last = true;
  if (batch_->Bytes >= kBatchBytes || batch_->Files.size() >= kBatchFiles) SubmitBatch();
}

// Before any other entry, so the entries keep their order.
void TZipWriter::SubmitBatch() {
  if (!batch_) return;
  std::shared_ptr<TBatch> batch = std::move(batch_);
  batch_.reset();
  pipeline_->Submit([this, batch] { ReadAndCompress(*batch); },
                    [this, batch] { WriteBatch(*batch); });
}

// On a worker: every file of the batch read whole through one buffer and deflated as one piece.
void TZipWriter::ReadAndCompress(TBatch& batch) const {
  const TChunkDeflaterPool::TLease deflater = deflaters_.Take();
  std::vector<uint8_t> buffer;
  const auto wipe = [&buffer] { SecureWipe(buffer.data(), buffer.size()); };
  try {
    for (TBatch::TFile& file : batch.Files) {
      buffer.resize(std::max(buffer.size(), file.Piece.Size + 1));
      TSourceFile(file.Source).ReadWhole(buffer.data(), file.Piece.Size);
      Deflate(*deflater, *file.Entry, file.Piece, buffer.data());
    }
  } catch (...) {
    wipe();
    throw;
  }
  wipe();
}

void TZipWriter::WriteBatch(TBatch& batch) {
  for (TBatch::TFile& file : batch.Files) {
    if (OnRead) OnRead(file.Piece.Size);
    WritePiece(*file.Entry, file.Piece);
  }
}

// The random bytes are drawn here, in entry order, so the archive does not depend on which
// worker gets to which entry first.
std::shared_ptr<TZipWriter::TFileEntry> TZipWriter::StartFile(const std::string& name,
                                                              const TEntryMeta& meta) {
  auto entry = std::make_shared<TFileEntry>();
  TCentralRecord& r = entry->Record;
  r = Begin(name, meta, false);
  r.Method = kDeflated;
  r.LocalZip64 = MayOutgrow32(meta.Size);
  if (r.LocalZip64) r.VersionNeeded = kVersionNeededZip64;
  r.UncompressedSize = meta.Size;
  switch (cipher_) {
    case TPackCipher::None:
      // Behind an encrypting stream nothing written can be patched: the CRC and the sizes
      // follow the data.
      r.Flags |= kFlagDataDescriptor;
      break;
    case TPackCipher::ZipCrypto:
      r.Flags |= kFlagEncrypted | kFlagDataDescriptor;
      entry->HeaderRandom = RandomBytes<10>();
      break;
    default:
      StartAes(*entry, kDeflated);
      break;
  }
  return entry;
}

// AE-2: the CRC stays 0, since a CRC of the plaintext beside the ciphertext would tell an
// attacker about the content; the authentication code covers the data instead.
void TZipWriter::StartAes(TFileEntry& entry, uint16_t method) {
  TCentralRecord& r = entry.Record;
  entry.Strength = StrengthOf(cipher_);
  r.Flags |= kFlagEncrypted;
  r.VersionNeeded = std::max(r.VersionNeeded, kVersionNeededAes);
  r.Method = extra_field::kWinZipAesMethod;
  extra_field::Append(r.Extra, extra_field::kWinZipAes,
                      extra_field::EncodeWinZipAes({2, entry.Strength, method}));
  entry.Salt = RandomBytes<winzip_aes::kMaxSaltSize>();
}

void TZipWriter::AddEncryptedStream(const std::string& name, const TEntryMeta& meta,
                                    const std::string& extra,
                                    const std::function<void(std::ostream&)>& write) {
  if (cipher_ == TPackCipher::ZipCrypto || cipher_ == TPackCipher::None)
    throw EPackError("an encrypted stream needs an AES cipher");
  SubmitBatch();
  pipeline_->Drain();
  TFileEntry entry;
  TCentralRecord& r = entry.Record;
  r = Begin(name, meta, false);
  r.LocalZip64 = MayOutgrow32(meta.Size);
  if (r.LocalZip64) r.VersionNeeded = kVersionNeededZip64;
  StartAes(entry, 0);
  r.Extra += extra;
  entry.Verifier = entry.Aes.Begin(password_, entry.Strength, entry.Salt.data());
  r.LocalOffset = static_cast<uint64_t>(Offset());
  WriteLocalHeader(r);
  WriteEncryptionHeader(entry);
  {
    TEncryptingStream stream(out_, entry.Aes);
    write(stream);
    stream.flush();
    if (!stream) throw EPackWriteError("cannot write the output file");
    r.UncompressedSize = stream.Taken();
    r.CompressedSize += stream.Taken();
  }
  if (!r.LocalZip64 && Over32(r.CompressedSize))
    throw EPackError("the data outgrew the size announced for them");
  EndFile(entry);
}

// On a worker, with a compressor of the pool for the piece.
void TZipWriter::Compress(TFileEntry& entry, TPiece& piece) const {
  const TChunkDeflaterPool::TLease deflater = deflaters_.Take();
  Deflate(*deflater, entry, piece, piece.Input.data());
  SecureWipe(piece.Input.data(), piece.Input.size());
  piece.Input = {};
}

// input holds the piece's dictionary, then its own bytes.
void TZipWriter::Deflate(TChunkDeflater& deflater, TFileEntry& entry, TPiece& piece,
                         const uint8_t* input) const {
  if (piece.First && entry.Strength != 0)
    entry.Verifier = entry.Aes.Begin(password_, entry.Strength, entry.Salt.data());
  const uint8_t* own = input + piece.DictionarySize;
  try {
    deflater.Deflate(input, piece.DictionarySize, own, piece.Size, piece.Last, piece.Output);
  } catch (const std::runtime_error& e) {
    throw EPackError(e.what());
  }
  if (entry.Strength == 0) piece.Crc = crc32(0, own, static_cast<uInt>(piece.Size));
}

void TZipWriter::WritePiece(TFileEntry& entry, TPiece& piece) {
  TCentralRecord& r = entry.Record;
  if (piece.First) {
    r.LocalOffset = static_cast<uint64_t>(Offset());
    WriteLocalHeader(r);
    WriteEncryptionHeader(entry);
  }
  if (entry.Strength != 0) {
    entry.Aes.Encrypt(piece.Output.data(), piece.Output.size());
  } else {
    if (entry.Pkware) entry.Pkware->EncryptBuffer(piece.Output.data(), piece.Output.size());
    entry.Crc = crc32_combine(entry.Crc, piece.Crc, static_cast<z_off_t>(piece.Size));
  }
  Put(piece.Output);
  r.CompressedSize += piece.Output.size();
  if (piece.Last) EndFile(entry);
}

void TZipWriter::WriteEncryptionHeader(TFileEntry& entry) {
  TCentralRecord& r = entry.Record;
  if (entry.Strength != 0) {
    Put(entry.Salt.data(), static_cast<size_t>(winzip_aes::SaltSize(entry.Strength)));
    Put(entry.Verifier.data(), entry.Verifier.size());
    r.CompressedSize = static_cast<uint64_t>(winzip_aes::Overhead(entry.Strength));
    return;
  }
  if (cipher_ == TPackCipher::None) return;
  // Streamed, the header cannot hold the CRC: readers check the DOS time's high byte instead.
  entry.Pkware.emplace(password_);
  const auto header = entry.Pkware->MakeHeader((r.DosDateTime & 0xFFFF) << 16, entry.HeaderRandom);
  Put(header.data(), header.size());
  r.CompressedSize = header.size();
}

void TZipWriter::EndFile(TFileEntry& entry) {
  TCentralRecord& r = entry.Record;
  if (entry.Strength != 0) {
    const TWinZipAes::TCode code = entry.Aes.Code();
    Put(code.data(), code.size());
    PatchSizes(r);
  } else {
    r.Crc = static_cast<uint32_t>(entry.Crc);
    WriteDataDescriptor(r);
  }
  Keep(r);
}

// The sizes are known only once the data are written.
void TZipWriter::PatchSizes(const TCentralRecord& r) {
  const auto end = out_.tellp();
  std::vector<uint8_t> sizes;
  if (r.LocalZip64) {
    const std::string data =
        extra_field::EncodeZip64({r.UncompressedSize, r.CompressedSize, {}, {}});
    sizes.assign(data.begin(), data.end());
    out_.seekp(start_ + static_cast<std::streamoff>(r.LocalOffset + 30 + r.Name.size() +
                                                    extra_field::kFieldHeaderSize));
  } else {
    TBytes(sizes)
        .U32(static_cast<uint32_t>(r.CompressedSize))
        .U32(static_cast<uint32_t>(r.UncompressedSize));
    out_.seekp(start_ + static_cast<std::streamoff>(r.LocalOffset + 18));
  }
  Put(sizes);
  out_.seekp(end);
}

// Sizes of 8 bytes where the local header promised them in its ZIP64 field.
void TZipWriter::WriteDataDescriptor(const TCentralRecord& r) {
  std::string bytes;
  extra_field::Put32(bytes, kDataDescriptorSignature);
  extra_field::Put32(bytes, r.Crc);
  if (r.LocalZip64) {
    extra_field::Put64(bytes, r.CompressedSize);
    extra_field::Put64(bytes, r.UncompressedSize);
  } else {
    extra_field::Put32(bytes, static_cast<uint32_t>(r.CompressedSize));
    extra_field::Put32(bytes, static_cast<uint32_t>(r.UncompressedSize));
  }
  Put(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

int64_t TZipWriter::Finish() {
  SubmitBatch();
  pipeline_->Drain();
  const auto centralStart = static_cast<uint64_t>(Offset());
  for (const auto& r : records_) WriteCentralHeader(r);
  const auto zip64End = static_cast<uint64_t>(Offset());
  const uint64_t centralSize = zip64End - centralStart;
  const uint64_t count = records_.size();
  std::vector<uint8_t> bytes;
  const bool zip64 = count >= kMarker16 || Over32(centralSize) || Over32(centralStart);
  if (zip64) {
    std::string record;
    extra_field::Put32(record, kZip64EndSignature);
    extra_field::Put64(record, 44);  // the size of what follows
    extra_field::Put16(record, kMadeByUnix);
    extra_field::Put16(record, kVersionNeededZip64);
    extra_field::Put32(record, 0);  // this disk
    extra_field::Put32(record, 0);  // the disk where the central directory starts
    extra_field::Put64(record, count);
    extra_field::Put64(record, count);
    extra_field::Put64(record, centralSize);
    extra_field::Put64(record, centralStart);
    extra_field::Put32(record, kZip64LocatorSignature);
    extra_field::Put32(record, 0);  // the disk of the ZIP64 end record
    extra_field::Put64(record, zip64End);
    extra_field::Put32(record, 1);  // disks in all
    bytes.assign(record.begin(), record.end());
  }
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
  return Offset();
}
