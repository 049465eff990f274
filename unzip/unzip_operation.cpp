// Placeholder until the extraction engine lands; it replaces this file.
#include "platform/exception.h"
#include "unzip/unzip_component.h"

int32_t TUnZip::RunExtraction(TLFNFileStream*&) { throw Exception("not built yet"); }
