/*
 * Holds plaintext in a 256 KB buffer, and when it fills or the stream syncs, encrypts it in place
 * and writes it to out. Taken counts flushed plus buffered bytes, and seekoff reports that as the
 * position.
 */
#include "pack/encrypting_stream.h"

#include "support/secure_wipe.h"

namespace {

// Large enough that the block cipher and the writes run on long stretches.
constexpr size_t kBufferSize = 256 * 1024;

}  // namespace

TEncryptingStreamBuf::TEncryptingStreamBuf(std::ostream& out, TWinZipAes& aes)
    : out_(out), aes_(aes), buffer_(kBufferSize) {
  // The put area is the whole buffer, so overflow runs only once it is full.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

TEncryptingStreamBuf::~TEncryptingStreamBuf() { SecureWipe(buffer_.data(), buffer_.size()); }

uint64_t TEncryptingStreamBuf::Taken() const {
  return flushed_ + static_cast<uint64_t>(pptr() - pbase());
}

bool TEncryptingStreamBuf::Flush() {
  const auto size = static_cast<size_t>(pptr() - pbase());
  if (size == 0) return true;
  // Encryption works in place, so only unflushed bytes are still plaintext for the destructor's
  // wipe.
  aes_.Encrypt(reinterpret_cast<uint8_t*>(pbase()), size);
  out_.write(pbase(), static_cast<std::streamsize>(size));
  flushed_ += size;
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return static_cast<bool>(out_);
}

TEncryptingStreamBuf::int_type TEncryptingStreamBuf::overflow(int_type ch) {
  if (!Flush()) return traits_type::eof();
  // An end-of-file argument only asks for the flush, and not_eof reports it done.
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

int TEncryptingStreamBuf::sync() { return Flush() ? 0 : -1; }

TEncryptingStreamBuf::pos_type TEncryptingStreamBuf::seekoff(off_type offset,
                                                             std::ios_base::seekdir direction,
                                                             std::ios_base::openmode which) {
  // Only the question where the stream stands has an answer.
  if (offset != 0 || direction != std::ios_base::cur || (which & std::ios_base::out) == 0)
    return pos_type(off_type(-1));
  // With 300 KB written and 256 KB flushed, tellp gives 307200.
  return pos_type(static_cast<off_type>(Taken()));
}
