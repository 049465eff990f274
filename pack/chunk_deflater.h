#pragma once
// Deflates a file in fixed-size pieces that can be compressed apart and joined: each piece
// starts from the 32 KB of input before it as its dictionary and ends on a byte boundary (a
// sync flush), the last one with the final block. The joined pieces are one raw deflate
// stream that any inflater reads, and since the pieces' bounds depend on the input alone, so
// do the bytes, whoever compresses which piece. zlib at level 6, as Info-ZIP zip packs.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace chunk_deflate {

constexpr size_t kPieceSize = 128 * 1024;  // of input
constexpr size_t kDictionarySize = 32 * 1024;

}  // namespace chunk_deflate

class TChunkDeflater {
 public:
  TChunkDeflater();
  ~TChunkDeflater();
  TChunkDeflater(const TChunkDeflater&) = delete;
  TChunkDeflater& operator=(const TChunkDeflater&) = delete;

  // Replaces output with the deflated piece of input that follows dictionary (its last
  // kDictionarySize bytes count). Throws std::runtime_error when zlib fails.
  void Deflate(const uint8_t* dictionary, size_t dictionarySize, const uint8_t* input, size_t size,
               bool last, std::vector<uint8_t>& output);

 private:
  z_stream z_{};
};

// Compressors for the workers, each taken for one piece and given back: a worker keeps none
// of its own (a thread_local one is destroyed at thread exit after mingw-w64's emulated TLS
// has freed it, and deflateEnd then reads freed memory). They go with the pool.
class TChunkDeflaterPool {
 public:
  class TLease {
   public:
    TLease(TChunkDeflaterPool& pool, std::unique_ptr<TChunkDeflater> deflater)
        : pool_(pool), deflater_(std::move(deflater)) {}
    ~TLease() { pool_.GiveBack(std::move(deflater_)); }
    TLease(const TLease&) = delete;
    TLease& operator=(const TLease&) = delete;
    TChunkDeflater& operator*() const { return *deflater_; }
    TChunkDeflater* operator->() const { return deflater_.get(); }

   private:
    TChunkDeflaterPool& pool_;
    std::unique_ptr<TChunkDeflater> deflater_;
  };

  // One that is free, or a new one.
  TLease Take();

 private:
  void GiveBack(std::unique_ptr<TChunkDeflater> deflater);

  std::mutex lock_;
  std::vector<std::unique_ptr<TChunkDeflater>> free_;
};
