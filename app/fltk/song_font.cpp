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
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string resolved;
  FcChar8* name = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
    resolved = reinterpret_cast<const char*>(name);
  }
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return resolved;
}

}  // namespace

const char* const* SongFamilies() { return kSongFamilies; }

std::string FindSongFace() {
  if (FcInit() == FcFalse) return {};
  for (const char* const* f = kSongFamilies; *f != nullptr; ++f) {
    const std::string resolved = Resolve(*f);
    if (!resolved.empty() && IsSongFamily(resolved.c_str())) return resolved;
  }
  return {};
}
