/*
 * Compresses one input piece at a time with a reusable zlib stream, and lends such compressors
 * from a mutex-guarded free list. Deflate resets the stream, primes it with the input's last 32 KB
 * before the piece, and compresses the piece in one call into a buffer sized to zlib's bound. Take
 * reuses a free compressor or builds one, and the lease returns it through GiveBack when it is
 * destroyed.
 */
#include "pack/chunk_deflater.h"

#include <algorithm>
#include <stdexcept>

namespace {

// A sync flush adds an empty stored block; the bound leaves room for it and a partial byte.
constexpr size_t kFlushRoom = 16;

}  // namespace

TChunkDeflater::TChunkDeflater() {
  // Negative window bits make a raw deflate stream with no header or checksum, so pieces can be
  // joined.
  if (deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("cannot start the compressor");
  }
}

TChunkDeflater::~TChunkDeflater() { deflateEnd(&z_); }

void TChunkDeflater::Deflate(const uint8_t* dictionary, size_t dictionarySize, const uint8_t* input,
                             size_t size, bool last, std::vector<uint8_t>& output) {
  // The reset drops everything from the previous piece; only the dictionary links pieces.
  deflateReset(&z_);
  const size_t kept = std::min(dictionarySize, chunk_deflate::kDictionarySize);
  if (kept > 0 && deflateSetDictionary(&z_, dictionary + dictionarySize - kept,
                                       static_cast<uInt>(kept)) != Z_OK) {
    throw std::runtime_error("cannot start the compressor");
  }
  output.resize(deflateBound(&z_, static_cast<uLong>(size)) + kFlushRoom);
  z_.next_in = const_cast<Bytef*>(input);
  z_.avail_in = static_cast<uInt>(size);
  z_.next_out = output.data();
  z_.avail_out = static_cast<uInt>(output.size());
  // A sync flush ends a middle piece on a byte boundary with Z_OK; only the last one finishes the
  // stream.
  const int result = deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH);
  // The bound holds the whole piece, so one call consumes it all.
  if (result != (last ? Z_STREAM_END : Z_OK) || z_.avail_in != 0 || z_.avail_out == 0)
    throw std::runtime_error("the compressor failed");
  // Trims to what was produced: a 1000-byte buffer with 200 left keeps 800.
  output.resize(output.size() - z_.avail_out);
}

TChunkDeflaterPool::TLease TChunkDeflaterPool::Take() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (!free_.empty()) {
      std::unique_ptr<TChunkDeflater> deflater = std::move(free_.back());
      free_.pop_back();
      return TLease(*this, std::move(deflater));
    }
  }
  // Built outside the lock, so other workers need not wait for the allocation.
  return TLease(*this, std::make_unique<TChunkDeflater>());
}

void TChunkDeflaterPool::GiveBack(std::unique_ptr<TChunkDeflater> deflater) {
  const std::lock_guard<std::mutex> hold(lock_);
  free_.push_back(std::move(deflater));
}
