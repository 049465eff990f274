#!/usr/bin/env python3
"""Writes the crafted archives of the wild-archive tests, as the tools they stand for write them:

  craft_zip.py oem OUT HOST ENCODING   names in a Windows code page under host byte HOST
                                       (Shift-JIS 表 = 95 5C and ソ = 83 5C end in a backslash)
  craft_zip.py unicode OUT right|wrong a CP437 name with a 0x7075 field holding the real
                                       name, its CRC-32 taken from the stored name or not
"""
import struct
import sys
import zlib

DOS_DATE_TIME = ((2004 - 1980) << 25) | (6 << 21) | (15 << 16) | (9 << 11) | (30 << 5)


def field(field_id, data):
    return struct.pack("<HH", field_id, len(data)) + data


def archive(entries, host):
    """entries: (raw name, data, central extra, external attributes)."""
    out = bytearray()
    central = bytearray()
    for raw, data, extra, attrs in entries:
        crc = zlib.crc32(data)
        offset = len(out)
        out += struct.pack("<IHHHIIIIHH", 0x04034B50, 20, 0, 0, DOS_DATE_TIME, crc, len(data),
                           len(data), len(raw), 0) + raw + data
        central += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, (host << 8) | 20, 20, 0, 0,
                               DOS_DATE_TIME, crc, len(data), len(data), len(raw), len(extra),
                               0, 0, 0, attrs, offset) + raw + extra
    start = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central),
                       start, 0)
    return bytes(out)


def oem(host, encoding):
    names = ["表だよ/", "表だよ/ソ.txt", "表.txt"]
    return archive([(n.encode(encoding), b"" if n.endswith("/") else n.encode() + b"\n", b"",
                     0x10 if n.endswith("/") else 0x20) for n in names], host)


def unicode_path(which):
    stored = "\x80.txt".encode("latin-1")  # CP437 Ç
    real = "七个房间/你好.txt".encode()
    crc = zlib.crc32(stored if which == "right" else b"another name")
    extra = field(0x7075, struct.pack("<BI", 1, crc) + real)
    return archive([(stored, b"hello\n", extra, 0x20)], 0)


def main():
    kind, path = sys.argv[1], sys.argv[2]
    data = oem(int(sys.argv[3]), sys.argv[4]) if kind == "oem" else unicode_path(sys.argv[3])
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
