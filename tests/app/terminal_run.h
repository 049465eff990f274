#pragma once
// The packed copy on a pseudo-terminal, as a user at a terminal runs it: the prompt is answered
// as it shows, and the exit code and everything the terminal showed come back.

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace app_testing {

inline const std::string kTerminalPrompt = "请输入要解密的文件夹口令: ";

struct TTerminalRun {
  int ExitCode = -1;
  std::string Output;  // everything the terminal showed
  int Prompts = 0;
};

// What a test does while the program runs: it sees the program's process and everything the
// terminal showed so far, each time more came.
using TTerminalWatch = std::function<void(pid_t pid, const std::string& output)>;

// Runs the program on a new pseudo-terminal with the given environment overrides; types
// the next answer each time the prompt shows (an answer "\x03" is Ctrl-C). A program ended by
// a signal has ExitCode -1.
inline TTerminalRun RunOnTerminal(const std::filesystem::path& program,
                                  const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& answers, const char* display,
                                  const TTerminalWatch& watch = {}) {
  TTerminalRun run;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    unsetenv("WAYLAND_DISPLAY");
    if (display != nullptr) {
      setenv("DISPLAY", display, 1);
    } else {
      unsetenv("DISPLAY");
    }
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  size_t next = 0;
  for (;;) {
    // A guard against a program that hangs, not a measure of speed.
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 120000) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // the program ended and the terminal closed
    run.Output.append(buffer, static_cast<size_t>(n));
    if (watch) watch(pid, run.Output);
    int prompts = 0;
    for (size_t at = run.Output.find(kTerminalPrompt); at != std::string::npos;
         at = run.Output.find(kTerminalPrompt, at + 1)) {
      ++prompts;
    }
    for (; run.Prompts < prompts; ++run.Prompts) {
      if (next >= answers.size()) continue;
      const std::string typed = answers[next] == "\x03" ? answers[next] : answers[next] + "\n";
      ++next;
      if (write(master, typed.data(), typed.size()) < 0) break;
    }
  }
  close(master);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
  return run;
}

}  // namespace app_testing
