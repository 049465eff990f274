// On Linux any byte but "/" and the zero byte may stand in a name, and the system form's "\"
// never reaches a name part.

#include "platform/local_name.h"

std::string LocalName(std::string_view part) { return std::string(part); }

bool NamesHoldBackslashAndColon() { return true; }
