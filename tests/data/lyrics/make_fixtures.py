#!/usr/bin/env python3
"""Writes the sample songs of the lyrics tests and tools: spring.gas (GAS 1.0)
and spring11.gas (the same song as GAS 1.1). Run from this folder."""
import struct

LINES = [
    "#0042", "", "봄날의 노래", "", "", "작사 김하늘", "작곡 이바다", "노래 박구름", "",
    "봄바람 불어오면",
    "(꽃잎이) 날리네",
    "우리 함께 걸었던@",
    "그 길을 따라",
    "노래해 Love_ly day",
]
REST = 0x80000000


def syllables(line):
    """Syllables of a lyric line as the player lays it out (page marks excluded)."""
    data = line.encode("cp949")
    n, p = 0, 0
    while p < len(data):
        b = data[p]
        if b >= 0x80:
            n, p = n + 1, p + 2
        elif b in b" ()_@":
            p += 1
        else:
            while p < len(data) and data[p] not in b" ()_@":
                p += 1
            n += 1
    return n


def timing():
    t = 4000
    out = [REST | t]  # the intro is a rest
    for line in LINES[9:]:
        for _ in range(syllables(line)):
            t += 450
            out.append(t)
        t += 900
        out.append(REST | t)  # a breath between lines
    return out


def gas10():
    text = b"".join(l.encode("cp949") + b"\r\n" for l in LINES)
    entries = timing()
    return b"GAS 1.0\0" + struct.pack("<HH", len(text), 4 * len(entries)) + text + \
        b"".join(struct.pack("<I", e) for e in entries)


def gas11():
    entries = timing()
    head = b"GAS 1.1\0" + struct.pack("<idiI", 700, 0.996, len(LINES), 4 * len(entries))
    return head + b"".join(l.encode("cp949") + b"\0" for l in LINES) + \
        b"".join(struct.pack("<I", e) for e in entries)


if __name__ == "__main__":
    with open("spring.gas", "wb") as f:
        f.write(gas10())
    with open("spring11.gas", "wb") as f:
        f.write(gas11())
