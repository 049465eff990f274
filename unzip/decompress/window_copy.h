#pragma once
// Back-reference copies inside a decoder's history window.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "unzip/decompress/bit_input.h"

// Copies n bytes from src to dst, going forward: when src lies shortly
// before dst the bytes just written are repeated, as LZ77 matches require;
// when src lies after dst nothing is read after it was overwritten.
inline void CopyForward(uint8_t* dst, const uint8_t* src, unsigned n) {
  const std::ptrdiff_t gap = dst - src;
  if (n < 8) {
    if (n >= 4 && (gap >= 4 || gap <= -4)) {
      // Two four-byte steps that overlap in the middle; the second reads
      // only bytes that the first has already made final.
      std::memcpy(dst, src, 4);
      std::memcpy(dst + n - 4, src + n - 4, 4);
    } else {
      for (unsigned i = 0; i < n; ++i) dst[i] = src[i];
    }
    return;
  }
  if (gap >= 8 || gap <= -8) {
    // Eight bytes at a time never read a byte that this copy still has to
    // write; the last step ends exactly at n and rewrites equal bytes.
    unsigned i = 0;
    for (; i + 8 <= n; i += 8) std::memcpy(dst + i, src + i, 8);
    if (i < n) std::memcpy(dst + n - 8, src + n - 8, 8);
    return;
  }
  if (gap <= 0) {
    std::memmove(dst, src, n);
  } else if (gap == 1) {
    std::memset(dst, *src, n);
  } else {
    // [src, dst) repeats with period gap, so it can be copied onto its own
    // end; the copied stretch doubles each step.
    while (n > 0) {
      const auto have = static_cast<unsigned>(dst - src);
      const unsigned piece = n < have ? n : have;
      std::memcpy(dst, src, piece);
      dst += piece;
      n -= piece;
    }
  }
}

// A decoder's sliding dictionary at the start of WorkArea.
struct THistory {
  uint8_t* Window;
  unsigned Size;           // 32768, or 16384 for unreduce
  unsigned Pos = 0;        // next write position
  bool NotFlushed = true;  // nothing passed on yet for this entry

  // Passes a full window on and starts again at its beginning.
  void Wrap(TEntryData& entry) {
    CopyWindowToOutput(entry, static_cast<int>(Size));
    Pos = 0;
    NotFlushed = false;
  }

  void Put(TEntryData& entry, uint8_t b) {
    Window[Pos++] = b;
    if (Pos == Size) Wrap(entry);
  }

  // Copies length bytes starting at window offset d (taken modulo Size), in
  // pieces that stop at the window's end. With zeroBeforeStart, a source
  // beyond the write position while nothing has been passed on lies before
  // the entry's first byte and reads as zeros (explode, unreduce).
  void CopyMatch(TEntryData& entry, unsigned d, unsigned length, bool zeroBeforeStart) {
    while (length > 0) {
      d &= Size - 1;
      const unsigned piece = std::min(Size - std::max(d, Pos), length);
      if (zeroBeforeStart && NotFlushed && d >= Pos)
        std::memset(Window + Pos, 0, piece);
      else
        CopyForward(Window + Pos, Window + d, piece);
      Pos += piece;
      d += piece;
      length -= piece;
      if (Pos == Size) Wrap(entry);
    }
  }
};
