#pragma once
// A program's windows used as a person uses them, on the tests' own Xvfb: the program starts
// with its standard input on /dev/null (no terminal), its windows are found by process id
// and caption, and xdotool types into them and clicks them.

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace app_testing {

class TWindowDriver {
 public:
  TWindowDriver() = default;
  // A program still running is killed.
  ~TWindowDriver();
  TWindowDriver(const TWindowDriver&) = delete;
  TWindowDriver& operator=(const TWindowDriver&) = delete;

  // Starts argv (argv[0] a path) with the extra "NAME=value" environment entries and waits for
  // a window with one of the captions; returns its id, empty when none came.
  std::string Start(const std::vector<std::string>& argv, const std::set<std::string>& captions,
                    const std::vector<std::string>& environment = {});
  // Why no window came: the program's exit status, or that it still runs.
  std::string Why();
  // A visible window of the program with one of the captions; empty when none came. (xdotool's
  // own name matching depends on the locale and is byte-wise: it takes 解密 for 提示.)
  // patience: tenths of a second, a guard against a hang, not a measure of speed.
  std::string FindWindow(const std::set<std::string>& captions, int patience = 300) const;
  // Presses key (an xdotool key name) in the box with one of the captions, the pointer over
  // the box; returns the box's caption, empty when no box came.
  std::string AnswerBox(const std::set<std::string>& captions = {"提示", "错误"},
                        const std::string& key = "Return") const;
  // The program's exit code once it ended by itself; -1 when it is still running.
  int ExitCode();
  // The running program's process id; 0 when none runs.
  pid_t Pid() const { return pid_; }

  static void Click(const std::string& window, int x, int y);
  // The pointer over the window, so the keys go to it, without clicking anything.
  static void PointAt(const std::string& window);
  static void Type(const std::string& text);
  static void Key(const std::string& key);

 private:
  pid_t pid_ = 0;
};

}  // namespace app_testing
