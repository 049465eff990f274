#pragma once
// What every verb says about the archive as a whole once its catalogue is loaded: a comment
// the file cuts short, a directory rebuilt from the local headers, an entry count the end
// record gets wrong. Each is one "zipread: warning:" line on stderr, the same from every verb,
// and any of them makes the exit code at least 1.

class TUnZip;

// Prints the warnings the loaded catalogue calls for; returns how many there were.
int WarnAboutArchive(const TUnZip& unzip);
