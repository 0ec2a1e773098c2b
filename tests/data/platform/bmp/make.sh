#!/bin/sh
# Regenerates the BMP fixtures of the DIB drawing tests and, for each, the
# pixels ImageMagick decodes from it (<name>.rgb: 8-bit R, G, B, top row
# first), which the tests take as the independent reference.
#
# ImageMagick writes most forms itself; the ones it cannot write (RLE4,
# top-down rows, 16-bit 5-5-5 and bit fields after a 40-byte header, 32-bit
# BI_RGB, shortened colour tables) are crafted from its output below.
# Needs ImageMagick 6 (`convert`) and python3. Run from anywhere.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# 13 x 7: an odd width, so every depth needs row padding; 91 distinct colours.
python3 - "$tmp/src.ppm" <<'PY'
import sys
w, h = 13, 7
px = bytearray()
for y in range(h):
    for x in range(w):
        px += bytes([x * 19 + 5, y * 37 + 3, (x * y * 11 + x * 3 + y * 29) % 256])
open(sys.argv[1], 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + px)
PY

src=$tmp/src.ppm
convert "$src" -colors 2 -type Palette BMP3:bpp1.bmp
convert "$src" -colors 16 BMP3:bpp4.bmp
convert "$src" -type Palette -compress None BMP3:bpp8.bmp
convert "$src" -type Palette -compress RLE BMP3:rle8_im.bmp
convert "$src" -type TrueColor BMP3:bpp24.bmp
convert "$src" -define bmp:subtype=RGB565 BMP:bitfields565_v5.bmp
convert "$src" -alpha set -define bmp:subtype=ARGB8888 BMP:bitfields32_v5.bmp
convert "$src" -define bmp:subtype=RGB555 "BMP:$tmp/rgb555_v5.bmp"

python3 - "$tmp" <<'PY'
import struct, sys
tmp = sys.argv[1]

def read(path):
    d = open(path, 'rb').read()
    off = struct.unpack_from('<I', d, 10)[0]
    size = struct.unpack_from('<I', d, 14)[0]
    (w, h, planes, bpp, comp, simg, xp, yp, used, imp) = struct.unpack_from('<iiHHIIiiII', d, 18)
    return dict(w=w, h=h, bpp=bpp, comp=comp, used=used,
                table=d[14 + size:off], bits=d[off:], size=size)

def write(path, w, h, bpp, comp, table, bits, used=0, size_image=None):
    head = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bpp, comp,
                       len(bits) if size_image is None else size_image,
                       2835, 2835, used, 0)
    off = 14 + 40 + len(table)
    fh = struct.pack('<2sIHHI', b'BM', off + len(bits), 0, 0, off)
    open(path, 'wb').write(fh + head + table + bits)

def stride(w, bpp):
    return (w * bpp + 31) // 32 * 4

def rows(b):
    s = stride(b['w'], b['bpp'])
    return [b['bits'][i * s:(i + 1) * s] for i in range(abs(b['h']))]

# Colour-table size comes from the bit count when biClrUsed is 0.
b = read('bpp4.bmp')
write('bpp4_clrused0.bmp', b['w'], b['h'], 4, 0, b['table'][:64], b['bits'], used=0)

# A table no longer than the indices in use.
b = read('bpp8.bmp')
n = max(max(r[:b['w']]) for r in rows(b)) + 1
write('bpp8_short_table.bmp', b['w'], b['h'], 8, 0, b['table'][:4 * n], b['bits'], used=n)

# Top-down: rows stored top first, negative height.
for name in ('bpp24', 'bpp8', 'bpp1'):
    b = read(name + '.bmp')
    write('topdown_%s.bmp' % name, b['w'], -b['h'], b['bpp'], 0, b['table'],
          b''.join(reversed(rows(b))), used=b['used'])

# 16-bit BI_RGB is 5-5-5 with no masks.
b = read(tmp + '/rgb555_v5.bmp')
write('rgb555.bmp', b['w'], b['h'], 16, 0, b'', b['bits'])

# Bit fields right after a 40-byte header.
b = read('bitfields565_v5.bmp')
write('bitfields565.bmp', b['w'], b['h'], 16, 3,
      struct.pack('<III', 0xF800, 0x07E0, 0x001F), b['bits'])

# 32 bits in R, G, B, X byte order: only the masks say so.
b = read('bpp24.bmp')
bits = bytearray()
for r in rows(b):
    for x in range(b['w']):
        bl, g, rd = r[3 * x:3 * x + 3]
        bits += bytes([rd, g, bl, 0x5A])
write('bitfields32_rgbx.bmp', b['w'], b['h'], 32, 3,
      struct.pack('<III', 0x000000FF, 0x0000FF00, 0x00FF0000), bytes(bits))

# 32-bit BI_RGB: B, G, R and a byte that means nothing (not alpha).
bits = bytearray()
for y, r in enumerate(rows(b)):
    for x in range(b['w']):
        bits += r[3 * x:3 * x + 3] + bytes([(x * 40 + y * 7 + 1) & 0xFF])
write('bpp32.bmp', b['w'], b['h'], 32, 0, b'', bytes(bits))

# RLE: a picture with runs, written with every kind of command: encoded runs,
# absolute runs of odd and even length (with their padding), runs that end a
# row exactly, end of line and end of bitmap.
W, H = 13, 7
def picture(colours):
    pic = []
    for y in range(H):
        row = []
        for x in range(W):
            if y % 3 == 0:
                row.append((x // 4 + y) % colours)          # runs of 4
            elif y % 3 == 1:
                row.append((x * 5 + y) % colours)           # no runs: absolute
            else:
                row.append(((x // 5) * 3 + (x % 2)) % colours)  # alternating pairs
        pic.append(row)
    return pic

def segments(row):
    """Splits a row into ('run', value, n) and ('abs', values)."""
    out, i = [], 0
    while i < len(row):
        j = i
        while j < len(row) and row[j] == row[i] and j - i < 255:
            j += 1
        if j - i >= 3 or len(row) - i < 3:
            out.append(('run', row[i], j - i))
            i = j
        else:
            k = i
            while k < len(row) and k - i < 255 and not (k + 2 < len(row) and row[k] == row[k + 1] == row[k + 2]):
                k += 1
            if k - i < 3:
                out.append(('run', row[i], 1)); i += 1
            else:
                out.append(('abs', row[i:k])); i = k
    return out

def rle8(pic):
    s = bytearray()
    for row in reversed(pic):  # bottom row first
        for seg in segments(row):
            if seg[0] == 'run':
                s += bytes([seg[2], seg[1]])
            else:
                v = seg[1]
                s += bytes([0, len(v)]) + bytes(v) + (b'\0' if len(v) % 2 else b'')
        s += b'\0\0'
    return bytes(s[:-2] + b'\0\1')

def rle4(pic):
    s = bytearray()
    for row in reversed(pic):
        i = 0
        while i < len(row):
            # Encoded runs alternate two colours: take the longest such stretch.
            j = i + 2
            while j < len(row) and row[j] == row[j - 2] and j - i < 255:
                j += 1
            j = min(j, len(row))
            if j - i >= 4 or len(row) - i < 3:
                a = row[i]; c = row[i + 1] if j - i > 1 else a
                s += bytes([j - i, a << 4 | c]); i = j
                continue
            k = min(len(row), i + 7)  # absolute: odd length, nibble padding
            v = row[i:k]
            packed = bytes((v[p] << 4) | (v[p + 1] if p + 1 < len(v) else 0) for p in range(0, len(v), 2))
            s += bytes([0, len(v)]) + packed + (b'\0' if len(packed) % 2 else b'')
            i = k
        s += b'\0\0'
    return bytes(s[:-2] + b'\0\1')

b = read('bpp8.bmp')
write('rle8.bmp', W, H, 8, 1, b['table'], rle8(picture(91)), used=b['used'])
b = read('bpp4.bmp')
write('rle4.bmp', W, H, 4, 2, b['table'], rle4(picture(16)), used=b['used'])
PY

for f in *.bmp; do
  convert "$f" -depth 8 "rgb:${f%.bmp}.rgb"
done
