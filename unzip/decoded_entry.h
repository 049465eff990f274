#pragma once
// A later entry's deflated data, decoded into memory on the input stage's second thread while
// the current entry is decoded and written. Small entries are most of a typical archive's
// entries, and their decoding would otherwise sit between one file's writes and the next's. The
// decoder's output is kept with the order of its steps (input refills, window flushes, and
// whether its last block ended), so that the entry, in its turn, goes through the same steps on
// the caller's thread without decoding: the same events, writes and CRC, in the same order.

#include <array>
#include <cstdint>
#include <memory>

#include "unzip/decompress/entry_data.h"
#include "unzip/decrypt_ahead.h"

class TDecodedEntry : public TEntryData, public TAheadTask {
 public:
  // The output an entry may come to; larger ones are decoded in their turn.
  static constexpr int64_t kMaxOutput = 2 * kChunkSize;
  // A step that refilled the input; any other step is a flush of that many bytes.
  static constexpr int32_t kRefill = -1;

  // workArea is the decoder's history and spill the window beyond the output's room; entries
  // decoded one after the other on one thread may share both.
  TDecodedEntry(uint8_t* workArea, uint8_t* spill);
  TDecodedEntry(const TDecodedEntry&) = delete;
  TDecodedEntry& operator=(const TDecodedEntry&) = delete;

  // Readies the decoding of the count compressed bytes at input (kept by the caller until the
  // task has run).
  void Load(const uint8_t* input, int32_t count);
  // Decodes; for the worker.
  void Run() override;

  // Once the task has run: whether the steps below are all the decoder did. False when the
  // output outgrew its room, or when the decoder had a notice to show; the entry is then
  // decoded again in its turn.
  bool Usable() const { return usable_; }
  // Whether the last step is the flush after the last block, outside any block.
  bool Finished() const { return finished_; }
  int StepCount() const { return step_count_; }
  int32_t Step(int n) const { return steps_[n]; }
  // The flushed bytes, one flush after the other.
  uint8_t* Output() { return output_.get(); }

  void FlushOutput() override;

 protected:
  bool RefillInput() override;

 private:
  void AddStep(int32_t step);

  std::unique_ptr<uint8_t[]> output_;
  uint8_t* spill_;
  const uint8_t* input_ = nullptr;
  int32_t input_count_ = 0;
  int64_t flushed_ = 0;
  bool spilled_ = false;
  bool overflow_ = false;
  bool usable_ = false;
  bool finished_ = false;
  // A refill and two flushes for the largest entry, an empty flush after them, and room for a
  // decoder that asks for input again.
  std::array<int32_t, 8> steps_{};
  int step_count_ = 0;
};
