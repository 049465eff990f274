/*
 * Drives Windows programs in the tests' wine session. The display is read from a file in the
 * session folder, and each xdotool call runs with DISPLAY set to it. Commands run through the
 * session script. TWineProgram spawns that script with wine, keeps the child's pid, and polls for
 * windows by exact caption every 100 ms. It presses Return in message boxes and reaps the exit
 * code. The expected order is Start, then FindWindow, AnswerBox, Click or Type, then ExitCode; the
 * destructor terminates a child that was never reaped.
 */
#include "tests/app/wine/wine_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/tools/tool_run.h"

// Passed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace wine_testing {

using testing_support::Quote;
using testing_support::RunShell;

namespace {

// Only standard output is returned. DISPLAY is set on the command itself, so the session's display
// is used whatever the test's own DISPLAY holds.
std::string Xdotool(const std::string& arguments) {
  return RunShell("DISPLAY=" + SessionDisplay() + " xdotool " + arguments).out;
}

// Splits on '\n' and drops empty lines: "12\n\n34" gives {"12", "34"}, and a last line without
// '\n' is kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

// If the file cannot be opened, getline fails and the empty string comes back.
std::string SessionDisplay() {
  std::ifstream in(std::string(ZR_WINE_SESSION) + "/display");
  std::string display;
  std::getline(in, display);
  return display;
}

testing_support::RunResult RunInSession(const std::string& commandLine) {
  return RunShell(Quote(ZR_WINE_SESSION_SCRIPT) + " run " + Quote(ZR_WINE_SESSION) + " sh -c " +
                  Quote(commandLine));
}

// "/tmp/a b/x.exe" becomes "Z:\tmp\a b\x.exe"; the path must be absolute for the drive to line up.
std::string WinePath(const std::string& path) {
  std::string wine = "Z:" + path;
  for (char& c : wine)
    if (c == '/') c = '\\';
  return wine;
}

TWineProgram::~TWineProgram() {
  // With WNOHANG, waitpid returns 0 only while the child still runs. A pid_ of 0 means never
  // started or already reaped by ExitCode.
  if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
    kill(pid_, SIGTERM);  // timeout passes it on to wine
    waitpid(pid_, nullptr, 0);
  }
}

std::string TWineProgram::Start(const std::string& exe, const std::set<std::string>& captions,
                                const std::vector<std::string>& arguments) {
  const std::string script = ZR_WINE_SESSION_SCRIPT;
  const std::string session = ZR_WINE_SESSION;
  // The pointers point into script, session, exe and arguments, all of which outlive the
  // posix_spawn call.
  std::vector<const char*> argv = {script.c_str(), "run", session.c_str(), "wine", exe.c_str()};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is /dev/null, so a program that reads it gets end of file instead of the test's
  // input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv.data()), environ) != 0)
    pid_ = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid_ > 0 ? FindWindow(captions) : "";
}

std::vector<std::string> TWineProgram::VisibleCaptions() const {
  std::vector<std::string> captions;
  // The regex "." matches every window with a non-empty name. An unreadable name still yields an
  // empty entry, one per id.
  for (const std::string& id : Lines(Xdotool("search --onlyvisible --name . 2>/dev/null"))) {
    const std::vector<std::string> name = Lines(Xdotool("getwindowname " + id + " 2>/dev/null"));
    captions.push_back(name.empty() ? "" : name[0]);
  }
  return captions;
}

std::string TWineProgram::FindWindow(const std::set<std::string>& captions, int patience) const {
  // By caption, compared here: under zh_CN xdotool's own name matching sees "?????".
  for (int i = 0; i < patience; ++i) {
    for (const std::string& id : Lines(Xdotool("search --onlyvisible --name . 2>/dev/null"))) {
      const std::vector<std::string> name = Lines(Xdotool("getwindowname " + id + " 2>/dev/null"));
      // Only the first line of the name is compared, and the match must be exact.
      if (!name.empty() && captions.count(name[0]) != 0) return id;
    }
    usleep(100000);
  }
  return "";
}

std::string TWineProgram::AnswerBox(const std::set<std::string>& captions) const {
  const std::string box = FindWindow(captions);
  if (box.empty()) return "";
  // The caption is read again because FindWindow returns only the id.
  const std::vector<std::string> caption = Lines(Xdotool("getwindowname " + box));
  // The pointer goes to 10,10 inside the box; the Return key is then sent to whatever window has
  // the focus.
  Xdotool("mousemove --window " + box + " 10 10 key Return");
  return caption.empty() ? "" : caption[0];
}

int TWineProgram::ExitCode(int patience) {
  for (int i = 0; i < patience; ++i) {
    int status = 0;
    // Once waitpid returns the pid, the child is reaped. Zeroing pid_ keeps the destructor from
    // signalling a reused pid.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = 0;
      // -2 means the child ended by a signal rather than by exiting.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
    usleep(100000);
  }
  return -1;
}

void TWineProgram::Click(const std::string& window, int x, int y) {
  // x and y are relative to the window, so the constants are client-area points.
  Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
          " click 1");
}

void TWineProgram::Type(const std::string& window, const std::string& text, int x, int y) {
  Click(window, x, y);
  // Quote keeps "pass word" as one argument; keys are sent 20 ms apart.
  Xdotool("type --delay 20 " + Quote(text));
}

void TWineProgram::Keys(const std::string& keys) { Xdotool("key " + keys); }

}  // namespace wine_testing
