#!/usr/bin/env python3
# many-entries.py ARCHIVE COUNT: writes a ZIP of COUNT empty stored entries spread over 1000
# folders (d000/f0000000.txt ...), bytes put together directly: zipfile takes minutes for a
# million. Past 65535 entries the counts live in the ZIP64 end records, as in any archive
# that large; no single offset or size needs more than 32 bits.
import struct
import sys

path, count = sys.argv[1], int(sys.argv[2])
local, central = [], []
offset = 0
DOS_TIME, DOS_DATE = 0, 0x5821  # 2024-01-01 00:00
for i in range(count):
    name = ('d%03d/f%07d.txt' % (i % 1000, i)).encode()
    header = struct.pack('<IHHHHHIIIHH', 0x04034b50, 10, 0, 0, DOS_TIME, DOS_DATE, 0, 0, 0,
                         len(name), 0)
    local.append(header + name)
    central.append(struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 0x031e, 10, 0, 0, DOS_TIME,
                               DOS_DATE, 0, 0, 0, len(name), 0, 0, 0, 0, 0o100644 << 16,
                               offset) + name)
    offset += len(header) + len(name)
body = b''.join(local)
directory = b''.join(central)
zip64_end = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, count, count,
                        len(directory), len(body))
locator = struct.pack('<IIQI', 0x07064b50, 0, len(body) + len(directory), 1)
end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, min(count, 0xFFFF), min(count, 0xFFFF),
                  len(directory), len(body), 0)
with open(path, 'wb') as out:
    out.write(body + directory + (zip64_end + locator if count >= 0xFFFF else b'') + end)
