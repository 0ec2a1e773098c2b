#!/usr/bin/env python3
"""Makes the picture fixtures of the image tests, and their reference pixels.

Crafted files (exact bit depths, code sizes, sub-block lengths, broken
headers) are written byte by byte here; ordinary files come from ImageMagick
and libjpeg-turbo's cjpeg. Every *.rgb file is the picture as an independent
decoder sees it (ImageMagick's convert for BMP and GIF, djpeg for JPEG):
packed RGB, top row first.

Needs: python3, ImageMagick (convert), libjpeg-turbo-progs (cjpeg, djpeg).
Run from anywhere: python3 tests/data/image/make_fixtures.py
"""
import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def path(name):
    return os.path.join(HERE, name)


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)


def run(*args, stdin=None):
    return subprocess.run(args, check=True, input=stdin, stdout=subprocess.PIPE).stdout


def reference_im(src, dest):
    """ImageMagick's reading of src as packed RGB (first frame)."""
    write(dest, run("convert", path(src) + "[0]", "-depth", "8", "rgb:-"))


def reference_djpeg(src, dest):
    pnm = run("djpeg", "-pnm", path(src))
    write(dest, run("convert", "pnm:-", "-depth", "8", "rgb:-", stdin=pnm))


def pattern(w, h, colours, seed=0):
    """Palette indices in a pattern with runs and changes."""
    return [((x * 7 + y * 13 + seed) // (1 + (x + y) % 3)) % colours for y in range(h) for x in range(w)]


def palette(n, seed=0):
    return [((i * 37 + seed) % 256, (i * 91 + 50 + seed) % 256, (255 - i * 53 + seed) % 256) for i in range(n)]


# --- BMP ---------------------------------------------------------------------

def pack_row(values, bpp):
    out = bytearray()
    if bpp < 8:
        per = 8 // bpp
        for i in range(0, len(values), per):
            b = 0
            for j, v in enumerate(values[i:i + per]):
                b |= v << (8 - bpp * (j + 1))
            out.append(b)
    else:
        for v in values:
            out += bytes([v]) if isinstance(v, int) else v
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def bmp(name, w, h, bpp, rows_data, colours=None, clr_used=0, top_down=False, size_image=None,
        compression=0, masks=None, gap=0):
    """rows_data: list of h rows (top row first) of indices or byte strings."""
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in (colours or []))
    if masks:
        table += b"".join(struct.pack("<I", m) for m in masks)
    if compression in (1, 2):
        bits = rows_data  # already encoded
    else:
        order = rows_data if top_down else list(reversed(rows_data))
        bits = b"".join(pack_row(r, bpp) for r in order)
    if size_image is None:
        size_image = len(bits)
    off = 14 + 40 + len(table) + gap
    header = struct.pack("<IiiHHIIiiII", 40, w, -h if top_down else h, 1, bpp, compression, size_image,
                         2835, 2835, clr_used, 0)
    data = header + table + b"\0" * gap + bits
    write(name, struct.pack("<2sIHHI", b"BM", 14 + len(data), 0, 0, off) + data)
    return 14 + len(data)


def make_bmps():
    w, h = 13, 5
    bmp("bmp_1bit.bmp", w, h, 1, [[(x + y) % 2 for x in range(w)] for y in range(h)], palette(2))
    bmp("bmp_4bit.bmp", 7, 3, 4, [[(x * 3 + y) % 16 for x in range(7)] for y in range(3)], palette(16))
    bmp("bmp_4bit_clrused6.bmp", 7, 3, 4, [[(x + y) % 6 for x in range(7)] for y in range(3)], palette(6, 9),
        clr_used=6)
    bmp("bmp_8bit.bmp", 5, 4, 8, [[(x * 50 + y * 9) % 256 for x in range(5)] for y in range(4)], palette(256),
        size_image=0)
    bmp("bmp_8bit_clrused3.bmp", 6, 2, 8, [[(x + y) % 3 for x in range(6)] for y in range(2)], palette(3, 5),
        clr_used=3)
    rgb = lambda x, y: (x * 40 % 256, y * 60 % 256, (x * y * 17) % 256)
    bmp("bmp_24bit.bmp", 5, 3, 24, [[bytes(reversed(rgb(x, y))) for x in range(5)] for y in range(3)])
    bmp("bmp_24bit_zero_size.bmp", 5, 3, 24, [[bytes(reversed(rgb(x, y))) for x in range(5)] for y in range(3)],
        size_image=0)
    bmp("bmp_24bit_top_down.bmp", 5, 3, 24, [[bytes(reversed(rgb(x, y))) for x in range(5)] for y in range(3)],
        top_down=True)
    bmp("bmp_32bit.bmp", 3, 4, 32, [[bytes(reversed(rgb(x, y))) + b"\0" for x in range(3)] for y in range(4)])
    bmp("bmp_16bit.bmp", 3, 2, 16,
        [[struct.pack("<H", (x * 9 % 32) << 10 | (y * 13 % 32) << 5 | (x + y) * 5 % 32) for x in range(3)]
         for y in range(2)])
    bmp("bmp_16bit_565.bmp", 3, 2, 16,
        [[struct.pack("<H", (x * 9 % 32) << 11 | (y * 23 % 64) << 5 | (x + y) * 5 % 32) for x in range(3)]
         for y in range(2)], compression=3, masks=[0xF800, 0x07E0, 0x001F])
    bmp("bmp_24bit_gap.bmp", 5, 3, 24, [[bytes(reversed(rgb(x, y))) for x in range(5)] for y in range(3)], gap=6)
    # Run-length: two rows of 8 pixels; each row a run then literal pixels.
    rle8 = bytes([3, 1, 0, 5, 2, 3, 4, 5, 6, 0, 0, 0, 0,  # row 0: 3x1, literal 2 3 4 5 6 (+pad), eol
                  8, 7, 0, 1])                          # row 1: 8x7, end of bitmap
    bmp("bmp_8bit_rle.bmp", 8, 2, 8, rle8, palette(8, 3), clr_used=8, compression=1)
    bmp("bmp_8bit_rle_zero_size.bmp", 8, 2, 8, rle8, palette(8, 3), clr_used=8, compression=1, size_image=0)
    rle4 = bytes([4, 0x12, 0, 4, 0x34, 0x56, 0, 0, 6, 0x77, 0, 0, 0, 1])
    bmp("bmp_4bit_rle.bmp", 8, 2, 4, rle4, palette(16, 7), compression=2)
    # ImageMagick's own writer, as a second opinion.
    run("convert", "-size", "9x7", "gradient:red-blue", "-type", "truecolor", "BMP3:" + path("bmp_im_24bit.bmp"))
    run("convert", "-size", "9x7", "gradient:red-blue", "-colors", "200", "-type", "palette",
        "BMP3:" + path("bmp_im_4bit.bmp"))
    run("convert", "-size", "9x7", "gradient:red-blue", "-colors", "200", "-type", "palette", "-compress", "RLE",
        "BMP3:" + path("bmp_im_8bit_rle.bmp"))
    for name in ["bmp_1bit", "bmp_4bit", "bmp_4bit_clrused6", "bmp_8bit", "bmp_8bit_clrused3", "bmp_24bit",
                 "bmp_24bit_zero_size", "bmp_24bit_top_down", "bmp_32bit", "bmp_16bit", "bmp_16bit_565",
                 "bmp_24bit_gap", "bmp_im_24bit", "bmp_im_4bit", "bmp_im_8bit_rle"]:
        reference_im(name + ".bmp", name + ".rgb")

    # Files that are not valid: nothing may be read past their end.
    good = open(path("bmp_8bit.bmp"), "rb").read()
    write("bad_bmp_short.bmp", b"BM\x10\x00")
    write("bad_bmp_header_cut.bmp", good[:14 + 30])
    write("bad_bmp_table_cut.bmp", good[:14 + 40 + 100])
    write("bad_bmp_bits_cut.bmp", good[:-3])
    write("bad_bmp_signature.bmp", b"MB" + good[2:])
    core = struct.pack("<IHHHH", 12, 4, 4, 1, 24) + bytes(48)
    write("bad_bmp_os2_core.bmp", struct.pack("<2sIHHI", b"BM", 14 + len(core), 0, 0, 26) + core)
    hdr = bytearray(good)
    struct.pack_into("<H", hdr, 14 + 14, 3)  # bit count 3
    write("bad_bmp_bitcount3.bmp", bytes(hdr))
    hdr = bytearray(good)
    struct.pack_into("<I", hdr, 14 + 32, 0x40000000)  # colours used beyond the file
    write("bad_bmp_clrused_huge.bmp", bytes(hdr))
    hdr = bytearray(good)
    struct.pack_into("<i", hdr, 14 + 4, 0)  # width 0
    write("bad_bmp_zero_width.bmp", bytes(hdr))
    hdr = bytearray(good)
    struct.pack_into("<i", hdr, 14 + 4, 0x7FFFFFFF)  # rows longer than the file
    write("bad_bmp_huge_width.bmp", bytes(hdr))
    rle = bytearray(open(path("bmp_8bit_rle.bmp"), "rb").read())
    struct.pack_into("<I", rle, 14 + 20, 4096)  # run-length data beyond the file
    write("bad_bmp_rle_size.bmp", bytes(rle))
    hdr = bytearray(good)
    struct.pack_into("<I", hdr, 14 + 0, 0x10000)  # header size beyond the file
    write("bad_bmp_header_size.bmp", bytes(hdr))
    # Bit-field masks are read 40 bytes into the header; a 44-byte header
    # with one 16-bit pixel ends before the masks do.
    short = struct.pack("<IiiHHIIiiII", 44, 1, 1, 1, 16, 3, 4, 0, 0, 0, 0) + bytes(4) + b"\x1f\x00\x00\x00"
    write("bad_bmp_masks_cut.bmp", struct.pack("<2sIHHI", b"BM", 14 + len(short), 0, 0, 14 + 44) + short)


# --- GIF ---------------------------------------------------------------------

class Lzw:
    def __init__(self, min_size):
        self.min_size = min_size
        self.bits = []
        self.kwkwk = False

    def emit(self, code, size):
        for j in range(size):
            self.bits.append((code >> j) & 1)

    def encode(self, indices):
        clear, end = 1 << self.min_size, (1 << self.min_size) + 1

        def reset():
            return {}, self.min_size + 1, end + 1

        table, size, nxt = reset()
        self.emit(clear, size)
        prefix = None
        first = True
        for px in indices:
            if prefix is None:
                prefix = px
                continue
            if (prefix, px) in table:
                prefix = table[(prefix, px)]
                continue
            if not first and prefix == nxt - 1:
                self.kwkwk = True
            first = False
            self.emit(prefix, size)
            if nxt < 4096:
                table[(prefix, px)] = nxt
                if nxt == (1 << size) and size < 12:
                    size += 1
                nxt += 1
            else:
                self.emit(clear, size)
                table, size, nxt = reset()
                first = True
            prefix = px
        if not first and prefix == nxt - 1:
            self.kwkwk = True
        self.emit(prefix, size)
        self.emit(end, size)
        out = bytearray()
        for i in range(0, len(self.bits), 8):
            out.append(sum(b << j for j, b in enumerate(self.bits[i:i + 8])))
        return bytes(out)


def sub_blocks(data, size=255):
    out = bytearray()
    for i in range(0, len(data), size):
        chunk = data[i:i + size]
        out += bytes([len(chunk)]) + chunk
    return bytes(out) + b"\0"


def colour_table(colours, entries):
    cs = list(colours) + [(0, 0, 0)] * (entries - len(colours))
    return b"".join(bytes(c) for c in cs)


def interlace_order(h):
    rows = []
    for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)):
        rows += list(range(start, h, step))
    return rows


def gif_image(w, h, indices, min_size, local=None, interlaced=False, block=255, table_bits=None):
    """Image descriptor, optional local table and data. indices top row first."""
    flags = 0
    out = bytearray()
    if interlaced:
        flags |= 0x40
        rows = [indices[y * w:(y + 1) * w] for y in range(h)]
        indices = [v for y in interlace_order(h) for v in rows[y]]
    if local is not None:
        flags |= 0x80 | (table_bits - 1)
    out += b"," + struct.pack("<HHHHB", 0, 0, w, h, flags)
    if local is not None:
        out += colour_table(local, 1 << table_bits)
    enc = Lzw(min_size)
    data = enc.encode(indices)
    out += bytes([min_size]) + sub_blocks(data, block)
    return bytes(out), enc.kwkwk


def gif(name, w, h, images, version=b"89a", global_colours=None, table_bits=8, aspect=0, extensions=b"",
        trailer=True):
    flags = 0
    if global_colours is not None:
        flags = 0x80 | 0x70 | (table_bits - 1)
    out = b"GIF" + version + struct.pack("<HHBBB", w, h, flags, 0, aspect)
    if global_colours is not None:
        out += colour_table(global_colours, 1 << table_bits)
    out += extensions + b"".join(images) + (b";" if trailer else b"")
    write(name, out)
    return out


GCE = b"!\xf9\x04\x01\x00\x00\x02\x00"   # transparent index 2
COMMENT = b"!\xfe\x05hello\x00"
APPEXT = b"!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"


def simple_gif(name, w, h, min_size, ncol, **kw):
    img_kw = {k: kw.pop(k) for k in list(kw) if k in ("interlaced", "block")}
    idx = pattern(w, h, ncol)
    image, kwkwk = gif_image(w, h, idx, min_size, **img_kw)
    gif(name, w, h, [image], global_colours=palette(ncol), table_bits=max(1, min_size), **kw)
    return kwkwk


def make_gifs():
    simple_gif("gif_87a.gif", 11, 6, 4, 16, version=b"87a")
    simple_gif("gif_89a.gif", 11, 6, 4, 16)
    for h in range(1, 10):
        simple_gif("gif_interlaced_h%d.gif" % h, 5, h, 3, 8, interlaced=True)
    for s in range(2, 9):
        simple_gif("gif_codesize%d.gif" % s, 23, 9, s, 1 << s)
    simple_gif("gif_width1.gif", 1, 4, 2, 4)
    simple_gif("gif_width5.gif", 5, 2, 2, 4)
    simple_gif("gif_subblock1.gif", 17, 7, 5, 32, block=1)
    simple_gif("gif_aspect50.gif", 6, 3, 2, 4, aspect=50)
    # A run of one colour makes the encoder use the code it is defining.
    image, kwkwk = gif_image(20, 2, [3] * 30 + [1] * 10, 2)
    assert kwkwk
    gif("gif_kwkwk.gif", 20, 2, [image], global_colours=palette(4), table_bits=2)
    # Local table overrides the global one.
    idx = pattern(9, 5, 16, 3)
    image, _ = gif_image(9, 5, idx, 4, local=palette(16, 101), table_bits=4)
    gif("gif_local.gif", 9, 5, [image], global_colours=palette(16), table_bits=4)
    image, _ = gif_image(9, 5, idx, 4, local=palette(16, 77), table_bits=4)
    gif("gif_local_only.gif", 9, 5, [image])
    image, _ = gif_image(7, 4, pattern(7, 4, 4), 2)
    gif("gif_extensions.gif", 7, 4, [image], global_colours=palette(4), table_bits=2,
        extensions=GCE + COMMENT + APPEXT)
    first, _ = gif_image(6, 3, pattern(6, 3, 4), 2)
    second, _ = gif_image(6, 3, pattern(6, 3, 4, 5), 2)
    gif("gif_two_images.gif", 6, 3, [first, second + b"!\xfe\x01x\x00"], global_colours=palette(4), table_bits=2)
    for name in ["gif_87a", "gif_89a", "gif_width1", "gif_width5", "gif_subblock1", "gif_aspect50", "gif_kwkwk",
                 "gif_local", "gif_local_only", "gif_extensions", "gif_two_images"] + \
            ["gif_interlaced_h%d" % h for h in range(1, 10)] + ["gif_codesize%d" % s for s in range(2, 9)]:
        reference_im(name + ".gif", name + ".rgb")
    # Made by ImageMagick's encoder.
    run("convert", "-size", "40x30", "gradient:yellow-navy", "-colors", "50", path("gif_im.gif"))
    reference_im("gif_im.gif", "gif_im.rgb")

    # Broken files.
    whole = open(path("gif_89a.gif"), "rb").read()
    write("bad_gif_version88a.gif", whole[:3] + b"88a" + whole[6:])
    write("bad_gif_magic.gif", b"GIF")
    write("bad_gif_not_gif.gif", b"PNG89a" + whole[6:])
    write("bad_gif_screen_cut.gif", whole[:9])
    write("bad_gif_colormap_cut.gif", whole[:13 + 20])
    gif("bad_gif_trailer_only.gif", 4, 4, [], global_colours=palette(4), table_bits=2)
    gif("bad_gif_extension_cut.gif", 4, 4, [b"!"], global_colours=palette(4), table_bits=2, trailer=False)
    gif("bad_gif_descriptor_cut.gif", 4, 4, [b",\0\0\0\0\4"], global_colours=palette(4), table_bits=2,
        trailer=False)
    # The image data ends early: the first rows are there, the rest is not.
    big = pattern(40, 40, 16)
    image, _ = gif_image(40, 40, big, 4)
    full = gif("gif_truncated_full.gif", 40, 40, [image], global_colours=palette(16), table_bits=4)
    reference_im("gif_truncated_full.gif", "gif_truncated_full.rgb")
    write("gif_truncated.gif", full[:len(full) * 2 // 3])
    image, _ = gif_image(4, 4, pattern(4, 4, 4), 2)
    gif("bad_gif_codesize9.gif", 4, 4, [image[:10] + b"\x09" + image[11:]], global_colours=palette(4),
        table_bits=2)
    image, _ = gif_image(4, 4, pattern(4, 4, 4), 2)
    zero = bytearray(image)
    struct.pack_into("<H", zero, 5, 0)
    gif("bad_gif_zero_width.gif", 4, 4, [bytes(zero)], global_colours=palette(4), table_bits=2)
    # Data that starts with a code no table holds yet (7 with code size 2).
    data = bytes([0x3C, 0xFF, 0xFF])  # clear (4), then 7, 7, ...
    gif("bad_gif_first_code.gif", 4, 4, [b"," + struct.pack("<HHHHB", 0, 0, 4, 4, 0) + b"\x02" + sub_blocks(data)],
        global_colours=palette(4), table_bits=2)
    # Codes that always name the code being defined at 12 bits: strings grow
    # without bound once the table is full of chains.
    lzw = Lzw(8)
    lzw.emit(256, 9)
    lzw.emit(1, 9)
    size, nxt = 9, 258
    for _ in range(6000):
        lzw.emit(min(nxt, 4095), size)
        if nxt < 4096:
            nxt += 1
            if nxt == (1 << size) and size < 12:
                size += 1
    out = bytearray()
    for i in range(0, len(lzw.bits), 8):
        out.append(sum(b << j for j, b in enumerate(lzw.bits[i:i + 8])))
    gif("bad_gif_long_strings.gif", 300, 300,
        [b"," + struct.pack("<HHHHB", 0, 0, 300, 300, 0) + b"\x08" + sub_blocks(bytes(out))],
        global_colours=palette(256), table_bits=8)
    # Codes beyond the one being defined tie two entries into a loop
    # (259 -> 260 -> 259): the string never ends and fills the stack.
    lzw = Lzw(8)
    for code in (256, 0, 260, 259, 0, 259, 257):
        lzw.emit(code, 9)
    out = bytearray()
    for i in range(0, len(lzw.bits), 8):
        out.append(sum(b << j for j, b in enumerate(lzw.bits[i:i + 8])))
    gif("bad_gif_string_loop.gif", 10, 10,
        [b"," + struct.pack("<HHHHB", 0, 0, 10, 10, 0) + b"\x08" + sub_blocks(bytes(out))],
        global_colours=palette(256), table_bits=8)
    # 1000 x 1000 for the benchmark, by ImageMagick's encoder.
    run("convert", "-size", "1000x1000", "-seed", "4", "plasma:fractal", "-blur", "0x2", "-colors", "256",
        path("bench_1000.gif"))


# --- JPEG --------------------------------------------------------------------

def make_jpegs():
    run("convert", "-size", "48x32", "-seed", "2", "plasma:fractal", path("jpg_source.ppm"))
    run("cjpeg", "-quality", "90", "-outfile", path("jpg_colour.jpg"), path("jpg_source.ppm"))
    run("cjpeg", "-grayscale", "-outfile", path("jpg_grey.jpg"), path("jpg_source.ppm"))
    run("cjpeg", "-progressive", "-outfile", path("jpg_progressive.jpg"), path("jpg_source.ppm"))
    run("convert", path("jpg_source.ppm"), "-crop", "17x5+3+3", "+repage", path("jpg_17x5.ppm"))
    run("cjpeg", "-outfile", path("jpg_17x5.jpg"), path("jpg_17x5.ppm"))
    run("convert", path("jpg_source.ppm"), "-colorspace", "CMYK", "-quality", "95", path("jpg_cmyk.jpg"))
    for name in ["jpg_colour", "jpg_grey", "jpg_progressive", "jpg_17x5"]:
        reference_djpeg(name + ".jpg", name + ".rgb")
    write("jpg_cmyk.rgb", run("convert", path("jpg_cmyk.jpg"), "-colorspace", "sRGB", "-depth", "8", "rgb:-"))
    whole = open(path("jpg_colour.jpg"), "rb").read()
    write("jpg_truncated.jpg", whole[:len(whole) // 2])
    write("bad_jpg_not_jpeg.jpg", b"this is not a picture\n")
    write("bad_jpg_empty.jpg", b"")
    os.remove(path("jpg_source.ppm"))
    os.remove(path("jpg_17x5.ppm"))
    run("convert", "-size", "1000x1000", "-seed", "4", "plasma:fractal", "-quality", "85", path("bench_1000.jpg"))


# --- Damaged files that must still decode soundly -----------------------------

def lzw_bytes(lzw):
    out = bytearray()
    for i in range(0, len(lzw.bits), 8):
        out.append(sum(b << j for j, b in enumerate(lzw.bits[i:i + 8])))
    return bytes(out)


def make_damaged():
    # Data for six of sixteen pixels, then the end code: the rest is black.
    lzw = Lzw(3)
    lzw.emit(8, 4)
    for v in (1, 2, 3, 4, 5, 6):
        lzw.emit(v, 4)
        lzw.emit(8, 4)
    lzw.emit(9, 4)
    gif("gif_data_short.gif", 4, 4,
        [b"," + struct.pack("<HHHHB", 0, 0, 4, 4, 0) + b"\x03" + sub_blocks(lzw_bytes(lzw))],
        global_colours=palette(8), table_bits=3)
    # Two clear codes in a row in the middle of the stream.
    idx = pattern(6, 2, 4)
    lzw = Lzw(2)
    lzw.emit(4, 3)
    for i, v in enumerate(idx):
        if i == 5:
            lzw.emit(4, 3)
            lzw.emit(4, 3)
        lzw.emit(v, 3)
        lzw.emit(4, 3)
    lzw.emit(5, 3)
    gif("gif_double_clear.gif", 6, 2,
        [b"," + struct.pack("<HHHHB", 0, 0, 6, 2, 0) + b"\x02" + sub_blocks(lzw_bytes(lzw))],
        global_colours=palette(4), table_bits=2)
    reference_im("gif_double_clear.gif", "gif_double_clear.rgb")
    # An interlaced image cut inside its first sub-block: the rows of the
    # first passes are in the bytes that remain.
    image, _ = gif_image(40, 40, pattern(40, 40, 16), 4, interlaced=True)
    full = gif("gif_interlaced_full.gif", 40, 40, [image], global_colours=palette(16), table_bits=4)
    reference_im("gif_interlaced_full.gif", "gif_interlaced_full.rgb")
    write("gif_interlaced_truncated.gif", full[:13 + 48 + 10 + 1 + 1 + 200])
    # A small progressive file whose frame header declares 49157 x 27397
    # pixels (progressive: the library would hold every coefficient).
    whole = bytearray(open(path("jpg_progressive.jpg"), "rb").read())
    sof = whole.index(b"\xff\xc2")
    struct.pack_into(">HH", whole, sof + 5, 27397, 49157)
    write("bad_jpg_huge.jpg", bytes(whole))


if __name__ == "__main__":
    make_bmps()
    make_gifs()
    make_jpegs()
    make_damaged()
