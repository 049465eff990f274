#pragma once
// Streams over an operating-system file handle.

#include <string>

#include "platform/file_services.h"
#include "platform/stream.h"

// A stream over a handle that it does not own.
class THandleStream : public TStream {
 public:
  explicit THandleStream(THandle handle) : handle_(handle) {}
  std::string ClassName() const override { return "THandleStream"; }

  // A failed read or write transfers 0 bytes.
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  // Returns -1 when the handle refuses the move (e.g. before the start).
  int64_t Seek64(int64_t offset, int origin) override;
  void SetSize(int64_t newSize) override;
  THandle Handle() const { return handle_; }

 protected:
  THandle handle_;
};

// A stream that opens (or with fmCreate creates) a file and closes it when destroyed.
class TFileStream : public THandleStream {
 public:
  // Raises EFOpenError, or EFCreateError for fmCreate, when the file cannot be opened.
  TFileStream(const std::string& fileName, uint16_t mode);
  // Takes over a handle already open (made through a TFolderHandle, say); fileName is what
  // FileName() shows. The handle is closed with the stream.
  TFileStream(THandle adopted, const std::string& fileName)
      : THandleStream(adopted), fileName_(fileName) {}
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  std::string ClassName() const override { return "TFileStream"; }
  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
};
