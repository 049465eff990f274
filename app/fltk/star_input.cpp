#include "app/fltk/star_input.h"

#include <FL/Fl.H>

#include <algorithm>

std::vector<std::string> Utf8Characters(const std::string& text) {
  std::vector<std::string> characters;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    length = std::min(length, text.size() - i);
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) length = 1;
    }
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

TStarInput::TStarInput(int x, int y, int w, int h) : Fl_Input(x, y, w, h) {
  // Edits are told apart by the changed flag, which the callback would clear.
  when(FL_WHEN_NEVER);
}

std::string TStarInput::Text() const {
  std::string text;
  for (const std::string& c : characters_) text += c;
  return text;
}

void TStarInput::SetText(const std::string& text) {
  characters_ = Utf8Characters(text);
  value(std::string(characters_.size(), '*').c_str());
}

void TStarInput::SelectAll() { position(size(), 0); }

bool TStarInput::AllSelected() const {
  return std::min(position(), mark()) == 0 && std::max(position(), mark()) == size();
}

int TStarInput::handle(int event) {
  if (event == FL_KEYBOARD && (Fl::event_state() & FL_CTRL) != 0) {
    const int key = Fl::event_key();
    // Undo would bring back stars, not the characters they stood for; copying would give
    // away nothing but stars either.
    if (key == 'z' || key == 'y' || key == 'c' || key == 'x') return 1;
  }
  const int oldSize = size();
  const int oldSelectionStart = std::min(position(), mark());
  clear_changed();
  const int handled = Fl_Input::handle(event);
  if (changed()) {
    FollowEdit(oldSize, oldSelectionStart);
    if (OnEdit) OnEdit();
  }
  return handled;
}

void TStarInput::FollowEdit(int oldSize, int oldSelectionStart) {
  // Every edit of a one-line field replaces a run starting at the old selection (or, for a
  // backspace, just before the cursor) and leaves the cursor after what it inserted.
  const int cursor = position();
  const int start = std::min(oldSelectionStart, cursor);
  const std::string inserted(value() + start, value() + cursor);
  const int removed = oldSize - (size() - (cursor - start));
  if (removed < 0 || start + removed > static_cast<int>(characters_.size())) {
    SetText(Text());  // not an edit this field knows: keep what it had
    return;
  }
  const auto at = characters_.begin() + start;
  characters_.erase(at, at + removed);
  const std::vector<std::string> added = Utf8Characters(inserted);
  characters_.insert(characters_.begin() + start, added.begin(), added.end());
  const std::string stars(added.size(), '*');
  replace(start, cursor, stars.c_str(), static_cast<int>(stars.size()));
  const int after = start + static_cast<int>(stars.size());
  position(after, after);
  clear_changed();
}
