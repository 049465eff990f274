#pragma once
// A sealed payload: an archive (a packed program's payload, or a ZIP file of its own) whose one
// entry carries the seal field and holds a ZIP archive of a whole folder, stored and encrypted
// with WinZip AES as one. Without the password nothing of the folder shows, not even a name.
// With it, the component reads the inner archive in place through a stream that decrypts what
// it reads and can seek (counter mode), so no decrypted copy is written and the inner archive is
// never held whole.
//
// The outer entry's authentication code is checked over all of its encrypted data before the
// component reads any of it, through the same open file the reading then uses: an inner archive
// changed anywhere is never read, so nothing of it is restored.

#include "unzip/unzip_component.h"

enum class TSealedOpen {
  NotSealed,      // the loaded archive is no sealed payload: it is read as it is
  Opened,         // the component reads the inner archive now, its catalogue loaded
  WrongPassword,  // the password's verifier does not match the entry's
  Damaged,        // the headers disagree, the data are cut short or their code does not match
};

// After unzip loaded an archive's catalogue: when that archive is a sealed payload, checks
// unzip.Password against its entry and, when that opens, has unzip read the inner archive in the
// outer one's place (ZipName: the outer name, a backslash, the entry's name) and loads the
// inner catalogue. Anything but Opened leaves unzip as it was. Raises what opening and reading
// the file raise.
TSealedOpen OpenSealedPayload(TUnZip& unzip);
