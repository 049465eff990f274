#include "unzip/decompress/decoder_messages.h"

void ReportDecoderOutOfMemory() {}
