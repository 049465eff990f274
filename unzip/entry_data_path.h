#pragma once
// The data path of one unzip operation: the input stage that refills (and decrypts) the
// 32768-byte input buffer from the archive, the copy of stored data, and the output flush that
// checks the size, writes, keeps the running CRC-32 and reports progress. The decoders see it
// as a TEntryData; the operation owns one for the whole call, so its buffers (input, window,
// work area, two chunks read ahead, later entries' first chunks and small entries decoded
// ahead) are allocated once, not per entry.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "unzip/cipher.h"
#include "unzip/decoded_entry.h"
#include "unzip/decompress/entry_data.h"
#include "unzip/decrypt_ahead.h"
#include "unzip/winzip_aes.h"

class TStream;
class TUnZip;
class TCatalogueEntry;
class TZipHeaderInfo;

class TEntryDataPath : public TEntryData {
 public:
  // owner supplies the settings and events; cipher and aes hold keys that the entry's password
  // check has set, the one its encryption calls for.
  TEntryDataPath(TUnZip& owner, TZipCipher& cipher, TWinZipAes& aes);
  ~TEntryDataPath() override;
  TEntryDataPath(const TEntryDataPath&) = delete;
  TEntryDataPath& operator=(const TEntryDataPath&) = delete;

  // Resets the per-entry state for the entry's data; CompressedSize must already exclude the
  // encryption header (and an AES entry's authentication code). Archive must stand at the first
  // data byte.
  void BeginEntry(const TZipHeaderInfo& entry);

  // Whether PrepareEntry has work for entry: one whose data the traditional cipher locks and
  // no decrypt handler decrypts, or one unencrypted, deflated, neither tiny (kMinDecodedAhead)
  // nor too large for a TDecodedEntry.
  bool WorthPreparing(const TCatalogueEntry& entry) const;
  // For such an entry, reads its first chunk (after an encryption header) from archive, which
  // stands where the entry's local header ends, and has it decrypted, with keys from the
  // password and the header, or decoded beside the current entry's work. BeginEntry takes it
  // for an entry whose data start where it was read and, when encrypted, whose header check left
  // the same keys: that is, the same header under the same password. Up to kPreparedEntries
  // entries are held, in the order prepared: a further one replaces the oldest, and an entry
  // that takes its chunk, or finds it does not fit, drops the ones before it.
  static constexpr int kPreparedEntries = 2;
  // The least compressed data an unencrypted entry is decoded ahead for.
  static constexpr int64_t kMinDecodedAhead = 512;
  void PrepareEntry(TStream& archive, const TCatalogueEntry& entry, std::string_view password);
  // Whether BeginEntry found the entry decoded. Nothing may be prepared then before
  // ReplayDecoded: the decoding's slot is free for a later entry.
  bool Replaying() const { return replay_ != nullptr; }
  // For a deflated entry that BeginEntry found decoded: goes through the decoder's steps, and
  // true. False, doing nothing, for any other entry.
  bool ReplayDecoded();

  // Copies a stored entry's data to Output, decrypting in the output stage when encrypted.
  void CopyStored();
  void FlushOutput() override;
  // For an AES entry once its decoder is done: runs the data the decoder left unread through
  // the authentication and compares the code that follows them. False for a code that does not
  // match or cannot be read.
  bool Authenticate();

  // The running CRC register (not yet inverted).
  uint32_t Crc = 0xFFFFFFFF;
  int64_t BytesWritten = 0;
  // Sum of the selected entries' sizes, reduced by skipped ones, and bytes written against it.
  int64_t TotalBytes = 0;
  int64_t TotalBytesDone = 0;

  // The archive (a later disk replaces it) and the entry's output file; neither is owned.
  TStream* Archive = nullptr;
  TStream* Output = nullptr;

 protected:
  bool RefillInput() override;

 private:
  // Reads exactly count bytes of entry data into dest, going on to the next disk where the
  // archive is spanned; a short archive otherwise ends the operation.
  void ReadEntryBytes(uint8_t* dest, int32_t count);
  // Takes the next chunk (at most 32768 bytes) off the bytes not yet read.
  int32_t NextChunkSize();
  void Decrypt(uint8_t* buffer, int32_t count);
  // Reads the next chunk not yet read and has it decrypted beside the decoder; false when
  // there is none, or the archive file ends before it (the next refill meets that end).
  bool ReadAhead();
  // Makes a prepared chunk the entry's first when it is the one the entry starts with.
  void TakePrepared();
  void DropPrepared(int count);
  void YieldToMessages();
  // Waits for the chunks read ahead and forgets them.
  void DropAhead();
  void ReportProgress(int32_t count);

  TUnZip& owner_;
  TZipCipher& cipher_;
  TWinZipAes& aes_source_;
  std::unique_ptr<uint8_t[]> input_;
  std::unique_ptr<uint8_t[]> window_;
  std::unique_ptr<uint8_t[]> work_area_;
  // Chunks read ahead of the decoder, decrypting or decrypted, in their order from first_.
  struct TAheadChunk {
    std::unique_ptr<uint8_t[]> bytes;
    int32_t count = 0;
    uint32_t ticket = 0;
  };
  static constexpr int kAheadChunks = 2;
  std::array<TAheadChunk, kAheadChunks> ahead_chunks_;
  int ahead_first_ = 0;
  int ahead_used_ = 0;
  int64_t unread_ = 0;  // compressed bytes not yet taken from the archive
  bool encrypted_ = false;
  bool aes_ = false;
  bool stored_ = false;
  bool read_ahead_ = false;
  // The entry's keys, copied after its header check: the worker advances them while the
  // operation may already check the next entry's header with its own. decryptor_ is the one
  // of the two that the entry uses.
  TZipCipher keys_;
  TWinZipAes aes_keys_;
  TEntryDecryptor* decryptor_ = &keys_;
  // A later entry's first chunk: encrypted, with the keys its header check leaves and the keys
  // after it; or all of an unencrypted entry's data, with their decoding.
  struct TPrepared {
    TAheadChunk chunk;
    int64_t offset = 0;  // where the entry's data start
    bool encrypted = false;
    TZipCipher start;
    TZipCipher keys;
    std::unique_ptr<TDecodedEntry> decoded;
  };
  std::array<TPrepared, kPreparedEntries> prepared_;  // in the order prepared, from first
  int prepared_first_ = 0;
  int prepared_used_ = 0;
  // The worker's history and spill windows for the entries it decodes, one after the other.
  std::unique_ptr<uint8_t[]> decode_area_;
  // The current entry's decoding, still in the slot it was prepared in: the slot is no longer
  // counted, but nothing is prepared in it before the replay.
  TDecodedEntry* replay_ = nullptr;
  // Last, so that it is gone (its jobs finished) before the buffers and keys they use.
  TDecryptAhead ahead_;
};
