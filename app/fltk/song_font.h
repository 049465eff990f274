#pragma once
// 宋体 is the Windows name of the Song face the window is drawn in; elsewhere a Song or Ming
// face of another name stands in for it, found through fontconfig. Where there is none, any
// face fontconfig offers for Chinese draws the windows: FLTK's own face would draw every
// Chinese character as a box unless the locale happens to be Chinese.

#include <string>

// The family names that count as the Song face, 宋体 first.
const char* const* SongFamilies();
// The first of them that fontconfig resolves to an installed Song or Ming face; empty
// when there is none.
std::string FindSongFace();
// The Song face, else fontconfig's first choice for Chinese (":lang=zh-cn", whatever LANG
// is) that holds the characters of the windows; empty when no installed face has them.
std::string FindChineseFace();
