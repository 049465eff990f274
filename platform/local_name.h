#pragma once
// The name a stored name's part (one folder or file name of an entry) gets on this system,
// so that it stays a plain name inside the folder it is restored in. On Linux every part is
// taken as it is. On Windows, where some names are no files at all, they are mapped:
//   - the characters Windows forbids in a name (< > : " / \ | ? * and codes below 32) become
//     "_", so ":" can never name a stream or a drive;
//   - a trailing "." or blank (which Windows drops, so two names would meet) becomes "_";
//   - a device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, in any case, with
//     any extension or trailing blanks before it) gets "_" in front.
// "." and ".." are no names; the caller leaves them out.

#include <string>
#include <string_view>

std::string LocalName(std::string_view part);
// Whether a name here may hold "\" and ":". On Linux they are characters like any other, and a
// name made on Unix keeps them; on Windows no name holds them, and in every stored name they
// separate folders (or end a drive) as in a DOS name.
bool NamesHoldBackslashAndColon();
