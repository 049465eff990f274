/*
 * Starts a program with standard input on /dev/null and the caller's environment plus extra
 * entries, then finds, keys and clicks its windows by running xdotool commands through Output.
 * Windows are polled for by process id and exact caption. pid_ is the shared state: Start sets it,
 * Why and ExitCode reap the process and zero it, and the destructor kills and reaps a program
 * still running. Start must come before the other instance methods.
 */
#include "tests/app/window_driver.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/app/app_test_support.h"
#include "tests/tools/tool_run.h"

extern char** environ;

namespace app_testing {

using testing_support::Output;

namespace {

// 300 tenths is about 30 s.
constexpr int kPatience = 300;  // tenths of a second: a guard against a hang, not a measure

// The xdotool words that put the pointer at x, y in the window. No --sync: it waits for the
// pointer to move, some 15 s when it is there already, and then drops the rest of the line;
// the server handles the move before the keys and clicks that follow it anyway.
std::string MoveTo(const std::string& window, int x, int y) {
  return "mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y);
}

}  // namespace

TWindowDriver::~TWindowDriver() {
  // WNOHANG returns 0 only while the child runs; an already ended child is reaped by this call
  // instead. A running child is killed and then waited for, so no zombie stays behind.
  if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::string TWindowDriver::Start(const std::vector<std::string>& argv,
                                 const std::set<std::string>& captions,
                                 const std::vector<std::string>& environment) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  // The extra entries are appended after the inherited ones.
  for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // posix_spawn takes args[0] as a path and does no PATH search. On failure pid_ is set to 0 so
  // that Start returns empty without searching for a window.
  if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid_ = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid_ > 0 ? FindWindow(captions) : "";
}

std::string TWindowDriver::Why() {
  int status = 0;
  if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) == 0) return "the program still runs";
  pid_ = 0;
  // status is the raw wait status, not the exit code: on Linux, an exit code of 2 reads 512.
  return "the program ended with status " + std::to_string(status);
}

std::string TWindowDriver::FindWindow(const std::set<std::string>& captions, int patience) const {
  // Each pass lists the program's visible windows with a non-empty name and compares each window's
  // name with the captions exactly. There are patience passes, with 100 ms between them.
  for (int i = 0; i < patience; ++i) {
    const std::string ids = Output("xdotool search --onlyvisible --pid " + std::to_string(pid_) +
                                   " --name . 2>/dev/null");
    size_t start = 0;
    while (start < ids.size()) {
      size_t end = ids.find('\n', start);
      if (end == std::string::npos) end = ids.size();
      const std::string id = ids.substr(start, end - start);
      const std::string name = Output("xdotool getwindowname " + id + " 2>/dev/null");
      if (captions.count(name) != 0) return id;
      start = end + 1;
    }
    usleep(100000);
  }
  return "";
}

std::string TWindowDriver::AnswerBox(const std::set<std::string>& captions,
                                     const std::string& key) const {
  const std::string box = FindWindow(captions);
  if (box.empty()) return "";
  const std::string caption = Output("xdotool getwindowname " + box);
  // One xdotool line moves the pointer over the box and then presses the key, so the key goes to
  // the box.
  Output("xdotool " + MoveTo(box, 10, 10) + " key " + key);
  return caption;
}

int TWindowDriver::ExitCode() {
  for (int i = 0; i < kPatience; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = 0;
      // A program ended by a signal gives -2, kept apart from -1 for one still running after
      // kPatience polls.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
    usleep(100000);
  }
  return -1;
}

void TWindowDriver::Click(const std::string& window, int x, int y) {
  Output("xdotool " + MoveTo(window, x, y) + " click 1");
}

void TWindowDriver::PointAt(const std::string& window) {
  Output("xdotool " + MoveTo(window, 2, 2));
}

void TWindowDriver::Type(const std::string& text) {
  // Keystrokes are typed 20 ms apart. Quote makes the text a single shell word.
  Output("xdotool type --delay 20 " + Quote(text));
}

void TWindowDriver::Key(const std::string& key) { Output("xdotool key " + key); }

}  // namespace app_testing
