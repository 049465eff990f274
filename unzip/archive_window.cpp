#include "unzip/archive_window.h"

#include <algorithm>
#include <cstring>

TArchiveWindow::TArchiveWindow(TStream& archive)
    : archive_(archive),
      bytes_(new uint8_t[kCapacity]),
      position_(std::max<int64_t>(archive.Seek64(0, soFromCurrent), 0)) {}

int32_t TArchiveWindow::Read(void* buffer, int32_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    // Compared as distances from the window's start, so that no sum can overflow.
    const int64_t into = position_ - start_;
    if (into >= 0 && into < held_) {
      const auto n = static_cast<int32_t>(std::min<int64_t>(count - done, held_ - into));
      std::memcpy(out + done, bytes_.get() + into, static_cast<size_t>(n));
      position_ += n;
      done += n;
      continue;
    }
    const int32_t rest = count - done;
    if (rest < kCapacity) {
      if (!Refill()) break;
      continue;
    }
    if (archive_.Seek64(position_, soFromBeginning) != position_) break;
    const int32_t got = std::max(archive_.Read(out + done, rest), 0);
    position_ += got;
    done += got;
    if (got < rest) break;
  }
  return done;
}

int64_t TArchiveWindow::Seek64(int64_t offset, int origin) {
  int64_t target = offset;
  if (origin == soFromCurrent) {
    // Past the largest offset: refused without a move, as from the start.
    if (__builtin_add_overflow(position_, offset, &target)) return -1;
  } else if (origin != soFromBeginning) {
    target = -1;
  }
  if (target < 0) {
    // The archive's own answer, its refusals included; the window stays valid for its bytes.
    const int64_t moved = archive_.Seek64(origin == soFromCurrent ? target : offset,
                                          origin == soFromCurrent ? soFromBeginning : origin);
    if (moved >= 0) position_ = moved;
    return moved;
  }
  position_ = target;
  return target;
}

bool TArchiveWindow::Refill() {
  held_ = 0;
  start_ = position_;
  if (archive_.Seek64(position_, soFromBeginning) != position_) return false;
  held_ = std::max(archive_.Read(bytes_.get(), kCapacity), 0);
  return held_ > 0;
}
