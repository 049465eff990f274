#pragma once
// 宋体 is the Windows name of the Song face the window is drawn in; elsewhere a Song or Ming
// face of another name stands in for it, found through fontconfig.

#include <string>

// The family names that count as the Song face, 宋体 first.
const char* const* SongFamilies();
// The first of them that fontconfig resolves to an installed Song or Ming face; empty
// when there is none.
std::string FindSongFace();
