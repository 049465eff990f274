#include "platform/terminal.h"

#include <unistd.h>

bool IsTerminal(TStandardStream stream) { return ::isatty(static_cast<int>(stream)) == 1; }
