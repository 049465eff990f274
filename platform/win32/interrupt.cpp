// Ctrl-C, Ctrl-Break and the console closing: the request is noted, and the handler answers
// that it was dealt with, so the process is not ended at once.

#include "platform/interrupt.h"

#include <atomic>

#include "platform/win32/windows_api.h"

namespace {

std::atomic<bool> g_requested = false;

BOOL WINAPI NoteRequest(DWORD) {
  g_requested = true;
  return TRUE;
}

}  // namespace

void CatchInterrupts() { SetConsoleCtrlHandler(NoteRequest, TRUE); }

bool InterruptRequested() { return g_requested; }
