/*
 * Fills a buffer with bytes from the system-preferred random generator, one bounded piece per
 * call.
 */
#include "platform/random_bytes.h"

#include "platform/win32/windows_api.h"

bool FillRandom(void* buffer, size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    // Each call takes at most 0x10000000 bytes, so its count fits a ULONG; a failed piece fails
    // the whole fill, with earlier pieces already written.
    const ULONG piece = size > 0x10000000 ? 0x10000000 : static_cast<ULONG>(size);
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      return false;
    bytes += piece;
    size -= piece;
  }
  return true;
}
