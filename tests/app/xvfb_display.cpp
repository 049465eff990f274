#include "tests/app/xvfb_display.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace app_testing {
namespace {

namespace fs = std::filesystem;

bool Taken(int n) {
  return fs::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
         fs::exists("/tmp/.X11-unix/X" + std::to_string(n));
}

class TXvfb {
 public:
  TXvfb() {
    // Several test programs may look for a number at once: one that loses the race sees
    // its Xvfb end and tries the next number.
    for (int n = 100 + getpid() % 200; n < 400 && display_.empty(); ++n) {
      if (!Taken(n)) Start(n);
    }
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
  void Start(int n) {
    const std::string name = ":" + std::to_string(n);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb",       name.c_str(), "-screen", "0",
                          "800x600x24", "-nolisten",  "tcp",     nullptr};
    pid_t pid = 0;
    const int failed =
        posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return;
    const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(n);
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) return;  // lost the number, or no Xvfb
      if (fs::exists(socket)) {
        ::Display* probe = XOpenDisplay(name.c_str());
        if (probe != nullptr) {
          XCloseDisplay(probe);
          pid_ = pid;
          display_ = name;
          setenv("DISPLAY", name.c_str(), 1);
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }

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
