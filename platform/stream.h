#pragma once
// The stream base class: Read/Write move bytes and report how many moved; Seek moves the
// position and returns the new one; Position and Size are derived from Seek; ReadBuffer and
// WriteBuffer are exact and raise on a short transfer.

#include <cstdint>

#include "platform/object.h"

// Seek origins, by their ordinal values.
constexpr int soFromBeginning = 0;
constexpr int soFromCurrent = 1;
constexpr int soFromEnd = 2;

class TStream : public TObject {
 public:
  std::string ClassName() const override { return "TStream"; }

  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // A descendant overrides at least one of the two Seeks: each default forwards to the other,
  // the 32-bit one raising ERangeError when the 64-bit answer does not fit, and the 64-bit
  // one raising ERangeError for an offset outside the 32-bit range.
  virtual int32_t Seek(int32_t offset, int origin);
  virtual int64_t Seek64(int64_t offset, int origin);

  int64_t Position();
  void SetPosition(int64_t position);
  // Seeks to the end and back.
  int64_t Size();
  // Streams that cannot change their size raise EStreamError.
  virtual void SetSize(int64_t newSize);

  // Raises EReadError / EWriteError when fewer than count bytes move.
  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);
  // Copies count bytes from source's position (0: the whole of source, from its start);
  // returns the bytes copied and raises like ReadBuffer/WriteBuffer on a short transfer.
  int64_t CopyFrom(TStream& source, int64_t count);
};
