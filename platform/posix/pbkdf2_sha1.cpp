// PBKDF2 with HMAC-SHA1, the key derivation of WinZip AES: a thousand rounds of two SHA-1
// compressions for every 20 bytes of key, the bulk of the time an AES entry costs to open.
//
// The work is Nettle's HMAC key schedule and SHA-1 compression; what this adds is the order.
// Nettle's own pbkdf2_hmac_sha1 finishes one output block before it starts the next, and each
// round there waits for the compression before it (latency, plus the padding and copying of a
// general HMAC digest). The output blocks are independent chains, so here they advance in
// lockstep on pre-padded messages, and the processor overlaps one block's compression with the
// next one's. The result is the same bytes, in a little over half the time.

#include <nettle/hmac.h>
#include <nettle/sha1.h>
#include <string.h>

#include <algorithm>
#include <cstring>

#include "platform/crypto_primitives.h"

namespace {

// Output blocks worked in one lockstep pass: WinZip's longest key (AES-256) takes four.
constexpr int kLanes = 4;
constexpr size_t kBlockSize = SHA1_DIGEST_SIZE;

// The message a round hashes, a previous digest, as SHA-1 pads it in a keyed hash: the 64 key
// bytes of the pad state count towards its length of (64 + 20) * 8 bits.
struct TPaddedDigest {
  uint8_t bytes[SHA1_BLOCK_SIZE] = {};
  TPaddedDigest() {
    bytes[kBlockSize] = 0x80;
    bytes[SHA1_BLOCK_SIZE - 2] = ((SHA1_BLOCK_SIZE + kBlockSize) * 8) >> 8;
    bytes[SHA1_BLOCK_SIZE - 1] = ((SHA1_BLOCK_SIZE + kBlockSize) * 8) & 0xFF;
  }
};

void PutBigEndian(uint8_t* bytes, const uint32_t* words) {
  for (size_t k = 0; k < kBlockSize / 4; ++k) {
    const uint32_t w = __builtin_bswap32(words[k]);
    std::memcpy(bytes + 4 * k, &w, 4);
  }
}

void GetBigEndian(uint32_t* words, const uint8_t* bytes) {
  for (size_t k = 0; k < kBlockSize / 4; ++k) {
    std::memcpy(&words[k], bytes + 4 * k, 4);
    words[k] = __builtin_bswap32(words[k]);
  }
}

// One hash of the message under a pad state: the state is the keyed hash's first block done.
void Compress(const sha1_ctx& pad, TPaddedDigest& message) {
  uint32_t state[5];
  std::memcpy(state, pad.state, sizeof state);
  nettle_sha1_compress(state, message.bytes);
  PutBigEndian(message.bytes, state);
}

// Blocks first + 1 .. first + lanes of the key, into sum (big-endian words, XOR of the rounds).
void DeriveBlocks(const hmac_sha1_ctx& keyed, const uint8_t* salt, size_t saltSize,
                  unsigned iterations, uint32_t first, int lanes, uint32_t (*sum)[5]) {
  TPaddedDigest u[kLanes];
  for (int j = 0; j < lanes; ++j) {
    const uint32_t index = first + static_cast<uint32_t>(j) + 1;
    const uint8_t count[4] = {static_cast<uint8_t>(index >> 24), static_cast<uint8_t>(index >> 16),
                              static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)};
    hmac_sha1_ctx first_round = keyed;
    hmac_sha1_update(&first_round, saltSize, salt);
    hmac_sha1_update(&first_round, sizeof count, count);
    hmac_sha1_digest(&first_round, kBlockSize, u[j].bytes);
    explicit_bzero(&first_round, sizeof first_round);
    GetBigEndian(sum[j], u[j].bytes);
  }
  for (unsigned round = 1; round < iterations; ++round) {
    for (int j = 0; j < lanes; ++j) Compress(keyed.inner, u[j]);
    for (int j = 0; j < lanes; ++j) {
      Compress(keyed.outer, u[j]);
      uint32_t words[5];
      GetBigEndian(words, u[j].bytes);
      for (int k = 0; k < 5; ++k) sum[j][k] ^= words[k];
    }
  }
  explicit_bzero(u, sizeof u);
}

}  // namespace

void Pbkdf2HmacSha1(std::string_view password, const uint8_t* salt, size_t saltSize,
                    unsigned iterations, uint8_t* key, size_t size) {
  hmac_sha1_ctx keyed;
  hmac_sha1_set_key(&keyed, password.size(), reinterpret_cast<const uint8_t*>(password.data()));
  uint32_t first = 0;
  while (size > 0) {
    const size_t blocks = (size + kBlockSize - 1) / kBlockSize;
    const int lanes = static_cast<int>(std::min<size_t>(blocks, kLanes));
    uint32_t sum[kLanes][5];
    DeriveBlocks(keyed, salt, saltSize, iterations, first, lanes, sum);
    for (int j = 0; j < lanes && size > 0; ++j) {
      uint8_t block[kBlockSize];
      PutBigEndian(block, sum[j]);
      const size_t n = std::min(size, kBlockSize);
      std::memcpy(key, block, n);
      explicit_bzero(block, sizeof block);
      key += n;
      size -= n;
    }
    explicit_bzero(sum, sizeof sum);
    first += static_cast<uint32_t>(lanes);
  }
  explicit_bzero(&keyed, sizeof keyed);
}
