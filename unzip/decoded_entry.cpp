#include "unzip/decoded_entry.h"

#include "unzip/decompress/decoder_messages.h"
#include "unzip/decompress/inflate.h"

namespace {

// Raised where the decoder's output leaves its room; whether a block swallows it or not, the
// entry is then marked unusable.
struct TOutgrown {};

}  // namespace

TDecodedEntry::TDecodedEntry(uint8_t* workArea, uint8_t* spill)
    : output_(new uint8_t[kMaxOutput + 1]), spill_(spill) {
  WorkArea = workArea;
}

// The same start as the data path gives an entry. LastInputByte differs from the data path's, but
// with at least one byte of input it is this entry's own before the decoder ever repeats it.
void TDecodedEntry::Load(const uint8_t* input, int32_t count) {
  input_ = input;
  input_count_ = count;
  StartEntry(count, 0, input, output_.get());
  flushed_ = 0;
  spilled_ = false;
  overflow_ = false;
  usable_ = false;
  finished_ = false;
  step_count_ = 0;
}

void TDecodedEntry::Run() {
  const TQuietDecoderMessages quiet;
  try {
    finished_ = InflateEntry(*this);
  } catch (...) {
    overflow_ = true;
  }
  usable_ = !overflow_ && !quiet.Missed();
}

bool TDecodedEntry::RefillInput() {
  AddStep(kRefill);
  if (input_count_ == 0) return false;
  InputPos = input_;
  InputCount = static_cast<uint16_t>(input_count_);
  input_count_ = 0;
  return true;
}

// Flushed windows lie one after the other in the output. Once no whole window is left there,
// the decoder gets the spill window, which only an empty last flush may leave unused.
void TDecodedEntry::FlushOutput() {
  const int32_t n = OutputCount;
  OutputCount = 0;
  if (spilled_ && n > 0) overflow_ = true;
  if (overflow_) throw TOutgrown();
  AddStep(n);
  flushed_ += n;
  if (flushed_ + kChunkSize <= kMaxOutput) {
    OutputWindow = output_.get() + flushed_;
  } else {
    OutputWindow = spill_;
    spilled_ = true;
  }
}

void TDecodedEntry::AddStep(int32_t step) {
  if (step_count_ == static_cast<int>(steps_.size())) {
    overflow_ = true;
    throw TOutgrown();
  }
  steps_[step_count_++] = step;
}
