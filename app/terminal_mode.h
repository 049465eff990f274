#pragma once
// The decrypt command on a terminal, for machines without a display: asks for the password
// without echo, draws the progress on stderr and prints the outcome's box text.

#include <string>

#include "app/decrypt_command.h"

// The exit code each outcome ends the program with: 0 restored; 1 nothing extracted (a wrong
// password); 2 the folder exists, the payload is unusable, the disk is full or refuses to be
// written, any other failure or a stop.
int ExitCodeOf(TDecryptOutcome outcome);

// Runs the command on the controlling terminal for the packed copy at exePath (system form)
// and returns the exit code. Without a terminal it says so in one line and returns 2.
int RunInTerminal(const std::string& exePath);
