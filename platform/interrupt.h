#pragma once
// Ctrl-C (and a polite kill or a closed terminal): instead of ending the process at once,
// the request is noted, so that a long job can stop at its next check and clean up.

// From now on SIGINT, SIGTERM and SIGHUP only note the request; a blocking read they
// interrupt returns early.
void CatchInterrupts();
// True once any of them came.
bool InterruptRequested();
