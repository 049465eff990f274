#include "unzip/entry_data_path.h"

#include <algorithm>

#include "platform/stream.h"
#include "platform/user_interface.h"
#include "support/numeric_helpers.h"
#include "unzip/crc32.h"
#include "unzip/decompress/inflate.h"
#include "unzip/unzip_component.h"
#include "unzip/unzip_errors.h"
#include "unzip/zip_catalogue.h"

TEntryDataPath::TEntryDataPath(TUnZip& owner, TZipCipher& cipher, TWinZipAes& aes)
    : owner_(owner),
      cipher_(cipher),
      aes_source_(aes),
      input_(new uint8_t[kBufferSize]),
      window_(new uint8_t[kBufferSize]),
      work_area_(new uint8_t[kWorkAreaSize]),
      decode_area_(new uint8_t[kWorkAreaSize + kBufferSize]) {
  uint8_t* const spill = decode_area_.get() + kWorkAreaSize;
  for (TAheadChunk& chunk : ahead_chunks_) chunk.bytes.reset(new uint8_t[kBufferSize]);
  for (TPrepared& entry : prepared_) {
    entry.chunk.bytes.reset(new uint8_t[kBufferSize]);
    entry.decoded = std::make_unique<TDecodedEntry>(decode_area_.get(), spill);
  }
  OutputWindow = window_.get();
  WorkArea = work_area_.get();
  InputPos = input_.get();
}

TEntryDataPath::~TEntryDataPath() = default;

void TEntryDataPath::BeginEntry(const TZipHeaderInfo& entry) {
  // A decoder that stopped short of its data may have left chunks decrypting.
  DropAhead();
  StartEntry(entry.CompressedSize, entry.UncompressedSize, input_.get(), window_.get());
  BytesWritten = 0;
  Crc = 0xFFFFFFFF;
  // Damaged sizes may leave less than the encryption takes; such an entry has no data.
  unread_ = std::max<int64_t>(entry.CompressedSize, 0);
  encrypted_ = entry.Encrypted();
  aes_ = entry.IsAes();
  stored_ = entry.DataMethod() == 0;
  if (aes_) {
    aes_keys_ = aes_source_;
    decryptor_ = &aes_keys_;
  } else {
    keys_ = cipher_;
    decryptor_ = &keys_;
  }
  // A decrypt handler sees the chunks one by one on this thread, in their order. It stands in
  // for the traditional cipher only: AES data must pass the authentication.
  read_ahead_ = encrypted_ && !stored_ && (aes_ || !owner_.OnDecrypt);
  replay_ = nullptr;
  if (prepared_used_ > 0) TakePrepared();
}

// An encrypted entry is only decrypted ahead: with the decryption of every chunk the other
// thread is already the slower of the two, and decoding there too would only make it slower.
// Tiny data are decoded in their turn: handing them to the other thread and taking them back
// costs more than decoding them.
bool TEntryDataPath::WorthPreparing(const TCatalogueEntry& entry) const {
  if (entry.IsAes() || entry.DataMethod() == 0) return false;
  if (entry.Encrypted()) return !owner_.OnDecrypt;
  return entry.DataMethod() == 8 && entry.CompressedSize() >= kMinDecodedAhead &&
         entry.CompressedSize() <= kChunkSize &&
         entry.UncompressedSize() <= TDecodedEntry::kMaxOutput;
}

void TEntryDataPath::PrepareEntry(TStream& archive, const TCatalogueEntry& entry,
                                  std::string_view password) {
  if (!WorthPreparing(entry)) return;
  if (prepared_used_ == kPreparedEntries) DropPrepared(1);
  TPrepared& slot = prepared_[(prepared_first_ + prepared_used_) % kPreparedEntries];
  // A chunk dropped unused may still be decrypting or decoding.
  ahead_.Wait(slot.chunk.ticket);
  slot.encrypted = entry.Encrypted();
  int64_t size = entry.CompressedSize();
  uint8_t header[kEncryptHeaderSize];
  if (slot.encrypted) {
    if (archive.Read(header, kEncryptHeaderSize) != kEncryptHeaderSize) return;
    size -= kEncryptHeaderSize;
  }
  slot.offset = archive.Seek64(0, soFromCurrent);
  const auto count = static_cast<int32_t>(std::clamp<int64_t>(size, 0, kChunkSize));
  if (count == 0 || archive.Read(slot.chunk.bytes.get(), count) != count) return;
  slot.chunk.count = count;
  if (!slot.encrypted) {
    slot.decoded->Load(slot.chunk.bytes.get(), count);
    slot.chunk.ticket = ahead_.Start(*slot.decoded);
  } else {
    slot.start.DecryptHeader(password, header);
    slot.keys = slot.start;
    slot.chunk.ticket = ahead_.Start(slot.keys, slot.chunk.bytes.get(), count);
  }
  ++prepared_used_;
}

// The keys after the header stand for password and header bytes together, so equal keys at the
// same place mean the prepared chunk is this entry's, decrypted as this entry would decrypt it.
// A usable decoding is replayed in place of the decoder. Otherwise the chunk goes first in line,
// an encrypted one decrypted or still decrypting, and the entry's later chunks go on from the
// keys it left.
void TEntryDataPath::TakePrepared() {
  const int64_t offset = Archive->Seek64(0, soFromCurrent);
  for (int n = 0; n < prepared_used_; ++n) {
    TPrepared& slot = prepared_[(prepared_first_ + n) % kPreparedEntries];
    if (slot.offset != offset) continue;
    // This entry's and the ones before it: taken or not, none is wanted any more.
    DropPrepared(n + 1);
    if (slot.encrypted != encrypted_ || aes_ ||
        slot.chunk.count != std::min<int64_t>(kChunkSize, unread_))
      return;
    if (encrypted_ && (!read_ahead_ || keys_.Key0 != slot.start.Key0 ||
                       keys_.Key1 != slot.start.Key1 || keys_.Key2 != slot.start.Key2))
      return;
    ahead_.Wait(slot.chunk.ticket);
    if (!encrypted_ && slot.decoded->Usable()) {
      replay_ = slot.decoded.get();
      return;
    }
    if (encrypted_) keys_ = slot.keys;
    NextChunkSize();
    Archive->Seek64(slot.chunk.count, soFromCurrent);
    std::swap(ahead_chunks_[ahead_first_], slot.chunk);
    ahead_used_ = 1;
    return;
  }
}

// The steps come in the order the decoder took them, and each fails as it would have failed
// there: inside a block but for the flush after the last one.
bool TEntryDataPath::ReplayDecoded() {
  if (replay_ == nullptr) return false;
  TDecodedEntry& decoded = *replay_;
  replay_ = nullptr;
  uint8_t* output = decoded.Output();
  const int last = decoded.StepCount() - 1;
  for (int n = 0; n <= last; ++n) {
    const int32_t step = decoded.Step(n);
    const auto take = [&] {
      if (step == TDecodedEntry::kRefill) {
        YieldToMessages();
        return;
      }
      OutputWindow = output;
      OutputCount = static_cast<uint16_t>(step);
      output += step;
      FlushOutput();
    };
    if (n == last && decoded.Finished())
      take();
    else if (!RunInsideBlock(take))
      break;
  }
  OutputWindow = window_.get();
  return true;
}

// Their chunks may go on decrypting: PrepareEntry waits before it reuses a buffer.
void TEntryDataPath::DropPrepared(int count) {
  prepared_first_ = (prepared_first_ + count) % kPreparedEntries;
  prepared_used_ -= count;
}

void TEntryDataPath::DropAhead() {
  // Jobs finish in order: the newest chunk's is the last of them.
  if (ahead_used_ > 0)
    ahead_.Wait(ahead_chunks_[(ahead_first_ + ahead_used_ - 1) % kAheadChunks].ticket);
  ahead_first_ = 0;
  ahead_used_ = 0;
}

int32_t TEntryDataPath::NextChunkSize() {
  const auto n = static_cast<int32_t>(std::min<int64_t>(kChunkSize, unread_));
  unread_ -= n;
  return n;
}

void TEntryDataPath::ReadEntryBytes(uint8_t* dest, int32_t count) {
  if (count <= 0) return;
  int32_t got = std::max(Archive->Read(dest, count), 0);
  if (got < count && (owner_.EndRecord().ThisDiskNumber == 0 || !owner_.OnGetNextDisk))
    throw EFatalUnzipError();
  while (got < count) {
    // Data cannot go on past the disk that holds the end record; asking for a disk that no
    // set has would only end in a refusal (or a user searching for it).
    if (owner_.CurrentDisk() >= owner_.EndRecord().ThisDiskNumber) throw EFatalUnzipError();
    Archive = owner_.LoadDisk(owner_.CurrentDisk() + 2);
    got += std::max(Archive->Read(dest + got, count - got), 0);
  }
}

void TEntryDataPath::Decrypt(uint8_t* buffer, int32_t count) {
  if (!encrypted_ || count <= 0) return;
  if (owner_.OnDecrypt && !aes_)
    owner_.OnDecrypt(owner_, buffer, count, owner_.Password);
  else
    decryptor_->Decrypt(buffer, count);
}

void TEntryDataPath::YieldToMessages() {
  if (owner_.DoProcessMessages) ProcessMessages();
}

bool TEntryDataPath::RefillInput() {
  YieldToMessages();
  int32_t n = 0;
  if (ahead_used_ > 0) {
    TAheadChunk& chunk = ahead_chunks_[ahead_first_];
    ahead_.Wait(chunk.ticket);
    std::swap(input_, chunk.bytes);
    n = chunk.count;
    ahead_first_ = (ahead_first_ + 1) % kAheadChunks;
    --ahead_used_;
  } else {
    n = NextChunkSize();
    ReadEntryBytes(input_.get(), n);
    Decrypt(input_.get(), n);
  }
  InputCount = static_cast<uint16_t>(n);
  if (InputCount == 0) return false;
  InputPos = input_.get();
  if (read_ahead_)
    while (ahead_used_ < kAheadChunks && ReadAhead()) {
    }
  return true;
}

// Reads only what the current archive file holds: a short read (the end of a disk, a cut
// archive, a failing medium) is undone and left to the next refill, which meets it at the
// point where it always did.
bool TEntryDataPath::ReadAhead() {
  const int32_t n = NextChunkSize();
  if (n == 0) return false;
  TAheadChunk& chunk = ahead_chunks_[(ahead_first_ + ahead_used_) % kAheadChunks];
  const int32_t got = std::max(Archive->Read(chunk.bytes.get(), n), 0);
  if (got < n) {
    Archive->Seek64(-got, soFromCurrent);
    unread_ += n;
    return false;
  }
  chunk.count = n;
  chunk.ticket = aes_ ? ahead_.Start(aes_keys_, chunk.bytes.get(), n)
                      : ahead_.Start(keys_, chunk.bytes.get(), n);
  ++ahead_used_;
  return true;
}

void TEntryDataPath::CopyStored() {
  while (unread_ > 0) {
    YieldToMessages();
    const int32_t n = NextChunkSize();
    ReadEntryBytes(OutputWindow, n);
    OutputCount = static_cast<uint16_t>(n);
    FlushOutput();
  }
}

void TEntryDataPath::FlushOutput() {
  const int32_t n = OutputCount;
  if (n == 0) return;
  // A decoder may swallow the failures below and carry on; an emptied window keeps its
  // further output inside the buffer.
  OutputCount = 0;
  if (encrypted_ && stored_) decryptor_->Decrypt(OutputWindow, n);
  if (Output->Seek64(0, soFromCurrent) + n > UncompressedSize) throw EBiggerThanUncompressed();
  if (Output->Write(OutputWindow, n) < n) throw ECantWriteUCF();
  CRCBuffer(Crc, OutputWindow, n);
  BytesWritten += n;
  ReportProgress(n);
}

// A chunk read ahead has been authenticated by the worker already, so whatever of it the decoder
// left unused needs nothing more.
bool TEntryDataPath::Authenticate() {
  DropAhead();
  if (CompressedSize < 0) return false;
  try {
    while (unread_ > 0) {
      const int32_t n = NextChunkSize();
      ReadEntryBytes(input_.get(), n);
      aes_keys_.Decrypt(input_.get(), n);
    }
    uint8_t code[winzip_aes::kCodeSize];
    ReadEntryBytes(code, winzip_aes::kCodeSize);
    return aes_keys_.Authenticate(code);
  } catch (const EFatalUnzipError&) {
    return false;
  }
}

void TEntryDataPath::ReportProgress(int32_t count) {
  if (owner_.OnFilePercentDone)
    owner_.OnFilePercentDone(owner_, PercentOf64(UncompressedSize, BytesWritten));
  if (owner_.OnTotalPercentDone) {
    TotalBytesDone += count;
    owner_.OnTotalPercentDone(owner_, PercentOf64(TotalBytes, TotalBytesDone));
  }
}
