#!/usr/bin/env bash
# Rebuilds the extraction fixtures with real tools (Info-ZIP zip, 7-Zip). The source tree is
# made here from fixed bytes and fixed times, so the tests know every file's content.
#   tree/readme.txt       1400 bytes of text
#   tree/empty.txt        0 bytes
#   tree/docs/notes.txt   text
#   tree/docs/deep/data.bin  2048 bytes 0..255 repeated (stored better than deflated)
#   tree/emptydir/        an empty directory
# Archives (password "secret" where encrypted):
#   infozip-stored.zip     zip -0 -r          (method 0)
#   infozip-deflated.zip   zip -9 -r          (method 8)
#   infozip-encrypted.zip  zip -9 -r -P       (method 8, flags bit 0 and bit 3)
#   infozip-encrypted-stored.zip  zip -0 -r -P  (method 0, flags bit 0 and bit 3)
#   infozip-streamed.zip   zip -P from stdin  (data descriptor, name "-")
#   7z-zipcrypto.zip       7zz -mem=ZipCrypto (no data descriptor: CRC check byte)
#   7z-zipcrypto-stored.zip  the same with -mx0 (encrypted stored entries)
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/docs/deep" "$work/tree/emptydir"
for i in $(seq 1 50); do printf 'Line %02d of the readme file.\n' "$i"; done >"$work/tree/readme.txt"
: >"$work/tree/empty.txt"
printf 'Notes: the quick brown fox jumps over the lazy dog.\n' >"$work/tree/docs/notes.txt"
python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 8)' >"$work/tree/docs/deep/data.bin"
find "$work/tree" -exec touch -h -d '2021-03-04 05:06:08' {} +
export TZ=UTC
rm -f ./*.zip
(cd "$work/tree" && zip -q -X -0 -r "$OLDPWD/infozip-stored.zip" .)
(cd "$work/tree" && zip -q -X -9 -r "$OLDPWD/infozip-deflated.zip" .)
(cd "$work/tree" && zip -q -X -9 -r -P secret "$OLDPWD/infozip-encrypted.zip" .)
(cd "$work/tree" && zip -q -X -0 -r -P secret "$OLDPWD/infozip-encrypted-stored.zip" .)
printf 'streamed through a pipe\n' | zip -q -X -P secret infozip-streamed.zip -
(cd "$work/tree" && 7zz a -tzip -psecret -mem=ZipCrypto -mx5 "$OLDPWD/7z-zipcrypto.zip" . >/dev/null)
(cd "$work/tree" && 7zz a -tzip -psecret -mem=ZipCrypto -mx0 "$OLDPWD/7z-zipcrypto-stored.zip" . >/dev/null)
ls -l ./*.zip
