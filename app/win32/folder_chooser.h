#pragma once
// The system's folder chooser (the shell's), for the packer's 浏览…. Its own file, so that
// the decrypt program, which chooses no folder, carries none of it.

#include <string>

#include "platform/win32/windows_api.h"

// False when the user cancels. initial (may be empty) is where it starts.
bool ChooseFolder(HWND owner, const std::string& initial, std::string& chosen);
