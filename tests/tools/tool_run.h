#pragma once
// Running the built programs and their peers through the shell, as a user would, and looking at
// the trees they leave behind.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "tests/test_support.h"

namespace testing_support {

struct RunResult {
  int exitCode = -1;  // -1: the shell itself failed or was killed, never a program's own code
  std::string out;
  std::string err;
};

// Single-quoted for sh; an embedded quote closes, escapes and reopens.
inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The command runs in a subshell so that `cd` and pipes stay inside it, with standard input
// empty so that no program waits on the terminal ctest happened to be started from. Output goes
// to a scratch directory of its own, never into the tree a test inspects.
inline RunResult RunShell(const std::string& command) {
  const TempDir scratch;
  const std::string out = scratch / "stdout";
  const std::string err = scratch / "stderr";
  const int status =
      std::system(("(" + command + ") </dev/null >" + Quote(out) + " 2>" + Quote(err)).c_str());
  RunResult result{-1, ReadFile(out), ReadFile(err)};
  // Without <sys/wait.h>: the low seven bits name a signal, the next byte is the exit code.
  if (status != -1 && (status & 0x7F) == 0) result.exitCode = (status >> 8) & 0xFF;
  return result;
}

// What a command prints on standard output, without the line breaks and blanks that end it.
inline std::string Output(const std::string& command) {
  std::string out = RunShell(command).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Peers (zip, unzip, 7zz) are optional on a developer's machine; tests that need one skip.
inline bool Have(const std::string& tool) {
  return std::system(("command -v " + Quote(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// A program built under tools/, e.g. ToolPath("zipread").
inline std::string ToolPath(const std::string& name) {
  return std::string(ZR_TOOLS_DIR) + "/" + name + "/" + name;
}

enum class TreeDetail { Content, ContentTimeMode };

// relative path -> content; "/" ends a directory and links are recorded with their targets,
// not followed. With
// ContentTimeMode a file's mtime (whole seconds) and permission bits join its content;
// directories keep "", since the archives carry no directory times the reader restores.
inline std::map<std::string, std::string> TreeSnapshot(const std::filesystem::path& root,
                                                       TreeDetail detail = TreeDetail::Content) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(item.path(), root).generic_string();
    if (item.is_symlink()) {
      tree[rel] = "symlink -> " + fs::read_symlink(item.path()).string();
    } else if (item.is_directory()) {
      tree[rel + "/"] = "";
    } else if (detail == TreeDetail::Content) {
      tree[rel] = ReadFile(item.path());
    } else {
      const auto time = item.last_write_time().time_since_epoch();
      const auto perms = static_cast<unsigned>(item.status().permissions());
      tree[rel] = ReadFile(item.path()) + "|t=" +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(time).count()) +
                  "|p=" + std::to_string(perms);
    }
  }
  return tree;
}

}  // namespace testing_support
