#pragma once
// PBKDF2 with HMAC-SHA1, the key derivation of WinZip AES: a thousand rounds of two SHA-1
// compressions for every 20 bytes of key, the bulk of the time an AES entry costs to open.
//
// The work is Nettle's HMAC key schedule and SHA-1 compression; what this adds is the order.
// Nettle's own pbkdf2_hmac_sha1 finishes one output block before it starts the next, and each
// round there waits for the compression before it (latency, plus the padding and copying of a
// general HMAC digest). The output blocks are independent chains, so here they advance in
// lockstep on pre-padded messages, and the processor overlaps one block's compression with the
// next one's. The result is the same bytes, in a little over half the time.

#include <cstddef>
#include <cstdint>
#include <string_view>

// Writes size bytes of key derived from password and salt with iterations rounds (at least 1).
void Pbkdf2HmacSha1(std::string_view password, const uint8_t* salt, size_t saltSize,
                    unsigned iterations, uint8_t* key, size_t size);
