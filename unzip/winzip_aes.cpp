#include "unzip/winzip_aes.h"

#include <nettle/memops.h>
#include <nettle/memxor.h>

#include <algorithm>
#include <cassert>

#include "support/secure_wipe.h"
#include "unzip/pbkdf2_sha1.h"

namespace winzip_aes {

int KeySize(uint8_t strength) { return strength >= 1 && strength <= 3 ? 8 + 8 * strength : 0; }

int SaltSize(uint8_t strength) { return KeySize(strength) / 2; }

int Overhead(uint8_t strength) {
  return strength >= 1 && strength <= 3 ? SaltSize(strength) + kVerifierSize + kCodeSize : 0;
}

}  // namespace winzip_aes

namespace {

// Blocks of key stream made per call of the block cipher: enough for AES-NI to keep several
// blocks in flight, small enough to stay in the first-level cache.
constexpr size_t kBatchBlocks = 64;

const nettle_cipher* CipherOf(uint8_t strength) {
  switch (strength) {
    case 1:
      return &nettle_aes128;
    case 2:
      return &nettle_aes192;
    default:
      return &nettle_aes256;
  }
}

void PutCounter(uint8_t* block, uint64_t counter) {
  for (int i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(counter >> (8 * i));
  std::fill(block + 8, block + AES_BLOCK_SIZE, 0);
}

}  // namespace

TWinZipAes::~TWinZipAes() { Wipe(); }

void TWinZipAes::Wipe() {
  SecureWipe(aes_context_, sizeof aes_context_);
  SecureWipe(&hmac_, sizeof hmac_);
  SecureWipe(key_stream_.data(), key_stream_.size());
}

TWinZipAes::TVerifier TWinZipAes::Begin(std::string_view password, uint8_t strength,
                                        const uint8_t* salt) {
  using namespace winzip_aes;
  const int keySize = KeySize(strength);
  assert(keySize != 0);
  uint8_t derived[2 * 32 + kVerifierSize];
  const size_t derivedSize = 2 * static_cast<size_t>(keySize) + kVerifierSize;
  Pbkdf2HmacSha1(password, salt, static_cast<size_t>(SaltSize(strength)), kIterations, derived,
                 derivedSize);
  Wipe();
  aes_ = CipherOf(strength);
  aes_->set_encrypt_key(aes_context_, derived);
  hmac_sha1_set_key(&hmac_, static_cast<size_t>(keySize), derived + keySize);
  const TVerifier verifier = {derived[2 * keySize], derived[2 * keySize + 1]};
  SecureWipe(derived, sizeof derived);
  counter_ = 0;
  key_stream_used_ = AES_BLOCK_SIZE;
  return verifier;
}

void TWinZipAes::Decrypt(uint8_t* buffer, int32_t count) {
  if (count <= 0) return;
  hmac_sha1_update(&hmac_, static_cast<size_t>(count), buffer);
  ApplyKeyStream(buffer, static_cast<size_t>(count));
}

void TWinZipAes::Encrypt(uint8_t* buffer, size_t count) {
  ApplyKeyStream(buffer, count);
  hmac_sha1_update(&hmac_, count, buffer);
}

TWinZipAes::TCode TWinZipAes::Code() {
  TCode code;
  hmac_sha1_digest(&hmac_, code.size(), code.data());
  return code;
}

bool TWinZipAes::Authenticate(const uint8_t* code) {
  const TCode expected = Code();
  return memeql_sec(expected.data(), code, expected.size()) != 0;
}

void TWinZipAes::ApplyKeyStream(uint8_t* data, size_t count) {
  size_t done = 0;
  while (key_stream_used_ < AES_BLOCK_SIZE && done < count)
    data[done++] ^= key_stream_[key_stream_used_++];
  alignas(16) uint8_t blocks[kBatchBlocks * AES_BLOCK_SIZE];
  while (count - done >= AES_BLOCK_SIZE) {
    const size_t n = std::min((count - done) / AES_BLOCK_SIZE, kBatchBlocks);
    for (size_t b = 0; b < n; ++b) PutCounter(blocks + b * AES_BLOCK_SIZE, ++counter_);
    aes_->encrypt(aes_context_, n * AES_BLOCK_SIZE, blocks, blocks);
    memxor(data + done, blocks, n * AES_BLOCK_SIZE);
    done += n * AES_BLOCK_SIZE;
  }
  if (done < count) {
    PutCounter(key_stream_.data(), ++counter_);
    aes_->encrypt(aes_context_, AES_BLOCK_SIZE, key_stream_.data(), key_stream_.data());
    key_stream_used_ = 0;
    while (done < count) data[done++] ^= key_stream_[key_stream_used_++];
  }
}
