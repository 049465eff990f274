#pragma once
// folder-encrypt --gui: the packer's window, run until it is closed. Toolkit-free to include,
// so the command-line program can offer it without knowing FLTK.

#include <string>

// folder prefills the folder field (may be empty); program is the folder-decrypt program to
// copy. Returns the exit code: 0, or 2 when no display can be opened.
int RunEncryptWindow(const std::string& folder, const std::string& program);
