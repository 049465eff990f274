#pragma once
// A command-line program's body, called by the system's entry point with its arguments in
// UTF-8 (on Windows the entry point is wmain, whose UTF-16 arguments it converts; a narrow
// main would get them in the ANSI code page, which holds no Chinese name on most systems).
// The program links the entry point of its system: platform/<system>/entry/utf8_main.cpp.

int Utf8Main(int argc, char** argv);
