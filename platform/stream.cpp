/*
 * Builds TStream's derived operations on a descendant's Read, Write and one of its two Seeks.
 * Position and size come from seeks, the exact transfers raise on a short count, and CopyFrom
 * moves data in bounded chunks through ReadBuffer and WriteBuffer.
 */
#include "platform/stream.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/platform_errors.h"

namespace {

bool FitsInt32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

}  // namespace

// A 64-bit answer such as 5,368,709,120 raises ERangeError instead of wrapping.
int32_t TStream::Seek(int32_t offset, int origin) {
  const int64_t result = Seek64(offset, origin);
  if (!FitsInt32(result)) throw ERangeError();
  return static_cast<int32_t>(result);
}

int64_t TStream::Seek64(int64_t offset, int origin) {
  if (!FitsInt32(offset)) throw ERangeError();
  return Seek(static_cast<int32_t>(offset), origin);
}

int64_t TStream::Position() { return Seek64(0, soFromCurrent); }

void TStream::SetPosition(int64_t position) { Seek64(position, soFromBeginning); }

// The position is restored afterwards, so Size leaves the stream where it was.
int64_t TStream::Size() {
  const int64_t position = Seek64(0, soFromCurrent);
  const int64_t size = Seek64(0, soFromEnd);
  Seek64(position, soFromBeginning);
  return size;
}

void TStream::SetSize(int64_t) { throw EStreamError("Stream cannot change its size"); }

void TStream::ReadBuffer(void* buffer, int32_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError();
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // Zero means the whole source: it is rewound first, so count is its full size, not what remains
  // after its position.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr int64_t kChunk = 61440;
  std::vector<char> buffer(static_cast<size_t>(std::min(std::max<int64_t>(count, 1), kChunk)));
  int64_t copied = 0;
  while (copied < count) {
    // Each pass moves the smaller of 61440 and the remainder; 130000 bytes go as 61440, 61440 and
    // 7120.
    const auto n = static_cast<int32_t>(std::min(count - copied, kChunk));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    copied += n;
  }
  return copied;
}
