#pragma once
// A progress bar of 40 cells on stderr, drawn over itself on one line:
//   [################                        ]  40%

#include <cstdint>

class TTextProgressBar {
 public:
  // Redraws only when the percentage moves.
  void Show(int32_t percent);
  // Wipes the line, so that other text can follow; nothing when no bar is shown.
  void Clear();

 private:
  int32_t shown_ = -1;
};
