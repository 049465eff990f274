#pragma once
// What a decompressor sees of the entry being extracted: the compressed bytes
// coming in one at a time, the output window going out, and the state the
// decoders share. The extraction engine derives from this class and supplies
// the slow paths (refilling the input buffer, flushing the output window).

#include <cstdint>

constexpr int kChunkSize = 32768;     // input refills and output flushes
constexpr int kBufferSize = 32769;    // input buffer and output window
constexpr int kWorkAreaSize = 32780;  // the decoders' own structures

class TEntryData {
 public:
  virtual ~TEntryData() = default;

  // Stores the next compressed byte in cell and returns 8, or returns 0 and
  // leaves cell alone when the entry's bytes are exhausted.
  int ReadInputByte(uint16_t& cell) {
    if (BytesToDeliver <= 0) {
      --BytesToDeliver;
      return 0;
    }
    --BytesToDeliver;
    if (InputCount == 0 && !RefillInput()) return 0;
    cell = *InputPos++;
    --InputCount;
    return 8;
  }

  void PutOutputByte(uint8_t b) {
    OutputWindow[OutputCount++] = b;
    if (OutputCount == kChunkSize) FlushOutput();
  }

  // The state every decoder expects at an entry's first byte: no bits taken, no input yet
  // (the first refill fills input), an empty output window at window. LastInputByte and
  // WorkArea keep what they hold, as from one entry to the next.
  void StartEntry(int64_t compressedSize, int64_t uncompressedSize, const uint8_t* input,
                  uint8_t* window) {
    BitBuffer = 0;
    BitCount = 0;
    InputExhausted = 0;
    BytesToDeliver = compressedSize;
    CompressedSize = compressedSize;
    UncompressedSize = uncompressedSize;
    InputPos = input;
    InputCount = 0;
    OutputWindow = window;
    OutputCount = 0;
  }

  // Writes the bytes waiting in the output window and empties it: OutputCount
  // is 0 afterwards (the decoders refill the window from its start). A
  // failure raised here reaches the decoder's caller, except inside inflate's
  // blocks, where it only stops the entry.
  virtual void FlushOutput() = 0;

  // Per-operation buffers (owned by the extraction engine).
  uint8_t* WorkArea = nullptr;
  uint8_t* OutputWindow = nullptr;

  // Shared bit input.
  uint32_t BitBuffer = 0;
  uint16_t BitCount = 0;
  uint32_t InputExhausted = 0;
  uint16_t LastInputByte = 0;

  // Per-entry counters.
  int64_t BytesToDeliver = 0;    // compressed bytes the input stage still delivers
  int64_t UncompressedSize = 0;  // of the current entry
  int64_t CompressedSize = 0;    // of the current entry, as in the catalogue
  const uint8_t* InputPos = nullptr;
  uint16_t InputCount = 0;
  uint16_t OutputCount = 0;

 protected:
  // Refills the input buffer (InputPos, InputCount); false when it stays empty.
  virtual bool RefillInput() = 0;
};
