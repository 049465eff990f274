#pragma once
// The Windows program run under wine as a person uses it, in the tests' wine session
// (wine_session: an Xvfb, a fresh WINEPREFIX, zh_CN): started with nothing on standard input,
// its windows found on the session's display by caption, and xdotool types into them and
// clicks them.

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace wine_testing {

// The session's display (":N"); empty when the session is not running.
std::string SessionDisplay();

// Runs a command line (sh) inside the session, under its timeout: its exit code and output.
testing_support::RunResult RunInSession(const std::string& commandLine);

// The Linux path as wine's programs name it: the Z: drive is the root of the file system.
std::string WinePath(const std::string& path);

class TWineProgram {
 public:
  TWineProgram() = default;
  // A program still running is killed.
  ~TWineProgram();
  TWineProgram(const TWineProgram&) = delete;
  TWineProgram& operator=(const TWineProgram&) = delete;

  // Starts wine on exe (a Linux path) and waits for a window with one of the captions;
  // returns its id, empty when none came.
  std::string Start(const std::string& exe, const std::set<std::string>& captions,
                    const std::vector<std::string>& arguments = {});
  // A visible window with one of the captions; empty when none came within patience tenths
  // of a second (a guard against a hang, not a measure of speed).
  std::string FindWindow(const std::set<std::string>& captions, int patience = 600) const;
  // Presses Return in the box with one of the captions; returns the caption, empty when no
  // box came.
  std::string AnswerBox(const std::set<std::string>& captions = {"提示", "错误"}) const;
  // The exit code once the program ended by itself; -1 when it still runs after patience.
  int ExitCode(int patience = 600);
  // The captions of the visible windows (the session runs one program at a time).
  std::vector<std::string> VisibleCaptions() const;

  static void Click(const std::string& window, int x, int y);
  // Clicks into the field at x, y (the decrypt window's password field by default) and types.
  static void Type(const std::string& window, const std::string& text, int x = 100, int y = 44);
  // Keys as xdotool names them ("Tab", "Return"), to the window that has the focus.
  static void Keys(const std::string& keys);

 private:
  pid_t pid_ = 0;
};

}  // namespace wine_testing
