// The primitives from Nettle, linked in statically. The lockstep PBKDF2 is in pbkdf2_sha1.cpp.

#include "platform/crypto_primitives.h"

#include <nettle/aes.h>
#include <nettle/hmac.h>
#include <nettle/nettle-meta.h>
#include <string.h>

#include <cassert>

// Holds the chosen Nettle AES variant and its key schedule, with the buffer sized for AES-256, the
// largest of the three; the destructor wipes the schedule.
struct TAesBlockCipher::TState {
  const nettle_cipher* cipher = nullptr;
  alignas(16) uint8_t context[sizeof(aes256_ctx)] = {};
  ~TState() { explicit_bzero(context, sizeof context); }
};

TAesBlockCipher::TAesBlockCipher() : state_(std::make_unique<TState>()) {}
TAesBlockCipher::~TAesBlockCipher() = default;
// A copy gets its own state holding a duplicate key schedule, so each copy encrypts independently.
TAesBlockCipher::TAesBlockCipher(const TAesBlockCipher& other)
    : state_(std::make_unique<TState>(*other.state_)) {}
TAesBlockCipher& TAesBlockCipher::operator=(const TAesBlockCipher& other) {
  if (this != &other) *state_ = *other.state_;
  return *this;
}

// Picks the variant from the key length, which must be 16, 24 or 32 bytes.
void TAesBlockCipher::SetKey(const uint8_t* key, size_t size) {
  static_assert(kBlockSize == AES_BLOCK_SIZE);
  switch (size) {
    case AES128_KEY_SIZE:
      state_->cipher = &nettle_aes128;
      break;
    case AES192_KEY_SIZE:
      state_->cipher = &nettle_aes192;
      break;
    default:
      assert(size == AES256_KEY_SIZE);
      state_->cipher = &nettle_aes256;
      break;
  }
  // The old schedule is wiped first, because a shorter key writes a smaller schedule and would
  // leave a longer key's bytes in the rest of the buffer.
  explicit_bzero(state_->context, sizeof state_->context);
  state_->cipher->set_encrypt_key(state_->context, key);
}

// Encrypts in place; size counts bytes and must be a multiple of the 16-byte block.
void TAesBlockCipher::EncryptBlocks(uint8_t* blocks, size_t size) {
  state_->cipher->encrypt(state_->context, size, blocks, blocks);
}

struct THmacSha1::TState {
  hmac_sha1_ctx context = {};
  ~TState() { explicit_bzero(&context, sizeof context); }
};

THmacSha1::THmacSha1() : state_(std::make_unique<TState>()) {}
THmacSha1::~THmacSha1() = default;
THmacSha1::THmacSha1(const THmacSha1& other) : state_(std::make_unique<TState>(*other.state_)) {}
THmacSha1& THmacSha1::operator=(const THmacSha1& other) {
  if (this != &other) *state_ = *other.state_;
  return *this;
}

// Starts a new message under this key; Update may then be called any number of times before
// Digest.
void THmacSha1::SetKey(const uint8_t* key, size_t size) {
  hmac_sha1_set_key(&state_->context, size, key);
}

void THmacSha1::Update(const uint8_t* data, size_t size) {
  hmac_sha1_update(&state_->context, size, data);
}

// Writes size bytes of the code, at most 20, and leaves the context ready for the next message
// under the same key.
void THmacSha1::Digest(uint8_t* code, size_t size) {
  hmac_sha1_digest(&state_->context, size, code);
}
