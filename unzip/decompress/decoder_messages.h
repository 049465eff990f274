#pragma once
// What the decoders tell the user themselves: only that a decoding table could
// not be allocated. Everything else they leave to the CRC check.

constexpr const char* kInflateOutOfMemoryText = "*** inflate out of memory ***";
constexpr const char* kInflateOutOfMemoryCaption = "Error";

// Shows the out-of-memory notice (modal, no owner window, OK only), unless the
// calling thread holds a TQuietDecoderMessages.
void ReportDecoderOutOfMemory();

// Held by a thread that decodes where no window may be shown: a notice it would
// show is only noted, and the work that wanted to show it is done again on the
// user's thread.
class TQuietDecoderMessages {
 public:
  TQuietDecoderMessages();
  ~TQuietDecoderMessages();
  TQuietDecoderMessages(const TQuietDecoderMessages&) = delete;
  TQuietDecoderMessages& operator=(const TQuietDecoderMessages&) = delete;

  // Whether a notice was held back since the scope began.
  bool Missed() const;
};
