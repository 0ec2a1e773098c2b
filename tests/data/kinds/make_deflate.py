#!/usr/bin/env python3
# Makes the deflate streams the inflater and zip tests read: the payload
# below (also built by tests/kinds/Inflate_test.cpp) packed by zlib in
# dynamic and fixed Huffman blocks and in all three kinds one after another,
# and a megabyte of zeros that packs into one kilobyte. Streams of stored
# blocks alone are written by the tests themselves.
#   python3 make_deflate.py   (writes into its own folder)
import os
import zlib

def payload():
    out = bytearray()
    for i in range(600):
        out += ("line %d: la la la, \xeb\x85\xb8\xeb\x9e\x98\xeb\xb0\xa9 %d\n" % (i, i * i % 97)).encode("latin-1")
    x = 12345
    for _ in range(5000):
        x = (x * 1103515245 + 12345) % (1 << 31)
        out.append((x >> 16) & 0xFF)
    out += out[:3000]
    return bytes(out)

def deflate(data, level=9, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
    return c.compress(data) + c.flush()

def blocks(data):
    # Stored, fixed and dynamic blocks one after another.
    # A full flush ends each part on a byte boundary without a final block,
    # so the next compressor's blocks can follow.
    out = b""
    for part, level, strategy in ((data[:7000], 0, zlib.Z_DEFAULT_STRATEGY),
                                  (data[7000:20000], 9, zlib.Z_FIXED)):
        c = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
        out += c.compress(part) + c.flush(zlib.Z_FULL_FLUSH)
    return out + deflate(data[20000:])

here = os.path.dirname(os.path.abspath(__file__))
p = payload()
files = {
    "payload-dynamic.deflate": deflate(p),
    "payload-fixed.deflate": deflate(p, 9, zlib.Z_FIXED),
    "payload-blocks.deflate": blocks(p),
    "zeros-1mb.deflate": deflate(bytes(1 << 20)),
}
for name, data in files.items():
    assert zlib.decompress(data, -15) == (bytes(1 << 20) if name.startswith("zeros") else p)
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
print(len(p), {k: len(v) for k, v in files.items()})
