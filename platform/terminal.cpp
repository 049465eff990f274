#include "platform/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

bool IsTerminal(TStandardStream stream) { return ::isatty(static_cast<int>(stream)) == 1; }

namespace {

// Byte by byte, so that nothing after the line is taken from the terminal.
std::optional<std::string> ReadLine(int fd) {
  std::string line;
  for (;;) {
    char c = 0;
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') return line;
    line.push_back(c);
  }
}

}  // namespace

std::optional<std::string> ReadLineWithoutEcho(const std::string& prompt) {
  const int in = STDIN_FILENO;
  termios saved{};
  if (::tcgetattr(in, &saved) != 0) return std::nullopt;
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;
  // The echo goes off before the prompt shows, so nothing typed in answer is ever echoed.
  if (::tcsetattr(in, TCSAFLUSH, &quiet) != 0) return std::nullopt;
  (void)!::write(STDERR_FILENO, prompt.data(), prompt.size());
  std::optional<std::string> line = ReadLine(in);
  ::tcsetattr(in, TCSAFLUSH, &saved);
  if (line && !line->empty() && line->back() == '\r') line->pop_back();
  return line;
}
