/*
 * Picks the font family the windows draw with by asking fontconfig. FindSongFace resolves each
 * listed Song family in turn and accepts an answer only when the resolved family is itself on the
 * list, because fontconfig substitutes some other face for a name it does not have.
 * FindChineseFace falls back to fontconfig's ranked candidates for a Chinese sans-serif pattern
 * and takes the first that holds every probe character. Family names are copied into std::string
 * before the patterns that own them are destroyed.
 */
#include "app/fltk/song_font.h"

#include <fontconfig/fontconfig.h>

#include <cstring>

namespace {

const char* const kSongFamilies[] = {"宋体",
                                     "SimSun",
                                     "NSimSun",
                                     "AR PL UMing CN",
                                     "AR PL SungtiL GB",
                                     "Noto Serif CJK SC",
                                     "Source Han Serif SC",
                                     nullptr};

// Exact byte comparison: a resolved family that differs from a listed one only in case or spacing
// does not count.
bool IsSongFamily(const char* family) {
  for (const char* const* f = kSongFamilies; *f != nullptr; ++f) {
    if (std::strcmp(*f, family) == 0) return true;
  }
  return false;
}

// The family fontconfig would draw the asked one with.
std::string Resolve(const char* family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  // The zh-cn language steers the match toward faces that cover Chinese; the two substitute calls
  // apply the configuration's aliases and defaults, which FcFontMatch expects to have been done.
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // FcFontMatch returns its nearest candidate even when the asked family is not installed, which
  // is why callers check the answer against kSongFamilies.
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string resolved;
  FcChar8* name = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
    // name points into match, so it is copied here before match is destroyed below.
    resolved = reinterpret_cast<const char*>(name);
  }
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return resolved;
}

// A face that holds these draws the windows' texts; a Latin face that fontconfig lists
// for "zh" through a stray character or two does not.
constexpr FcChar32 kProbe[] = {0x52A0, 0x5BC6, 0x6587, 0x4EF6,
                               0x5939, 0x53E3, 0x4EE4};  // 加密文件夹口令

bool HoldsProbe(FcPattern* font) {
  FcCharSet* characters = nullptr;
  // A pattern that carries no character set counts as not holding the probe.
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) != FcResultMatch) return false;
  for (const FcChar32 c : kProbe)
    if (FcCharSetHasChar(characters, c) == FcFalse) return false;
  return true;
}

}  // namespace

const char* const* SongFamilies() { return kSongFamilies; }

std::string FindSongFace() {
  // Without fontconfig there is nothing to ask; the empty result lets FindChineseFace and the
  // caller fall back.
  if (FcInit() == FcFalse) return {};
  for (const char* const* f = kSongFamilies; *f != nullptr; ++f) {
    const std::string resolved = Resolve(*f);
    // Asking for "SimSun" when only "AR PL UMing CN" is installed can resolve to the latter, which
    // is on the list and is accepted; a Latin face given back instead is skipped and the next name
    // is tried.
    if (!resolved.empty() && IsSongFamily(resolved.c_str())) return resolved;
  }
  return {};
}

std::string FindChineseFace() {
  std::string face = FindSongFace();
  // Either a Song face was found or fontconfig cannot start; in both cases face is returned as it
  // stands.
  if (!face.empty() || FcInit() == FcFalse) return face;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // With trimming off, FcFontSort lists every candidate in order of preference, so the loop below
  // sees the best matches first.
  FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  // face.empty() in the condition stops the loop at the first candidate that holds the probe and
  // names its family.
  for (int i = 0; fonts != nullptr && i < fonts->nfont && face.empty(); ++i) {
    FcChar8* family = nullptr;
    if (HoldsProbe(fonts->fonts[i]) &&
        FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
      face = reinterpret_cast<const char*>(family);
  }
  // The family was already copied into face, so the set and pattern can go.
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcPatternDestroy(pattern);
  return face;
}
