#pragma once
// A "\" inside a name. Names made on Unix may hold one, but in the system's form "\" separates
// folders, so there it is held as U+F05C, a character of the Private Use Area (the one Cygwin
// holds it as). ToOsPath on Linux gives the "\" back; on Windows, where no name holds a "\",
// the stand-in stays.

#include <string_view>

inline constexpr std::string_view kHeldBackslash = "\xEF\x81\x9C";
