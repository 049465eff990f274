#include "tests/app/xvfb_display.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace app_testing {
namespace {

class TXvfb {
 public:
  // Xvfb picks a free display number itself and tells it through a pipe, so test programs
  // started side by side never share one. It must not reset when its last client leaves: a
  // program connecting just then would be turned away. Keys do not repeat (-r): xdotool
  // presses and releases each key as two requests, and on a busy machine the release can come
  // after the server's repeat delay, which typed the key again (a folder name with a letter
  // doubled, a second Tab that moved the focus on).
  TXvfb() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string fd = std::to_string(pipeFds[1]);
    const char* argv[] = {"Xvfb",      "-displayfd", fd.c_str(), "-screen", "0",    "800x600x24",
                          "-nolisten", "tcp",        "-noreset", "-r",      nullptr};
    const int failed =
        posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (failed != 0) {
      pid_ = 0;
      close(pipeFds[0]);
      return;
    }
    std::string number;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(pipeFds[0]);
    if (number.empty()) return;  // Xvfb ended without a display
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
  }
  ~TXvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

}  // namespace

std::string TestDisplay() {
  static TXvfb xvfb;
  return xvfb.Display();
}

bool OpenTestDisplay() {
  if (TestDisplay().empty()) return false;
  fl_open_display();
  return fl_display != nullptr;
}

}  // namespace app_testing
