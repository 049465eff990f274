#pragma once
// What the decoders tell the user themselves: only that a decoding table could
// not be allocated. Everything else they leave to the CRC check.

constexpr const char* kInflateOutOfMemoryText = "*** inflate out of memory ***";
constexpr const char* kInflateOutOfMemoryCaption = "Error";

// Shows the out-of-memory notice (modal, no owner window, OK only).
void ReportDecoderOutOfMemory();
