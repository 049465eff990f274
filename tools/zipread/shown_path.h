#pragma once
// A path inside the archive as zipread shows it: "/" between directories, a "\" that is part of
// a name as itself, and every control character as ^X (^? for DEL), so that a name cannot move
// the cursor or ring the terminal.

#include <string>
#include <string_view>

std::string ShownPath(std::string_view path);
