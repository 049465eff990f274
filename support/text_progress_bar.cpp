/*
 * Draws a 40-cell bar on stderr behind a carriage return, so each frame overwrites the last.
 */
#include "support/text_progress_bar.h"

#include <cstdio>
#include <string>

void TTextProgressBar::Show(int32_t percent) {
  if (percent == shown_) return;
  shown_ = percent;
  // Integer scaling: 40% fills 16 cells, 99% fills 39.
  const int filled = percent * 40 / 100;
  std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(),
               std::string(40 - filled, ' ').c_str(), percent);
  std::fflush(stderr);
}

void TTextProgressBar::Clear() {
  if (shown_ < 0) return;
  std::fprintf(stderr, "\r%50s\r", "");
  std::fflush(stderr);
  shown_ = -1;
}
