#pragma once
// An output stream that encrypts what is written to it with WinZip AES (counter mode, then the
// authentication) and hands it on to another stream a block at a time. The packer writes a
// sealed folder's inner archive through it straight into the outer entry: the inner archive is
// never held whole, and never written anywhere in the clear.
//
// Its position (tellp) counts the plaintext bytes taken so far, which is what a ZIP writer
// asks of it to record offsets; it cannot seek, so the writer behind it must not patch what it
// wrote (data descriptors instead).

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <vector>

#include "unzip/winzip_aes.h"

class TEncryptingStreamBuf : public std::streambuf {
 public:
  // aes must have begun (keys derived); out receives the ciphertext. Neither is owned.
  TEncryptingStreamBuf(std::ostream& out, TWinZipAes& aes);
  // Wipes the plaintext still held; what was not flushed by then is lost.
  ~TEncryptingStreamBuf() override;
  TEncryptingStreamBuf(const TEncryptingStreamBuf&) = delete;
  TEncryptingStreamBuf& operator=(const TEncryptingStreamBuf&) = delete;

  // Plaintext bytes taken so far, flushed or not.
  uint64_t Taken() const;

 protected:
  int_type overflow(int_type ch) override;
  int sync() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                   std::ios_base::openmode which) override;

 private:
  // Encrypts and writes what the buffer holds; false when out refused it.
  bool Flush();

  std::ostream& out_;
  TWinZipAes& aes_;
  std::vector<char> buffer_;
  uint64_t flushed_ = 0;
};

// The same as an std::ostream.
class TEncryptingStream : public std::ostream {
 public:
  TEncryptingStream(std::ostream& out, TWinZipAes& aes) : std::ostream(nullptr), buffer_(out, aes) {
    rdbuf(&buffer_);
  }
  uint64_t Taken() const { return buffer_.Taken(); }

 private:
  TEncryptingStreamBuf buffer_;
};
