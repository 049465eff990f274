#pragma once
// The desktop's Trash: deleting a file or folder so that the user can take it back. On Linux
// this is the freedesktop.org layout that file managers share: the user's own Trash under
// $XDG_DATA_HOME for items on the home's filesystem, else the filesystem's own top-level
// .Trash/$uid or .Trash-$uid; each item lies in files/ beside a .trashinfo in info/ that
// names where it came from and when it went.

#include <string>

enum class TTrashOutcome {
  Trashed,  // the item lies in a Trash now
  NoTrash,  // no Trash can take it on its filesystem; the item is untouched
  Failed    // a Trash was there but the move failed; the item is untouched
};

// path in the system's form. Nothing is copied: the item is renamed into the Trash of its own
// filesystem, or stays where it is.
TTrashOutcome MoveToTrash(const std::string& path);
