#pragma once
// An in-memory entry for the decoders: compressed bytes in, decoded bytes out,
// with the same counters and checks the extraction engine keeps.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "unzip/crc32.h"
#include "unzip/decompress/entry_data.h"
#include "unzip/unzip_errors.h"

namespace testing_support {

class TMemoryEntry : public TEntryData {
 public:
  // chunk: how many bytes each refill takes, so tests can put refill
  // boundaries anywhere in a stream.
  explicit TMemoryEntry(std::string compressed, int32_t uncompressedSize = 0x7FFFFFFF,
                        int chunk = kChunkSize)
      : work_(kWorkAreaSize, 0xA5), window_(kBufferSize), input_(kBufferSize), chunk_(chunk) {
    WorkArea = work_.data();
    OutputWindow = window_.data();
    Reset(std::move(compressed), uncompressedSize);
  }

  // Starts a new entry in the same operation: WorkArea keeps its bytes.
  void Reset(std::string compressed, int32_t uncompressedSize) {
    compressed_ = std::move(compressed);
    unread_ = 0;
    UncompressedSize = uncompressedSize;
    CompressedSize = static_cast<int32_t>(compressed_.size());
    BytesToDeliver = CompressedSize;
    BitBuffer = 0;
    BitCount = 0;
    InputExhausted = 0;
    InputCount = 0;
    OutputCount = 0;
    output.clear();
    crc = 0xFFFFFFFFu;
    flushes = 0;
  }

  void FlushOutput() override {
    ++flushes;
    const uint16_t n = OutputCount;
    if (n == 0) return;
    if (static_cast<int64_t>(output.size()) + n > UncompressedSize) throw EBiggerThanUncompressed();
    output.append(reinterpret_cast<const char*>(OutputWindow), n);
    CRCBuffer(crc, OutputWindow, n);
    OutputCount = 0;
  }

  uint32_t Crc() const { return ~crc; }

  std::string output;
  uint32_t crc = 0xFFFFFFFFu;
  int flushes = 0;
  int refills = 0;
  // Runs before each refill; a test throws from it to simulate a failing data path.
  std::function<void(int refill)> onRefill;

 protected:
  bool RefillInput() override {
    if (onRefill) onRefill(refills);
    ++refills;
    const size_t left = compressed_.size() - unread_;
    const size_t n = std::min<size_t>(static_cast<size_t>(chunk_), left);
    if (n == 0) return false;
    std::memcpy(input_.data(), compressed_.data() + unread_, n);
    unread_ += n;
    InputPos = input_.data();
    InputCount = static_cast<uint16_t>(n);
    return true;
  }

 private:
  std::vector<uint8_t> work_;
  std::vector<uint8_t> window_;
  std::vector<uint8_t> input_;
  std::string compressed_;
  size_t unread_ = 0;
  int chunk_;
};

// Writes fields least significant bit first, as every ZIP method packs them.
class TBitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
      if (count_ == 0) bytes_.push_back('\0');
      if ((value >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (1 << count_));
      count_ = (count_ + 1) % 8;
    }
  }
  // A prefix code goes out most significant bit first.
  void PutCode(uint32_t code, int bits) {
    for (int i = bits - 1; i >= 0; --i) Put((code >> i) & 1, 1);
  }
  void PutByte(uint8_t b) { Put(b, 8); }
  void AlignToByte() { count_ = 0; }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int count_ = 0;
};

// Canonical prefix codes (RFC 1951 3.2.2) for the given lengths.
inline std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
  int count[17] = {};
  for (int len : lengths) ++count[len];
  count[0] = 0;
  uint32_t next[17] = {};
  uint32_t code = 0;
  for (int len = 1; len <= 16; ++len) {
    code = (code + static_cast<uint32_t>(count[len - 1])) << 1;
    next[len] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t i = 0; i < lengths.size(); ++i)
    if (lengths[i] != 0) codes[i] = next[lengths[i]]++;
  return codes;
}

inline uint32_t CrcOf(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  CRCBuffer(crc, reinterpret_cast<const uint8_t*>(bytes.data()),
            static_cast<int32_t>(bytes.size()));
  return ~crc;
}

}  // namespace testing_support
