#pragma once
// Whether a standard stream of the process is a terminal, so command-line programs can ask
// questions and draw progress only where a person is watching; and a line typed there unseen.

#include <optional>
#include <string>

enum class TStandardStream { Input = 0, Output = 1, Error = 2 };

bool IsTerminal(TStandardStream stream);

// Shows prompt on standard error and reads one line from standard input (a terminal) with
// the echo off, then puts the terminal back as it was. Nothing at the end of input or when
// the terminal refuses. The line's end is not part of the result.
std::optional<std::string> ReadLineWithoutEcho(const std::string& prompt);
