#include "support/buffered_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <typeinfo>

#include "platform/file_services.h"
#include "platform/format.h"
#include "platform/platform_errors.h"

TS_BufferStream::TS_BufferStream(TStream* inner, int32_t capacity)
    : inner_(inner), capacity_(std::max<int32_t>(capacity, 1)) {
  buffer_ = std::make_unique<char[]>(static_cast<size_t>(capacity_));
  dataEnd_ = buffer_.get() + capacity_;
}

TS_BufferStream::~TS_BufferStream() {
  try {
    if (state_ == TBufferState::Writing) FlushBuffer();
    if (SyncOnClose && HasWritten) {
      if (auto* handleStream = dynamic_cast<THandleStream*>(inner_))
        FlushFileBuffers(handleStream->Handle());
    }
  } catch (...) {
    // A destructor has nobody to tell; Commit is the way to learn of a failed write.
  }
}

int64_t TS_BufferStream::PendingOffset() const {
  switch (state_) {
    case TBufferState::Reading:
      return cursor_ - dataEnd_;
    case TBufferState::Writing:
      return cursor_ - buffer_.get();
    default:
      return 0;
  }
}

int64_t TS_BufferStream::InnerPosition() {
  if (innerPosition_ < 0) innerPosition_ = inner_->Position();
  return innerPosition_;
}

void TS_BufferStream::MoveInner(int64_t position) {
  const int64_t reached = inner_->Seek64(position, soFromBeginning);
  innerPosition_ = reached >= 0 ? reached : -1;
}

bool TS_BufferStream::FillBuffer() {
  const int64_t start = InnerPosition();
  const int32_t n = std::max<int32_t>(inner_->Read(buffer_.get(), capacity_), 0);
  innerPosition_ = start + n;
  cursor_ = buffer_.get();
  dataEnd_ = buffer_.get() + n;
  state_ = n > 0 ? TBufferState::Reading : TBufferState::Idle;
  DoBufferFilled();
  return n > 0;
}

bool TS_BufferStream::FlushBuffer() {
  // Only pending output is written: in any other state the buffer holds nothing of ours.
  const int32_t pending = state_ == TBufferState::Writing && cursor_
                              ? static_cast<int32_t>(cursor_ - buffer_.get())
                              : 0;
  const int64_t start = pending > 0 ? InnerPosition() : 0;
  const int32_t written =
      pending > 0 ? std::max<int32_t>(inner_->Write(buffer_.get(), pending), 0) : 0;
  if (pending > 0) innerPosition_ = start + written;
  lastFlushed_ = written;
  cursor_ = buffer_.get();
  state_ = TBufferState::Idle;
  DoBufferFlushed();
  return written == pending;
}

void TS_BufferStream::DoBufferFilled() {
  if (OnBufferFilled) OnBufferFilled(*this);
}

void TS_BufferStream::DoBufferFlushed() {
  if (OnBufferFlushed) OnBufferFlushed(*this);
}

int32_t TS_BufferStream::Read(void* buffer, int32_t count) {
  if (state_ == TBufferState::Writing) FlushBuffer();
  bool empty = state_ != TBufferState::Reading;
  auto* destination = static_cast<char*>(buffer);
  int32_t done = 0;
  while (count > 0) {
    if ((empty || cursor_ == dataEnd_) && count >= capacity_ &&
        MayBypass(static_cast<bool>(OnBufferFilled))) {
      const int32_t got = ReadBlocksDirect(destination + done, count - count % capacity_);
      if (got == 0) break;
      done += got;
      count -= got;
      empty = false;
      continue;
    }
    if (empty || cursor_ == dataEnd_) {
      if (!FillBuffer()) break;
      empty = false;
    }
    const auto n = static_cast<int32_t>(std::min<int64_t>(dataEnd_ - cursor_, count));
    std::memcpy(destination + done, cursor_, static_cast<size_t>(n));
    cursor_ += n;
    done += n;
    count -= n;
  }
  return done;
}

void TS_BufferStream::PrepareForWriting() {
  // Idle until bytes arrive: an empty write buffer adds nothing to the position.
  cursor_ = buffer_.get();
  dataEnd_ = buffer_.get() + capacity_;
  state_ = TBufferState::Idle;
}

int32_t TS_BufferStream::CopyIntoBuffer(const char* source, int32_t count) {
  const auto n = static_cast<int32_t>(std::min<int64_t>(dataEnd_ - cursor_, count));
  std::memcpy(cursor_, source, static_cast<size_t>(n));
  cursor_ += n;
  if (n > 0) state_ = TBufferState::Writing;
  return n;
}

int32_t TS_BufferStream::Write(const void* buffer, int32_t count) {
  if (state_ == TBufferState::Reading) MoveInner(InnerPosition() + PendingOffset());
  if (state_ != TBufferState::Writing) PrepareForWriting();
  const auto* source = static_cast<const char*>(buffer);
  int32_t done = 0;
  while (count > 0) {
    if (cursor_ == buffer_.get() && count >= capacity_ &&
        MayBypass(static_cast<bool>(OnBufferFlushed))) {
      const int32_t whole = count - count % capacity_;
      const int32_t written = WriteBlocksDirect(source + done, whole);
      done += written;
      if (written < whole) break;
      count -= whole;
      continue;
    }
    // Bytes of earlier calls still waiting in the buffer go out with this call's first block.
    const auto earlier = static_cast<int32_t>(cursor_ - buffer_.get());
    const int32_t n = CopyIntoBuffer(source + done, count);
    count -= n;
    if (cursor_ == dataEnd_ && !FlushBuffer()) {
      // Only what reached the inner stream counts as accepted; the rest of the block is lost.
      done += std::max<int32_t>(lastFlushed_ - earlier, 0);
      break;
    }
    done += n;
  }
  HasWritten = true;
  return done;
}

bool TS_BufferStream::MayBypass(bool handlerSet) const {
  return !handlerSet &&
         (typeid(*this) == typeid(TS_BufferStream) || typeid(*this) == typeid(TLFNFileStream));
}

int32_t TS_BufferStream::ReadBlocksDirect(char* destination, int32_t count) {
  const int64_t start = InnerPosition();
  const int32_t n = std::max<int32_t>(inner_->Read(destination, count), 0);
  innerPosition_ = start + n;
  if (n == 0) {
    // As a fill that got nothing.
    cursor_ = dataEnd_ = buffer_.get();
    state_ = TBufferState::Idle;
    return 0;
  }
  // As the last fill, handed out whole: what PutBack may step back over is all it ever reads.
  const int32_t last = n % capacity_ == 0 ? capacity_ : n % capacity_;
  cursor_ = dataEnd_ = buffer_.get() + last;
  state_ = TBufferState::Reading;
  return n;
}

int32_t TS_BufferStream::WriteBlocksDirect(const char* source, int32_t count) {
  const int64_t start = InnerPosition();
  const int32_t written = std::max<int32_t>(inner_->Write(source, count), 0);
  innerPosition_ = start + written;
  // A refusal counts what the inner stream took, as the refused block's flush would.
  lastFlushed_ = written == count ? capacity_ : written % capacity_;
  cursor_ = buffer_.get();
  state_ = TBufferState::Idle;
  return written;
}

int64_t TS_BufferStream::Seek64(int64_t offset, int origin) {
  const int64_t current = InnerPosition() + PendingOffset();
  int64_t target;
  switch (origin) {
    case soFromBeginning:
      target = offset;
      break;
    case soFromCurrent:
      target = current + offset;
      break;
    case soFromEnd:
      target = std::max(current, inner_->Size()) - std::llabs(offset);
      break;
    default:
      throw Exception(Format("Invalid seek origin (%d)", origin));
  }
  if (target == current) return target;
  if (state_ == TBufferState::Writing && !FlushBuffer()) throw Exception("Seek error");
  MoveInner(target);
  cursor_ = nullptr;
  state_ = TBufferState::Idle;
  // A refused move (e.g. before the start) is reported as the inner stream reports it.
  return innerPosition_ >= 0 ? innerPosition_ : -1;
}

void TS_BufferStream::PutBack(uint8_t byte) {
  // Outside Reading there is no byte read from this buffer that could be given back.
  if (state_ != TBufferState::Reading || !cursor_ || cursor_ == buffer_.get())
    throw EStreamError("Putback overflow");
  *--cursor_ = static_cast<char>(byte);
}

void TS_BufferStream::Commit() {
  if (state_ == TBufferState::Writing && !FlushBuffer()) throw EWriteError();
}

TLFNFileStream::TLFNFileStream(const std::string& fileName, uint16_t mode, bool syncOnClose,
                               int32_t bufferSize)
    : TOwnedFile(fileName, mode), TS_BufferStream(OwnedFile.get(), bufferSize) {
  SyncOnClose = syncOnClose && (mode & 3) != 0;
  // A file just opened stands at its start; the first transfer need not ask.
  SetInnerPosition(0);
}

TLFNFileStream::TLFNFileStream(THandle adopted, const std::string& fileName, bool syncOnClose,
                               int32_t bufferSize)
    : TOwnedFile(adopted, fileName), TS_BufferStream(OwnedFile.get(), bufferSize) {
  SyncOnClose = syncOnClose;
  SetInnerPosition(0);
}
