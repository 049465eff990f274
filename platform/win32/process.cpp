#include "platform/process.h"

#include "platform/win32/windows_api.h"

int64_t CurrentProcessId() { return GetCurrentProcessId(); }

bool ProcessRuns(int64_t processId) {
  if (processId <= 0 || processId > 0xFFFFFFFF) return false;
  const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                     static_cast<DWORD>(processId));
  // No such process, or one that is not ours to look at (it runs).
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  // A process that ended stays openable while a handle on it is held: it runs until signalled.
  const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return runs;
}
