/*
 * Implements WinZip AES entry encryption. Begin derives an AES key, an HMAC key and a verifier
 * from the password and salt with PBKDF2-HMAC-SHA1, and must run before any other call. Data is
 * XORed with a counter-mode key stream whose first block uses counter 1. The HMAC covers the
 * encrypted bytes. key_stream_ and key_stream_used_ carry the unused part of a block from one call
 * to the next, so data may arrive in any chunk sizes, and Code or Authenticate reads the HMAC once
 * all data has passed.
 */
#include "unzip/winzip_aes.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "support/secure_wipe.h"

namespace winzip_aes {

// Strengths 1, 2 and 3 give keys of 16, 24 and 32 bytes; any other strength gives 0, which Begin
// asserts against.
int KeySize(uint8_t strength) { return strength >= 1 && strength <= 3 ? 8 + 8 * strength : 0; }

// The salt is half the key: 8, 12 or 16 bytes.
int SaltSize(uint8_t strength) { return KeySize(strength) / 2; }

int Overhead(uint8_t strength) {
  return strength >= 1 && strength <= 3 ? SaltSize(strength) + kVerifierSize + kCodeSize : 0;
}

}  // namespace winzip_aes

namespace {

// Blocks of key stream made per call of the block cipher: enough for AES-NI to keep several
// blocks in flight, small enough to stay in the first-level cache.
constexpr size_t kBatchBlocks = 64;

constexpr size_t kBlockSize = TAesBlockCipher::kBlockSize;

// Writes the counter little-endian into the first eight bytes and zeroes the rest; counter 1 gives
// a block of 1 followed by fifteen zeros.
void PutCounter(uint8_t* block, uint64_t counter) {
  for (int i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(counter >> (8 * i));
  std::fill(block + 8, block + kBlockSize, 0);
}

// Eight bytes at a time: the key stream is XORed over every byte of an entry.
void Xor(uint8_t* data, const uint8_t* key, size_t size) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t a;
    uint64_t b;
    std::memcpy(&a, data + i, 8);
    std::memcpy(&b, key + i, 8);
    a ^= b;
    std::memcpy(data + i, &a, 8);
  }
  // Finishes the one to seven bytes left over when size is not a multiple of eight.
  for (; i < size; ++i) data[i] ^= key[i];
}

// Compares without an early exit, so the time taken does not tell how many bytes matched.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t size) {
  uint8_t difference = 0;
  for (size_t i = 0; i < size; ++i) difference |= static_cast<uint8_t>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

TWinZipAes::~TWinZipAes() { Wipe(); }

void TWinZipAes::Wipe() { SecureWipe(key_stream_.data(), key_stream_.size()); }

TWinZipAes::TVerifier TWinZipAes::Begin(std::string_view password, uint8_t strength,
                                        const uint8_t* salt) {
  using namespace winzip_aes;
  const int keySize = KeySize(strength);
  assert(keySize != 0);
  // Sized for the largest key so every strength fits; derivedSize takes only what this strength
  // needs.
  uint8_t derived[2 * 32 + kVerifierSize];
  const size_t derivedSize = 2 * static_cast<size_t>(keySize) + kVerifierSize;
  Pbkdf2HmacSha1(password, salt, static_cast<size_t>(SaltSize(strength)), kIterations, derived,
                 derivedSize);
  // Clears the previous entry's leftover key stream before new keys replace it.
  Wipe();
  aes_.SetKey(derived, static_cast<size_t>(keySize));
  hmac_.SetKey(derived + keySize, static_cast<size_t>(keySize));
  const TVerifier verifier = {derived[2 * keySize], derived[2 * keySize + 1]};
  SecureWipe(derived, sizeof derived);
  counter_ = 0;
  // Marks the buffered block as spent, so the first byte gets a fresh block made from counter 1.
  key_stream_used_ = kBlockSize;
  return verifier;
}

void TWinZipAes::Decrypt(uint8_t* buffer, int32_t count) {
  if (count <= 0) return;
  // The HMAC is taken over the encrypted bytes, so it reads them before they are decrypted in
  // place; Encrypt does the reverse.
  hmac_.Update(buffer, static_cast<size_t>(count));
  ApplyKeyStream(buffer, static_cast<size_t>(count));
}

void TWinZipAes::Encrypt(uint8_t* buffer, size_t count) {
  ApplyKeyStream(buffer, count);
  hmac_.Update(buffer, count);
}

void TWinZipAes::Absorb(const uint8_t* buffer, size_t count) { hmac_.Update(buffer, count); }

void TWinZipAes::DecryptAt(uint64_t offset, uint8_t* buffer, size_t count) {
  // Block b of the data uses counter b+1. For offset 40: block 2, within 8, so counter 3 is
  // encrypted and bytes 8 to 15 of that block are used.
  const uint64_t block = offset / kBlockSize;
  const auto within = static_cast<size_t>(offset % kBlockSize);
  // Already there: a read that goes on where the last one ended costs no block of its own.
  const bool inPlace = within == 0 ? key_stream_used_ == kBlockSize && counter_ == block
                                   : key_stream_used_ == within && counter_ == block + 1;
  if (!inPlace) {
    counter_ = block;
    key_stream_used_ = kBlockSize;
    if (within != 0) {
      PutCounter(key_stream_.data(), ++counter_);
      aes_.EncryptBlocks(key_stream_.data(), kBlockSize);
      key_stream_used_ = within;
    }
  }
  ApplyKeyStream(buffer, count);
}

TWinZipAes::TCode TWinZipAes::Code() {
  TCode code;
  hmac_.Digest(code.data(), code.size());
  return code;
}

bool TWinZipAes::Authenticate(const uint8_t* code) {
  const TCode expected = Code();
  return SameBytes(expected.data(), code, expected.size());
}

void TWinZipAes::ApplyKeyStream(uint8_t* data, size_t count) {
  size_t done = 0;
  // Bytes still left in the block buffered by the last call come first.
  while (key_stream_used_ < kBlockSize && done < count)
    data[done++] ^= key_stream_[key_stream_used_++];
  alignas(16) uint8_t blocks[kBatchBlocks * kBlockSize];
  // For 100 fresh bytes, six whole blocks are made in one batch; the last four bytes come from a
  // seventh block, whose other twelve bytes are kept for the next call.
  while (count - done >= kBlockSize) {
    const size_t n = std::min((count - done) / kBlockSize, kBatchBlocks);
    for (size_t b = 0; b < n; ++b) PutCounter(blocks + b * kBlockSize, ++counter_);
    aes_.EncryptBlocks(blocks, n * kBlockSize);
    Xor(data + done, blocks, n * kBlockSize);
    done += n * kBlockSize;
  }
  if (done < count) {
    PutCounter(key_stream_.data(), ++counter_);
    aes_.EncryptBlocks(key_stream_.data(), kBlockSize);
    key_stream_used_ = 0;
    while (done < count) data[done++] ^= key_stream_[key_stream_used_++];
  }
}
