#pragma once
// <windows.h> for the system's own code, without the macros that would rename the system's
// functions: windows.h maps CreateFile, DeleteFile, MessageBox and CreateSymbolicLink to their
// ...W forms, which would rename the platform's functions of those names wherever it is
// included (TFolderHandle::CreateFile among them). The message-box constants are declared by
// the platform first, so windows.h's macros of the same names and values only shadow them.

#include "platform/user_interface.h"

// The W forms throughout: names and texts are Unicode.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which they need.
#include <bcrypt.h>
#include <commctrl.h>

#undef CreateFile
#undef CreateSymbolicLink
#undef DeleteFile
#undef MessageBox
