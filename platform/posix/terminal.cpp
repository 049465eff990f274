#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/interrupt.h"

namespace {

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Waits for a byte; false when an interrupt came first. An interrupt between the check and
// the wait would leave a plain read blocked for good, so the wait wakes up now and then to
// look again.
bool WaitForInput(int fd) {
  for (;;) {
    if (InterruptRequested()) return false;
    pollfd ready = {fd, POLLIN, 0};
    if (::poll(&ready, 1, 200) > 0) return !InterruptRequested();
  }
}

// Byte by byte, so that nothing after the line is taken from the terminal.
std::optional<std::string> ReadLine(int fd, bool interruptible) {
  std::string line;
  for (;;) {
    if (interruptible && !WaitForInput(fd)) return std::nullopt;
    char c = 0;
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') return line;
    line.push_back(c);
  }
}

std::optional<std::string> ReadQuietly(int in, int out, const std::string& prompt,
                                       bool interruptible) {
  termios saved{};
  if (::tcgetattr(in, &saved) != 0) return std::nullopt;
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;
  // The echo goes off before the prompt shows, so nothing typed in answer is ever echoed.
  if (::tcsetattr(in, TCSAFLUSH, &quiet) != 0) return std::nullopt;
  WriteAll(out, prompt);
  std::optional<std::string> line = ReadLine(in, interruptible);
  ::tcsetattr(in, TCSAFLUSH, &saved);
  if (!line) WriteAll(out, "\n");  // what follows starts on a line of its own
  if (line && !line->empty() && line->back() == '\r') line->pop_back();
  return line;
}

class TControllingTerminal {
 public:
  TControllingTerminal() : fd_(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY)) {}
  ~TControllingTerminal() {
    if (fd_ >= 0) ::close(fd_);
  }
  TControllingTerminal(const TControllingTerminal&) = delete;
  TControllingTerminal& operator=(const TControllingTerminal&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool IsTerminal(TStandardStream stream) { return ::isatty(static_cast<int>(stream)) == 1; }

bool StartedOutsideTerminal() { return !IsTerminal(TStandardStream::Input); }

std::optional<std::string> ReadLineWithoutEcho(const std::string& prompt) {
  return ReadQuietly(STDIN_FILENO, STDERR_FILENO, prompt, false);
}

bool HasControllingTerminal() { return TControllingTerminal().Fd() >= 0; }

std::optional<std::string> ReadLineWithoutEchoFromTerminal(const std::string& prompt) {
  TControllingTerminal terminal;
  if (terminal.Fd() < 0) return std::nullopt;
  return ReadQuietly(terminal.Fd(), terminal.Fd(), prompt, true);
}
