// The Unicode entry point (-municode): the arguments in UTF-8. While the program runs, the
// console shows the UTF-8 it writes and takes the terminal sequences its progress line is
// redrawn with; both are put back at the end, since the console belongs to whoever started
// the program too.

#include "platform/utf8_main.h"

#include <string>
#include <vector>

#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace {

class TConsoleSettings {
 public:
  TConsoleSettings() : codePage_(GetConsoleOutputCP()) {
    if (codePage_ != 0) SetConsoleOutputCP(CP_UTF8);
    for (int i = 0; i < 2; ++i) {
      handles_[i] = GetStdHandle(i == 0 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
      if (GetConsoleMode(handles_[i], &modes_[i]))
        SetConsoleMode(handles_[i], modes_[i] | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
      else
        handles_[i] = nullptr;
    }
  }
  ~TConsoleSettings() {
    if (codePage_ != 0) SetConsoleOutputCP(codePage_);
    for (int i = 0; i < 2; ++i)
      if (handles_[i] != nullptr) SetConsoleMode(handles_[i], modes_[i]);
  }
  TConsoleSettings(const TConsoleSettings&) = delete;
  TConsoleSettings& operator=(const TConsoleSettings&) = delete;

 private:
  UINT codePage_;
  HANDLE handles_[2] = {};
  DWORD modes_[2] = {};
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) texts.push_back(Utf8Text(argv[i]));
  std::vector<char*> arguments;
  for (std::string& text : texts) arguments.push_back(text.data());
  arguments.push_back(nullptr);
  const TConsoleSettings console;
  return Utf8Main(argc, arguments.data());
}
