#pragma once
// A block buffer in front of another stream: reads are served from blocks read ahead, writes
// are collected and written a block at a time, and the position a caller sees accounts for
// both. TLFNFileStream buffers a file that it opens and owns.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/handle_stream.h"
#include "platform/stream.h"

enum class TBufferState : uint8_t { Idle = 0, Reading = 1, Writing = 2 };

class TS_BufferStream : public TStream {
 public:
  // inner is not owned and must outlive this stream. A capacity below 1 counts as 1.
  TS_BufferStream(TStream* inner, int32_t capacity);
  // Writes what is pending, and with SyncOnClose and something written forces a file's data
  // to the device. A failure here cannot be reported: call Commit first to learn of it.
  ~TS_BufferStream() override;
  TS_BufferStream(const TS_BufferStream&) = delete;
  TS_BufferStream& operator=(const TS_BufferStream&) = delete;
  std::string ClassName() const override { return "TS_BufferStream"; }

  // Fewer bytes than asked only at the end of the inner stream.
  int32_t Read(void* buffer, int32_t count) override;
  // The bytes accepted; fewer than asked when the inner stream refuses a block.
  int32_t Write(const void* buffer, int32_t count) override;
  // Origin 0, 1, 2; from the end, -n and n both name n bytes before it. Asking for the
  // current position is free; any other target drops the buffer.
  int64_t Seek64(int64_t offset, int origin) override;

  // Makes the next Read return byte first. Raises EStreamError "Putback overflow" when no
  // byte has been read from the buffer since it was filled.
  virtual void PutBack(uint8_t byte);
  // Writes the pending bytes now; raises EWriteError when the inner stream refuses them.
  void Commit();

  TStream* InnerStream() const { return inner_; }
  int32_t BufferCapacity() const { return capacity_; }
  TBufferState State() const { return state_; }

  // Reads up to a block; true when bytes came.
  virtual bool FillBuffer();
  // Writes the pending bytes; true when the inner stream took them all.
  virtual bool FlushBuffer();

  bool SyncOnClose = false;
  // Set by every Write, even one of zero bytes.
  bool HasWritten = false;
  std::function<void(TS_BufferStream&)> OnBufferFilled;
  std::function<void(TS_BufferStream&)> OnBufferFlushed;

 protected:
  virtual void DoBufferFilled();
  virtual void DoBufferFlushed();
  // For a subclass that knows where the inner stream stands without asking it.
  void SetInnerPosition(int64_t position) { innerPosition_ = position; }

 private:
  // Bytes read ahead (negative) or not yet written (positive).
  int64_t PendingOffset() const;
  // The inner stream's position, asked once and then followed through every transfer and
  // seek, so that asking for the position costs no call to the operating system.
  int64_t InnerPosition();
  void MoveInner(int64_t position);
  void PrepareForWriting();
  int32_t CopyIntoBuffer(const char* source, int32_t count);
  // Whole blocks may pass the empty buffer in one transfer where nobody can tell the
  // difference: no handler for the event the skipped fills or flushes would fire, and no
  // descendant that replaces a step of the buffer.
  bool MayBypass(bool handlerSet) const;
  // count (whole blocks) straight between the caller and the inner stream, leaving the buffer
  // as the last of the block-by-block fills or flushes would; the bytes transferred.
  int32_t ReadBlocksDirect(char* destination, int32_t count);
  int32_t WriteBlocksDirect(const char* source, int32_t count);

  TStream* inner_;
  std::unique_ptr<char[]> buffer_;
  char* cursor_ = nullptr;
  char* dataEnd_;
  int32_t capacity_;
  TBufferState state_ = TBufferState::Idle;
  int32_t lastFlushed_ = 0;     // bytes the inner stream took in the last FlushBuffer
  int64_t innerPosition_ = -1;  // -1: not known
};

namespace buffered_stream_detail {
// Holds the file so that it is opened before and closed after the buffer that wraps it.
struct TOwnedFile {
  TOwnedFile(const std::string& fileName, uint16_t mode)
      : OwnedFile(std::make_unique<TFileStream>(fileName, mode)) {}
  TOwnedFile(THandle adopted, const std::string& fileName)
      : OwnedFile(std::make_unique<TFileStream>(adopted, fileName)) {}
  std::unique_ptr<TFileStream> OwnedFile;
};
}  // namespace buffered_stream_detail

class TLFNFileStream : private buffered_stream_detail::TOwnedFile, public TS_BufferStream {
 public:
  // Opening failures (EFOpenError, EFCreateError) reach the caller. The sync flag takes
  // effect only when the mode grants write access (fmCreate included).
  TLFNFileStream(const std::string& fileName, uint16_t mode, bool syncOnClose, int32_t bufferSize);
  // Over a handle already open for writing (and reading), which the stream takes over; fileName
  // is what FileName() shows.
  TLFNFileStream(THandle adopted, const std::string& fileName, bool syncOnClose,
                 int32_t bufferSize);
  std::string ClassName() const override { return "TLFNFileStream"; }
  THandle Handle() const { return OwnedFile->Handle(); }
  const std::string& FileName() const { return OwnedFile->FileName(); }
};
