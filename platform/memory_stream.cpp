/*
 * Keeps the content in a byte vector with a separate 64-bit position that may lie past its end;
 * Write grows the vector up to the position, Read stops at its end, and the save and load calls
 * move the whole content through another stream's WriteBuffer and ReadBuffer.
 */
#include "platform/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/file_services.h"
#include "platform/handle_stream.h"
#include "platform/platform_errors.h"

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
  const auto size = static_cast<int64_t>(data_.size());
  if (count <= 0 || position_ >= size) return 0;
  // Reads at most the bytes left: count 5 at position 8 of 10 bytes gives 2.
  const auto n = static_cast<int32_t>(std::min<int64_t>(count, size - position_));
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const int64_t end = position_ + count;
  // resize fills any gap with zeros: writing 3 bytes at position 10 of a 4-byte stream leaves
  // bytes 4 to 9 zero.
  if (end > static_cast<int64_t>(data_.size())) data_.resize(static_cast<size_t>(end));
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

int64_t TMemoryStream::Seek64(int64_t offset, int origin) {
  int64_t base;
  switch (origin) {
    case soFromBeginning:
      base = 0;
      break;
    case soFromCurrent:
      base = position_;
      break;
    case soFromEnd:
      base = static_cast<int64_t>(data_.size());
      break;
    default:
      return -1;
  }
  // A target that would overflow int64 or fall before 0 returns -1 with the position unchanged.
  if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
    return -1;
  position_ = base + offset;
  return position_;
}

void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0) throw EStreamError("Stream size error");
  data_.resize(static_cast<size_t>(newSize));
  // Growing adds zeros; shrinking pulls a later position back to the new end.
  position_ = std::min(position_, newSize);
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& stream) const {
  int64_t done = 0;
  const auto size = static_cast<int64_t>(data_.size());
  while (done < size) {
    // Chunks of at most 1 << 30 bytes keep each count within the int32 WriteBuffer takes.
    const auto n = static_cast<int32_t>(std::min<int64_t>(size - done, 1 << 30));
    stream.WriteBuffer(data_.data() + done, n);
    done += n;
  }
}

void TMemoryStream::SaveToFile(const std::string& fileName) const {
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  const int64_t size = stream.Size();
  // A size the stream cannot report fails before anything is replaced.
  if (size < 0) throw EReadError();
  data_.assign(static_cast<size_t>(size), '\0');
  position_ = 0;
  int64_t done = 0;
  while (done < size) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(size - done, 1 << 30));
    stream.ReadBuffer(data_.data() + done, n);
    done += n;
  }
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}
