// The Unicode entry point (-municode): the arguments in UTF-8, and the console shows the
// UTF-8 the program writes while it runs; its code page is put back at the end, since the
// console belongs to whoever started the program too.

#include "platform/utf8_main.h"

#include <string>
#include <vector>

#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace {

class TConsoleCodePage {
 public:
  TConsoleCodePage() : saved_(GetConsoleOutputCP()) {
    if (saved_ != 0) SetConsoleOutputCP(CP_UTF8);
  }
  ~TConsoleCodePage() {
    if (saved_ != 0) SetConsoleOutputCP(saved_);
  }
  TConsoleCodePage(const TConsoleCodePage&) = delete;
  TConsoleCodePage& operator=(const TConsoleCodePage&) = delete;

 private:
  UINT saved_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) texts.push_back(Utf8Text(argv[i]));
  std::vector<char*> arguments;
  for (std::string& text : texts) arguments.push_back(text.data());
  arguments.push_back(nullptr);
  const TConsoleCodePage codePage;
  return Utf8Main(argc, arguments.data());
}
