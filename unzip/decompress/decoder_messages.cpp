/*
 * Shows the decoders' out-of-memory notice, or, while a TQuietDecoderMessages lives on the calling
 * thread, only records that one was held back.
 */
#include "unzip/decompress/decoder_messages.h"

#include "platform/user_interface.h"

namespace {

// Per thread, so a quiet scope on one thread never silences another thread's notice.
thread_local bool quiet = false;
thread_local bool missed = false;

}  // namespace

void ReportDecoderOutOfMemory() {
  if (quiet) {
    missed = true;
    return;
  }
  ShowMessageBox(kInflateOutOfMemoryText, kInflateOutOfMemoryCaption, MB_OK);
}

TQuietDecoderMessages::TQuietDecoderMessages() {
  quiet = true;
  missed = false;
}

TQuietDecoderMessages::~TQuietDecoderMessages() { quiet = false; }

bool TQuietDecoderMessages::Missed() const { return missed; }
