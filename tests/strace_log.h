#pragma once
// Reading what `strace -e trace=openat,openat2,open,creat -o LOG` wrote: the calls that may
// create a file, which the tests hold to being exclusive.

#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace strace_log {

// The lines of the log whose call may create a file (O_CREAT, or creat itself).
inline std::vector<std::string> CreatingCalls(const std::string& log) {
  std::istringstream lines(testing_support::ReadFile(log));
  std::vector<std::string> creating;
  for (std::string line; std::getline(lines, line);)
    if (line.find("O_CREAT") != std::string::npos || line.find("creat(") != std::string::npos)
      creating.push_back(line);
  return creating;
}

}  // namespace strace_log
