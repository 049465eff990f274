#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

int64_t CurrentProcessId() { return ::getpid(); }

bool ProcessRuns(int64_t processId) {
  if (processId <= 0 || processId != static_cast<pid_t>(processId)) return false;
  // Signal 0 checks without sending; EPERM means it runs under another user.
  return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}
