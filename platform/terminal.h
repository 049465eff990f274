#pragma once
// Whether a standard stream of the process is a terminal, so command-line programs can ask
// questions and draw progress only where a person is watching.

enum class TStandardStream { Input = 0, Output = 1, Error = 2 };

bool IsTerminal(TStandardStream stream);
