/*
 * Gathers stream output in one 1 MiB block and hands it to FileWrite when the block fills, on
 * sync, and before any seek that moves. position_ holds the file offset of the block's first byte,
 * so a plain tell is answered without touching the file.
 */
#include "pack/handle_output.h"

namespace {

constexpr size_t kBufferSize = 1 << 20;

}  // namespace

THandleOutputBuf::THandleOutputBuf(THandle handle) : handle_(handle), buffer_(kBufferSize) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool THandleOutputBuf::Flush() {
  const auto size = static_cast<int32_t>(pptr() - pbase());
  // The put area is reset before writing, so the buffer is empty afterwards even when the write
  // fails.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  if (size == 0) return true;
  // FileWrite may take less than offered (a short write before the disk is full): the rest is
  // offered again until the file refuses outright.
  for (int32_t done = 0; done < size;) {
    const int32_t wrote = FileWrite(handle_, buffer_.data() + done, size - done);
    if (wrote <= 0) return false;
    done += wrote;
  }
  // position_ moves on by the whole block only once every byte of it was taken.
  position_ += size;
  return true;
}

THandleOutputBuf::int_type THandleOutputBuf::overflow(int_type ch) {
  if (!Flush()) return traits_type::eof();
  // overflow with eof is only a request to flush; not_eof reports that it succeeded.
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

int THandleOutputBuf::sync() { return Flush() ? 0 : -1; }

THandleOutputBuf::pos_type THandleOutputBuf::seekoff(off_type offset,
                                                     std::ios_base::seekdir direction,
                                                     std::ios_base::openmode which) {
  const pos_type failed(off_type(-1));
  if ((which & std::ios_base::out) == 0) return failed;
  const int64_t here = position_ + (pptr() - pbase());
  // A tell is answered from memory: 10 bytes buffered after offset 100 give 110, with no flush.
  if (offset == 0 && direction == std::ios_base::cur) return pos_type(static_cast<off_type>(here));
  if (!Flush()) return failed;
  // Since the flush already wrote every buffered byte, the file's own position now equals here, so
  // a seek from cur is relative to the right place.
  const int origin = direction == std::ios_base::beg ? 0 : direction == std::ios_base::cur ? 1 : 2;
  const int64_t moved = FileSeek(handle_, offset, origin);
  if (moved < 0) return failed;
  position_ = moved;
  return pos_type(static_cast<off_type>(moved));
}

THandleOutputBuf::pos_type THandleOutputBuf::seekpos(pos_type position,
                                                     std::ios_base::openmode which) {
  return seekoff(off_type(position), std::ios_base::beg, which);
}
