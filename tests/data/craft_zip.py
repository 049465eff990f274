#!/usr/bin/env python3
"""Writes the crafted archives of the wild-archive tests, as the tools they stand for write them:

  craft_zip.py oem OUT HOST ENCODING   names in a Windows code page under host byte HOST
                                       (Shift-JIS 表 = 95 5C and ソ = 83 5C end in a backslash)
  craft_zip.py unicode OUT right|wrong a CP437 name with a 0x7075 field holding the real
                                       name, its CRC-32 taken from the stored name or not
  craft_zip.py linkthen OUT            a link "l" to "elsewhere", then an entry "l/evil.txt"
                                       that would be written through it
  craft_zip.py overlap OUT             the first entry's data holds the second entry whole
  craft_zip.py toolong OUT             a stored entry with more data than its declared size
  craft_zip.py control OUT             a name with the control character 0x06 in it
  craft_zip.py zip64 OUT               a ZIP64 archive of 4.5 GiB: a stored entry of that many
                                       zero bytes (a hole in the file, so it costs no disk), then
                                       an entry and the directory past 4 GiB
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


def zip64(path):
    hole = 4608 * 1024 * 1024
    crc = 0
    zeros = bytes(1 << 20)
    for _ in range(hole >> 20):
        crc = zlib.crc32(zeros, crc)
    ones = 0xFFFFFFFF
    entries = [(b"first.txt", b"first\n"), (b"hole.bin", None), (b"after.txt", b"after 4 GiB\n")]
    central = bytearray()
    with open(path, "wb") as f:
        for name, data in entries:
            offset = f.tell()
            size = hole if data is None else len(data)
            entry_crc = crc if data is None else zlib.crc32(data)
            big_size = size > ones - 1
            local_extra = field(0x0001, struct.pack("<QQ", size, size)) if big_size else b""
            shown = ones if big_size else size
            f.write(struct.pack("<IHHHIIIIHH", 0x04034B50, 45, 0, 0, DOS_DATE_TIME, entry_crc,
                                shown, shown, len(name), len(local_extra)) + name + local_extra)
            if data is None:
                f.seek(size, 1)
            else:
                f.write(data)
            wide = (struct.pack("<QQ", size, size) if big_size else b"") + \
                (struct.pack("<Q", offset) if offset > ones - 1 else b"")
            extra = field(0x0001, wide) if wide else b""
            central += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, (3 << 8) | 45, 45, 0, 0,
                                   DOS_DATE_TIME, entry_crc, shown, shown, len(name), len(extra),
                                   0, 0, 0, 0o100644 << 16,
                                   ones if offset > ones - 1 else offset) + name + extra
        start = f.tell()
        f.write(central)
        end64 = f.tell()
        f.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, len(entries),
                            len(entries), len(central), start))
        f.write(struct.pack("<IIQI", 0x07064B50, 0, end64, 1))
        f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries),
                            len(central), ones, 0))


def link_then_entry(path):
    import zipfile
    with zipfile.ZipFile(path, "w") as archive:
        link = zipfile.ZipInfo("l", (2004, 6, 15, 9, 30, 30))
        link.create_system = 3
        link.external_attr = 0o120777 << 16
        archive.writestr(link, "elsewhere")
        entry = zipfile.ZipInfo("l/evil.txt", (2004, 6, 15, 9, 30, 30))
        entry.create_system = 3
        entry.external_attr = 0o100644 << 16
        archive.writestr(entry, "never through a link\n")


def overlap():
    inner_name = b"inner.txt"
    inner_data = b"hello\n"
    inner = struct.pack("<IHHHIIIIHH", 0x04034B50, 20, 0, 0, DOS_DATE_TIME,
                        zlib.crc32(inner_data), len(inner_data), len(inner_data),
                        len(inner_name), 0) + inner_name + inner_data
    whole = archive([(b"outer.bin", inner, b"", 0x20)], 0)
    # A second central header for the entry inside the first one's data.
    start = struct.unpack_from("<I", whole, len(whole) - 6)[0]
    central = bytearray(whole[start:len(whole) - 22])
    central += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, DOS_DATE_TIME,
                           zlib.crc32(inner_data), len(inner_data), len(inner_data),
                           len(inner_name), 0, 0, 0, 0, 0x20, 30 + len(b"outer.bin")) + inner_name
    return whole[:start] + bytes(central) + struct.pack(
        "<IHHHHIIH", 0x06054B50, 0, 0, 2, 2, len(central), start, 0)


def too_long():
    data = b"0123456789"
    whole = bytearray(archive([(b"long.txt", data, b"", 0x20)], 0))
    # The declared uncompressed size, in the local and the central header, says 4.
    struct.pack_into("<I", whole, 22, 4)
    start = struct.unpack_from("<I", whole, len(whole) - 6)[0]
    struct.pack_into("<I", whole, start + 24, 4)
    return bytes(whole)


def main():
    kind, path = sys.argv[1], sys.argv[2]
    simple = {"overlap": overlap, "toolong": too_long,
              "control": lambda: archive([(b"a\x06b.txt", b"x\n", b"", 0x20)], 0)}
    if kind in simple:
        with open(path, "wb") as f:
            f.write(simple[kind]())
        return
    if kind == "linkthen":
        link_then_entry(path)
        return
    if kind == "zip64":
        zip64(path)
        return
    data = oem(int(sys.argv[3]), sys.argv[4]) if kind == "oem" else unicode_path(sys.argv[3])
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
