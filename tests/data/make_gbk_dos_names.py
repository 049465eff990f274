#!/usr/bin/env python3
"""Writes gbk-dos-names.zip: an archive as a Chinese DOS/Windows zipper writes it, with host
byte 0 (FAT) in every central header and the names in code page 936 (GBK). The name 乗.txt
starts with the GBK bytes 81 5C, whose second byte is a backslash in ASCII."""
import struct
import sys
import zlib

ENTRIES = [
    ("资料/", b""),
    ("资料/合同.txt", b"contract\r\n"),
    ("乗.txt", b"ride\r\n"),
    ("readme.txt", b"plain ASCII name\r\n"),
]
DOS_DATE_TIME = ((2004 - 1980) << 25) | (6 << 21) | (15 << 16) | (9 << 11) | (30 << 5)


def main(path):
    out = bytearray()
    central = bytearray()
    for name, data in ENTRIES:
        raw = name.encode("gbk")
        crc = zlib.crc32(data)
        offset = len(out)
        attrs = 0x10 if name.endswith("/") else 0x20
        out += struct.pack("<IHHHIIIIHH", 0x04034B50, 20, 0, 0, DOS_DATE_TIME, crc,
                           len(data), len(data), len(raw), 0) + raw + data
        central += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, DOS_DATE_TIME,
                               crc, len(data), len(data), len(raw), 0, 0, 0, 0, attrs,
                               offset) + raw
    start = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(ENTRIES), len(ENTRIES), len(central),
                       start, 0)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "gbk-dos-names.zip")
