/*
 * Maps TStream onto the handle services: THandleStream forwards each call to FileRead, FileWrite,
 * FileSeek or FileTruncate on a handle it leaves open, and TFileStream gets its handle from
 * FileCreate or FileOpen and closes it when destroyed.
 */
#include "platform/handle_stream.h"

#include "platform/platform_errors.h"

int32_t THandleStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const int32_t n = FileRead(handle_, buffer, count);
  // A failed read, -1 from FileRead, is reported as 0 bytes moved, like an end of file.
  return n < 0 ? 0 : n;
}

int32_t THandleStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const int32_t n = FileWrite(handle_, buffer, count);
  return n < 0 ? 0 : n;
}

int64_t THandleStream::Seek64(int64_t offset, int origin) {
  return FileSeek(handle_, offset, origin);
}

void THandleStream::SetSize(int64_t newSize) {
  if (!FileTruncate(handle_, newSize)) throw EStreamError("Stream size error: " + LastErrorText());
  // A position past the new end is moved back to it.
  if (Position() > newSize) SetPosition(newSize);
}

TFileStream::TFileStream(const std::string& fileName, uint16_t mode)
    : THandleStream(kInvalidHandle), fileName_(fileName) {
  if (mode == fmCreate) {
    handle_ = FileCreate(fileName);
    if (handle_ < 0) throw EFCreateError(fileName, LastErrorText());
  } else {
    handle_ = FileOpen(fileName, mode);
    if (handle_ < 0) throw EFOpenError(fileName, LastErrorText());
  }
}

TFileStream::~TFileStream() { FileClose(handle_); }
