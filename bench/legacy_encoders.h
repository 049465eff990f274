#pragma once
// Simple encoders for the legacy methods, enough to give the decoders'
// benchmarks realistic inputs: greedy LZ77 for implode and reduce, plain LZW
// (widening, never pruning) for shrink.

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace bench_support {

class TBits {
 public:
  void Put(uint32_t value, int n) {
    acc_ |= uint64_t{value & ((1u << n) - 1)} << count_;
    count_ += n;
    while (count_ >= 8) {
      out_ += static_cast<char>(acc_ & 0xFF);
      acc_ >>= 8;
      count_ -= 8;
    }
  }
  std::string Finish() {
    if (count_ > 0) out_ += static_cast<char>(acc_ & 0xFF);
    count_ = 0;
    acc_ = 0;
    return out_;
  }

 private:
  std::string out_;
  uint64_t acc_ = 0;
  int count_ = 0;
};

// Longest earlier match at pos (3-byte hash chains, a few tries).
class TMatchFinder {
 public:
  TMatchFinder(const std::string& data, int window, int maxLength)
      : data_(data),
        window_(window),
        maxLength_(maxLength),
        head_(1 << 15, -1),
        prev_(data.size(), -1) {}

  void Insert(size_t pos) {
    if (pos + 3 > data_.size()) return;
    const uint32_t h = Hash(pos);
    prev_[pos] = head_[h];
    head_[h] = static_cast<int>(pos);
  }

  // Returns the length (0 when under 3) and sets distance.
  int Find(size_t pos, int& distance) const {
    if (pos + 3 > data_.size()) return 0;
    int best = 0;
    const int limit = static_cast<int>(std::min<size_t>(maxLength_, data_.size() - pos));
    int tries = 16;
    for (int cand = head_[Hash(pos)]; cand >= 0 && tries-- > 0;
         cand = prev_[static_cast<size_t>(cand)]) {
      if (static_cast<int>(pos) - cand > window_) break;
      int len = 0;
      while (len < limit &&
             data_[static_cast<size_t>(cand + len)] == data_[pos + static_cast<size_t>(len)])
        ++len;
      if (len > best) {
        best = len;
        distance = static_cast<int>(pos) - cand;
      }
    }
    return best >= 3 ? best : 0;
  }

 private:
  uint32_t Hash(size_t p) const {
    const auto b = [&](size_t i) {
      return static_cast<uint32_t>(static_cast<uint8_t>(data_[p + i]));
    };
    return ((b(0) << 10) ^ (b(1) << 5) ^ b(2)) & 0x7FFF;
  }
  const std::string& data_;
  int window_;
  int maxLength_;
  std::vector<int> head_, prev_;
};

// Imploded with an 8 KiB dictionary and three trees, every code of a tree the
// same length (8-bit literals, 6-bit lengths and distances).
inline std::string Implode(const std::string& data) {
  std::string out;
  out += '\x0F';
  out.append(16, '\xF7');  // 256 literals of 8 bits
  out += '\x03';
  out.append(4, '\xF5');  // 64 lengths of 6 bits
  out += '\x03';
  out.append(4, '\xF5');  // 64 distances of 6 bits
  TBits bits;
  const auto inverted = [&](uint32_t code, int n) {
    for (int i = n - 1; i >= 0; --i) bits.Put(~(code >> i) & 1, 1);
  };
  TMatchFinder finder(data, 8192, 3 + 63 + 255);
  for (size_t pos = 0; pos < data.size();) {
    int distance = 0;
    const int length = finder.Find(pos, distance);
    if (length == 0) {
      bits.Put(1, 1);
      inverted(static_cast<uint8_t>(data[pos]), 8);
      finder.Insert(pos++);
      continue;
    }
    bits.Put(0, 1);
    bits.Put(static_cast<uint32_t>(distance - 1) & 0x7F, 7);
    inverted(static_cast<uint32_t>(distance - 1) >> 7, 6);
    const int code = std::min(length - 3, 63);
    inverted(static_cast<uint32_t>(code), 6);
    if (code == 63) bits.Put(static_cast<uint32_t>(length - 3 - 63), 8);
    for (int i = 0; i < length; ++i) finder.Insert(pos++);
  }
  return out + bits.Finish();
}

// Reduced with factor 4 and empty follower sets.
inline std::string Reduce4(const std::string& data) {
  TBits bits;
  for (int x = 0; x < 256; ++x) bits.Put(0, 6);
  TMatchFinder finder(data, 4096, 15 + 255 + 3);
  for (size_t pos = 0; pos < data.size();) {
    int distance = 0;
    const int length = finder.Find(pos, distance);
    if (length < 4) {  // length 3 at a short distance would read as the escape 144, 0
      const auto b = static_cast<uint8_t>(data[pos]);
      bits.Put(b, 8);
      if (b == 144) bits.Put(0, 8);
      finder.Insert(pos++);
      continue;
    }
    const int extra = length - 3;
    const uint32_t high = static_cast<uint32_t>(distance - 1) >> 8;
    bits.Put(144, 8);
    bits.Put(high << 4 | static_cast<uint32_t>(std::min(extra, 15)), 8);
    if (extra >= 15) bits.Put(static_cast<uint32_t>(extra - 15), 8);
    bits.Put(static_cast<uint32_t>(distance - 1) & 0xFF, 8);
    for (int i = 0; i < length; ++i) finder.Insert(pos++);
  }
  return bits.Finish();
}

// Shrunk: LZW codes of 9 to 13 bits; the dictionary stops growing when full.
inline std::string Shrink(const std::string& data) {
  TBits bits;
  if (data.empty()) return {};
  std::unordered_map<uint32_t, uint32_t> dictionary;
  int width = 9;
  uint32_t next = 257;
  const auto emit = [&](uint32_t code) {
    if (code >= (1u << width)) {
      bits.Put(256, width);
      bits.Put(1, width);
      ++width;
    }
    bits.Put(code, width);
  };
  uint32_t w = static_cast<uint8_t>(data[0]);
  for (size_t i = 1; i < data.size(); ++i) {
    const auto c = static_cast<uint8_t>(data[i]);
    const auto it = dictionary.find(w << 8 | c);
    if (it != dictionary.end()) {
      w = it->second;
      continue;
    }
    emit(w);
    if (next < 8192) dictionary[w << 8 | c] = next++;
    w = c;
  }
  emit(w);
  return bits.Finish();
}

}  // namespace bench_support
