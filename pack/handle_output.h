#pragma once
// An output stream over a file handle it does not own: the packer writes its copy through the
// platform's file calls into a file it made itself (exclusively, private until complete), not
// into a name that a stream library would open again. Writes are gathered into large blocks; a
// seek (the writer patching sizes in) writes out what is gathered first.

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <vector>

#include "platform/file_services.h"

class THandleOutputBuf : public std::streambuf {
 public:
  explicit THandleOutputBuf(THandle handle);
  THandleOutputBuf(const THandleOutputBuf&) = delete;
  THandleOutputBuf& operator=(const THandleOutputBuf&) = delete;

 protected:
  int_type overflow(int_type ch) override;
  int sync() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  // Writes what the buffer holds; false when the file refused any of it.
  bool Flush();

  THandle handle_;
  std::vector<char> buffer_;
  int64_t position_ = 0;  // of the buffer's first byte in the file
};

// The same as an std::ostream; it fails as soon as a write or a seek is refused.
class THandleOutput : public std::ostream {
 public:
  explicit THandleOutput(THandle handle) : std::ostream(nullptr), buffer_(handle) {
    rdbuf(&buffer_);
  }

 private:
  THandleOutputBuf buffer_;
};
