#pragma once
// The terminal: whether a standard stream of the process is one, so command-line programs
// can ask questions and draw progress only where a person is watching, and lines typed there
// unseen.

#include <optional>
#include <string>

enum class TStandardStream { Input = 0, Output = 1, Error = 2 };

bool IsTerminal(TStandardStream stream);

// True when the program was not started from a terminal by a person typing its name: a
// desktop starts a Linux program with no terminal on standard input, and Windows gives a
// console program started from its desktop a console of its own.
bool StartedOutsideTerminal();

// Shows prompt on standard error and reads one line from standard input (a terminal) with
// the echo off, then puts the terminal back as it was. Nothing at the end of input or when
// the terminal refuses. The line's end is not part of the result.
std::optional<std::string> ReadLineWithoutEcho(const std::string& prompt);

// True when the process has a controlling terminal it can open.
bool HasControllingTerminal();

// The same on the controlling terminal (/dev/tty), whatever the standard streams are; it
// also gives up when an interrupt (see interrupt.h) comes while waiting.
std::optional<std::string> ReadLineWithoutEchoFromTerminal(const std::string& prompt);
