// The console: a standard stream is a terminal when it is a console, and a line is read from
// the console with its echo off.

#include "platform/terminal.h"

#include "platform/interrupt.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace {

HANDLE StandardHandle(TStandardStream stream) {
  switch (stream) {
    case TStandardStream::Input:
      return GetStdHandle(STD_INPUT_HANDLE);
    case TStandardStream::Output:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    default:
      return GetStdHandle(STD_ERROR_HANDLE);
  }
}

void WriteText(HANDLE out, const std::string& text) {
  const std::wstring wide = WideText(text);
  DWORD written = 0;
  WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

// The echo goes off before the prompt shows, so nothing typed in answer is ever echoed.
std::optional<std::string> ReadQuietly(HANDLE in, HANDLE out, const std::string& prompt,
                                       bool interruptible) {
  DWORD saved = 0;
  if (!GetConsoleMode(in, &saved)) return std::nullopt;
  SetConsoleMode(in, (saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT);
  WriteText(out, prompt);
  std::wstring line;
  bool ended = false;
  for (;;) {
    if (interruptible && InterruptRequested()) break;
    wchar_t buffer[256];
    DWORD got = 0;
    if (!ReadConsoleW(in, buffer, 256, &got, nullptr) || got == 0) break;
    line.append(buffer, got);
    if (line.find(L'\n') != std::wstring::npos) {
      ended = true;
      break;
    }
  }
  SetConsoleMode(in, saved);
  WriteText(out, "\n");  // the typed line's end was not echoed either
  if (!ended && (line.empty() || (interruptible && InterruptRequested()))) return std::nullopt;
  while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
  return Utf8Text(line);
}

class TConsole {
 public:
  TConsole()
      : in_(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        OPEN_EXISTING, 0, nullptr)),
        out_(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr)) {}
  ~TConsole() {
    if (in_ != INVALID_HANDLE_VALUE) CloseHandle(in_);
    if (out_ != INVALID_HANDLE_VALUE) CloseHandle(out_);
  }
  TConsole(const TConsole&) = delete;
  TConsole& operator=(const TConsole&) = delete;
  bool Open() const { return in_ != INVALID_HANDLE_VALUE && out_ != INVALID_HANDLE_VALUE; }
  HANDLE In() const { return in_; }
  HANDLE Out() const { return out_; }

 private:
  HANDLE in_;
  HANDLE out_;
};

}  // namespace

bool IsTerminal(TStandardStream stream) {
  DWORD mode = 0;
  return GetConsoleMode(StandardHandle(stream), &mode) != 0;
}

// A console that holds this process alone was made for it: nobody typed its name there.
bool StartedOutsideTerminal() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) <= 1;
}

std::optional<std::string> ReadLineWithoutEcho(const std::string& prompt) {
  return ReadQuietly(StandardHandle(TStandardStream::Input),
                     StandardHandle(TStandardStream::Error), prompt, false);
}

bool HasControllingTerminal() { return TConsole().Open(); }

std::optional<std::string> ReadLineWithoutEchoFromTerminal(const std::string& prompt) {
  TConsole console;
  if (!console.Open()) return std::nullopt;
  return ReadQuietly(console.In(), console.Out(), prompt, true);
}
