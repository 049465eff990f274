#include "unzip/decompress/decoder_messages.h"

#include "platform/user_interface.h"

void ReportDecoderOutOfMemory() {
  ShowMessageBox(kInflateOutOfMemoryText, kInflateOutOfMemoryCaption, MB_OK);
}
