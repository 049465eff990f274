#pragma once
// The running process, and whether another one still runs: what a leftover of a run that was
// killed is told by.

#include <cstdint>

int64_t CurrentProcessId();
// False only when no process of that number exists any more (one of another user counts as
// running).
bool ProcessRuns(int64_t processId);
