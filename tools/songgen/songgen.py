#!/usr/bin/env python3
"""Synthesises the demo songs and writes their lyrics from the same score.

Each song is a list of lyric lines, every line a text and the notes its
syllables are sung on. The audio (a melody voice, a plucked accompaniment
in the oom-pah-pah of a 3/4 folk dance, a bass and a light drum) and the
GAS timing entries are both computed from the note positions, so the
colouring of a syllable starts on the sample where its note starts.

    songgen.py OUTDIR

writes to OUTDIR, for each song N (0001 to 0003): ZZ_N.wav (44.1 kHz,
16-bit, mono), ZZ_N.gas (GAS 1.0 or 1.1 as the song asks) and one
summary, songs.json. Only the Python standard library is used, and no
randomness outside a fixed generator, so reruns give identical bytes.
"""

import array
import json
import math
import os
import struct
import sys
import wave

RATE = 44100
UNITS_PER_BAR = 6  # 3/4 time counted in eighths
TAIL_MS = 1500  # the last chord rings on after the final bar
REST_FLAG = 0x80000000

# Timing correction that a GAS 1.0 reader always applies (a 1.1 file carries
# its own): player time = (value + offset) * scale, truncated.
GAS10_OFFSET = 700
GAS10_SCALE = 0.996

HEADER_LINES = 9


# --------------------------------------------------------------------------
# Scores. Notes are "PITCH:UNITS"; notes joined by "+" are one syllable
# (a melisma); "r:UNITS" is a rest; "|" marks a bar and is only for reading.
# A lyric line's Hangul characters are its syllables, in order; "(" ")"
# highlight, "@" ends a page after the line.

ARIRANG_A1 = "D4:3 E4:1 D4:1+E4:1 | G4:3 A4:1 G4:1+A4:1 | B4:2 A4:1 G4:1+E4:1 G4:1+A4:4 r:2"
ARIRANG_A2 = "D4:3 E4:1 D4:1+E4:1 | G4:3 A4:1 G4:1+A4:1 | B4:2 A4:1 G4:1+E4:1+D4:1 | G4:4 r:2"
ARIRANG_V1 = "D5:4 D5:1+E5:1 | D5:2 B4:1 A4:1+B4:2 | D5:2 B4:1 A4:1+G4:1+A4:1 | B4:2 A4:2 r:2"
ARIRANG_V4 = "D4:3 E4:1 D4:1+E4:1 | G4:3 A4:1 G4:1+A4:1 | B4:2 A4:1 G4:1+E4:1+D4:1 | A4:2 G4:2 r:2"

DORAJI_D1 = "G5:4 E5:2 | D5:6 | A5:4 G5:2 | E5:6 | D5:2 E5:2 D5:2 | C5:4 r:2"
DORAJI_E1 = "G5:4 E5:2 | D5:6 | A5:4 G5:2 | E5:6 | D5:4 E5:2 | C5:4 r:2"
DORAJI_D2 = "E5:2 G5:2 E5:2 | D5:4 C5:2 | D5:2 C5:2 A4:2 | G4:4 r:2"
DORAJI_D3 = "G5:4 E5:2 | G5:2 E5:2 D5:2 | E5:4 D5:2 | C5:4 r:2"
DORAJI_E3 = "G5:2 E5:2 G5:2 | A5:2 G5:2 E5:2 | E5:4 D5:2 | C5:4 r:2"
DORAJI_D4 = "E5:2 G5:2 E5:2 | D5:4 C5:2 | D5:2 E5:2 D5:2 | C5:2 D5:2 C5:2+A4:2+C5:2 r:2"
DORAJI_E4 = "E5:2 G5:2 E5:2 | D5:4 C5:2 | D5:2 E5:2 D5:2 | C5:4 A4:2+C5:4 r:2"
DORAJI_R1 = "G5:3 A5:1 G5:2+E5:6 | E5:3 G5:1 E5:2+D5:6 | C5:3 D5:1 E5:2+D5:4 r:2"
DORAJI_R2 = "G5:2 A5:2 G5:2 | E5:4 D5:2 | E5:2 G5:2 E5:2 | D5:4 C5:8"

MIRYANG_M1 = "E5:2 E5:1 G5:2 E5:1 | D5:2 D5:1 E5:2 D5:1 | B4:2 A4:1 B4:2 D5:5 r:2"
MIRYANG_M2 = "E5:2 D5:1 E5:2 G5:1 | E5:2 D5:1 B4:2 A4:1 | B4:2 A4:1 G4:2 E4:1+G4:4 r:2"
MIRYANG_N1 = "E5:2 E5:1 G5:2 E5:1 | D5:2 D5:1 E5:2 D5:1 | B4:2 A4:1 B4:2 D5:1 | D5:4 r:2"
MIRYANG_R1 = "D5:2 E5:1 G5:2 E5:1 | D5:6 | B4:2 A4:1 B4:2 D5:1 | B4:4 r:2"
MIRYANG_R2 = "A4:2 B4:1 A4:2 G4:1 | E4:3 G4:3+A4:4 r:2"
MIRYANG_R3 = "D5:2 E5:1 D5:2+B4:1 | A4:2 B4:1 A4:2+G4:1 | E4:2 G4:1 A4:2 B4:1 | G4:4 r:2"

INTERLUDE = "r:12"

SONGS = [
    {
        "number": "0001",
        "title": "아리랑",
        "credits": ["경기민요", "편곡 Sobrel", "MP3 노래방"],
        "gas": "1.1",
        "unit_ms": 280,
        "tonic": "G",
        "transpose": 0,
        "intro": ARIRANG_A2,
        "lines": [
            ("(아리랑 아리랑 아라리요)", ARIRANG_A1),
            ("(아리랑 고개로 넘어간다)", ARIRANG_A2),
            ("나를 버리고 가시는 님은", ARIRANG_V1),
            ("십리도 못가서 발병난다@", ARIRANG_A2),
            (None, INTERLUDE),
            ("(아리랑 아리랑 아라리요)", ARIRANG_A1),
            ("(아리랑 고개로 넘어간다)", ARIRANG_A2),
            ("청천 하늘엔 잔별도 많고", ARIRANG_V1),
            ("우리네 가슴엔 수심도 많다", ARIRANG_V4),
        ],
    },
    {
        "number": "0002",
        "title": "도라지 타령",
        "credits": ["경기민요", "편곡 Sobrel", "MP3 노래방"],
        "gas": "1.0",
        "unit_ms": 160,
        "tonic": "C",
        "transpose": -5,  # written in C, sung in G
        "intro": DORAJI_R2,
        "lines": [
            ("도라지 도라지 백도라지", DORAJI_D1),
            ("심심산천에 백도라지", DORAJI_D2),
            ("한두 뿌리만 캐어도", DORAJI_D3),
            ("대바구니로 반실만 되누나", DORAJI_D4),
            ("(에헤요 에헤요 에헤야)", DORAJI_R1),
            ("(어여라 난다 지화자 좋다)@", DORAJI_R2),
            (None, INTERLUDE),
            ("도라지 도라지 도라지", DORAJI_E1),
            ("은율 금산포 백도라지", DORAJI_D2),
            ("한 뿌리 두 뿌리 받으니", DORAJI_E3),
            ("산골에 도라지 풍년일세", DORAJI_E4),
            ("(에헤요 에헤요 에헤야)", DORAJI_R1),
            ("(어여라 난다 지화자 좋다)", DORAJI_R2),
        ],
    },
    {
        "number": "0003",
        "title": "밀양 아리랑",
        "credits": ["경상도 민요", "편곡 Sobrel", "MP3 노래방"],
        "gas": "1.1",
        "unit_ms": 210,
        "tonic": "G",
        "transpose": -2,
        "intro": MIRYANG_R3,
        "lines": [
            ("날 좀 보소 날 좀 보소 날 좀 보소", MIRYANG_M1),
            ("동지 섣달 꽃 본 듯이 날 좀 보소", MIRYANG_M2),
            ("(아리 아리랑 쓰리 쓰리랑)", MIRYANG_R1),
            ("(아라리가 났네)", MIRYANG_R2),
            ("(아리랑 고개로 날 넘겨주소)@", MIRYANG_R3),
            (None, INTERLUDE),
            ("정든 님이 오셨는데 인사를 못해", MIRYANG_N1),
            ("행주치마 입에 물고 입만 방긋", MIRYANG_M2),
            ("(아리 아리랑 쓰리 쓰리랑)", MIRYANG_R1),
            ("(아라리가 났네)", MIRYANG_R2),
            ("(아리랑 고개로 날 넘겨주소)", MIRYANG_R3),
        ],
    },
]

OUTRO = "r:12"


# --------------------------------------------------------------------------
# Score reading

NOTE_CLASS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def parse_pitch(text):
    pc = NOTE_CLASS[text[0]]
    rest = text[1:]
    while rest and rest[0] in "#b":
        pc += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + pc


def parse_notes(text):
    """Groups of (midi or None, units); a rest is a group of one None note."""
    groups = []
    for token in text.split():
        if token == "|":
            continue
        notes = []
        for part in token.split("+"):
            name, units = part.split(":")
            notes.append((None if name == "r" else parse_pitch(name), int(units)))
        if any(p is None for p, _ in notes) and len(notes) > 1:
            raise ValueError("a rest cannot be part of a syllable: " + token)
        groups.append(notes)
    return groups


def is_hangul(ch):
    return 0xAC00 <= ord(ch) <= 0xD7A3


def lyric_syllables(text):
    for ch in text:
        if not (is_hangul(ch) or ch in " ()@"):
            raise ValueError("unexpected character %r in %r" % (ch, text))
    return [ch for ch in text if is_hangul(ch)]


class Score:
    """The song laid out in units: melody notes and sung syllables."""

    def __init__(self, song):
        self.unit_ms = song["unit_ms"]
        self.notes = []  # (start unit, units, midi, is_intro)
        self.syllables = []  # (start unit, end unit, character)
        self.lines = []  # GAS lyric lines (text), in order
        at = 0
        sections = [(None, song["intro"], True)] + [(t, n, False) for t, n in song["lines"]] + [(None, OUTRO, False)]
        for text, notes, intro in sections:
            groups = parse_notes(notes)
            sung = [g for g in groups if g[0][0] is not None]
            chars = lyric_syllables(text) if text is not None else []
            if text is not None and len(chars) != len(sung):
                raise ValueError("%s: %d syllables, %d note groups" % (text, len(chars), len(sung)))
            if text is None and intro is False and sung:
                raise ValueError("notes without lyrics outside the intro")
            start = at
            k = 0
            for g in groups:
                g_start = at
                for midi, units in g:
                    if midi is not None:
                        self.notes.append((at, units, midi + song["transpose"], intro))
                    at += units
                if g[0][0] is not None and text is not None:
                    self.syllables.append((g_start, at, chars[k]))
                    k += 1
            if (at - start) % UNITS_PER_BAR:
                raise ValueError("section does not fill whole bars: %r" % notes)
            if text is not None:
                self.lines.append(text)
        self.units = at

    def ms(self, unit):
        return unit * self.unit_ms

    def samples(self, unit):
        # Unit lengths are whole multiples of 10 ms, so every note starts on
        # an exact sample.
        assert self.unit_ms % 10 == 0
        return unit * self.unit_ms * RATE // 1000

    def duration_ms(self):
        return self.ms(self.units) + TAIL_MS

    def timing(self):
        """Player times in ms: a rest entry where singing starts after a
        pause (the intro included), then the end of every syllable."""
        entries = []
        sung_until = None
        for start, end, _ in self.syllables:
            if sung_until != start:
                entries.append((self.ms(start), True))
            entries.append((self.ms(end), False))
            sung_until = end
        return entries


# --------------------------------------------------------------------------
# GAS files

def cp949(text):
    return text.encode("cp949")


def header_lines(song):
    lines = [""] * HEADER_LINES
    lines[0] = "#" + song["number"]
    lines[2] = song["title"]
    lines[5], lines[6], lines[7] = song["credits"]
    return lines


def stored_value_10(player_ms):
    """The smallest 1.0 timing value that a reader turns into player_ms."""
    t = max(0, math.ceil(player_ms / GAS10_SCALE) - GAS10_OFFSET - 2)
    while int((float(t) + GAS10_OFFSET) * GAS10_SCALE) < player_ms:
        t += 1
    if int((float(t) + GAS10_OFFSET) * GAS10_SCALE) != player_ms:
        raise ValueError("player time %d cannot be stored in GAS 1.0" % player_ms)
    return t


def check_line(text):
    data = cp949(text)
    if len(data) > 63:
        raise ValueError("line longer than 63 bytes: %r" % text)
    return data


def gas10(song, score):
    lines = [check_line(t) for t in header_lines(song) + score.lines]
    text = b"".join(line + b"\r\n" for line in lines)
    timing = b""
    for ms, rest in score.timing():
        v = stored_value_10(ms)
        timing += struct.pack("<I", v | (REST_FLAG if rest else 0))
    if len(text) > 0xFFFF or len(timing) > 0xFFFF:
        raise ValueError("GAS 1.0 blocks too long")
    return b"GAS 1.0\0" + struct.pack("<HH", len(text), len(timing)) + text + timing


def gas11(song, score):
    # Stored values are player times: no offset, scale 1.
    lines = [check_line(t) for t in header_lines(song) + score.lines]
    entries = score.timing()
    out = b"GAS 1.1\0" + struct.pack("<idiI", 0, 1.0, len(lines), 4 * len(entries))
    out += b"".join(line + b"\0" for line in lines)
    out += b"".join(struct.pack("<I", ms | (REST_FLAG if rest else 0)) for ms, rest in entries)
    return out


# --------------------------------------------------------------------------
# Synthesis

TABLE_SIZE = 4096


def wavetable(harmonics):
    table = array.array("d", [0.0] * TABLE_SIZE)
    for n, amp in enumerate(harmonics, start=1):
        for i in range(TABLE_SIZE):
            table[i] += amp * math.sin(2 * math.pi * n * i / TABLE_SIZE)
    peak = max(abs(v) for v in table)
    for i in range(TABLE_SIZE):
        table[i] /= peak
    return table


LEAD = wavetable([1.0, 0.42, 0.22, 0.12, 0.06, 0.03])  # reedy, like a 피리 played softly
PLUCK = wavetable([1.0, 0.55, 0.35, 0.22, 0.12, 0.08, 0.05])  # plucked string
BASS = wavetable([1.0, 0.35, 0.12])


def freq(midi):
    return 440.0 * 2.0 ** ((midi - 69) / 12.0)


def add_lead(buf, start, length, midi, gain):
    """A sung-like note: a short scoop up to the pitch, vibrato that grows
    in after the onset, soft attack and a release past the note's end so
    that legato notes join."""
    f = freq(midi)
    attack = int(0.018 * RATE)
    release = int(0.060 * RATE)
    scoop = int(0.045 * RATE)
    vib_delay = int(0.15 * RATE)
    total = length + release
    phase = 0.0
    step0 = f * TABLE_SIZE / RATE
    vib_w = 2 * math.pi * 5.3 / RATE
    end = min(len(buf), start + total)
    for i in range(end - start):
        if i < scoop:
            bend = 0.97 + 0.03 * i / scoop
        else:
            bend = 1.0
        if i > vib_delay:
            depth = min(1.0, (i - vib_delay) / (0.3 * RATE)) * 0.0045
            bend *= 1.0 + depth * math.sin(vib_w * i)
        phase += step0 * bend
        if i < attack:
            env = i / attack
        elif i < length:
            env = 1.0 - 0.18 * min(1.0, (i - attack) / (0.25 * RATE))
        else:
            env = (1.0 - 0.18 * min(1.0, (length - attack) / (0.25 * RATE))) * (1.0 - (i - length) / release)
        buf[start + i] += gain * env * LEAD[int(phase) & (TABLE_SIZE - 1)]


def add_pluck(buf, start, max_length, midi, gain, table, decay_s):
    f = freq(midi)
    step = f * TABLE_SIZE / RATE
    k = math.exp(-1.0 / (decay_s * RATE))
    fade = int(0.02 * RATE)
    end = min(len(buf), start + max_length)
    env = gain
    phase = 0.0
    n = end - start
    for i in range(n):
        a = env * (i / 66.0 if i < 66 else 1.0)
        if i > n - fade:
            a *= (n - i) / fade
        buf[start + i] += a * table[int(phase) & (TABLE_SIZE - 1)]
        phase += step
        env *= k


class Noise:
    """A fixed linear congruential generator: the same noise on every run."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state / 0x3FFFFFFF - 1.0


def add_drum(buf, start, gain):
    """The low stroke: a pitch that falls from 120 to 58 Hz."""
    n = min(len(buf) - start, int(0.45 * RATE))
    phase = 0.0
    for i in range(n):
        t = i / RATE
        f = 58.0 + 62.0 * math.exp(-t / 0.035)
        phase += 2 * math.pi * f / RATE
        env = math.exp(-t / 0.16) * (i / 40.0 if i < 40 else 1.0)
        buf[start + i] += gain * env * math.sin(phase)


def add_click(buf, start, gain, noise):
    """The high stroke: a short burst of high-passed noise."""
    n = min(len(buf) - start, int(0.09 * RATE))
    prev = 0.0
    for i in range(n):
        x = noise.next()
        env = math.exp(-i / (0.022 * RATE))
        buf[start + i] += gain * env * (x - prev) * 0.5
        prev = x


CHORDS = [  # (name, root offset from the tonic, chord offsets), in order of preference
    ("I", 0, (0, 4, 7)),
    ("IV", 5, (5, 9, 0)),
    ("V", 7, (7, 11, 2)),
    ("vi", 9, (9, 0, 4)),
    ("ii", 2, (2, 5, 9)),
]


def choose_chords(score, tonic_pc):
    """One chord a bar: the one whose tones cover most of the bar's melody,
    the first beat counting double; bars without melody and the last bars
    rest on the tonic."""
    bars = score.units // UNITS_PER_BAR
    weight = [[0.0] * len(CHORDS) for _ in range(bars)]
    for start, units, midi, _ in score.notes:
        for u in range(start, start + units):
            bar = u // UNITS_PER_BAR
            w = 2.0 if u % UNITS_PER_BAR == 0 else 1.0
            for c, (_, _, tones) in enumerate(CHORDS):
                if (midi - tonic_pc) % 12 in tones:
                    weight[bar][c] += w
    chosen = []
    for bar in range(bars):
        w = weight[bar]
        best = max(range(len(CHORDS)), key=lambda c: (w[c], -c))
        chosen.append(best if w[best] > 0 else 0)
    chosen[-1] = chosen[-2] = 0
    return chosen


def voice_near(pc, low):
    """The pitch of class pc at or above midi note low."""
    return low + (pc - low) % 12


def render(song, score):
    tonic_pc = (NOTE_CLASS[song["tonic"]] + song["transpose"]) % 12
    total = score.samples(score.units) + TAIL_MS * RATE // 1000
    buf = array.array("d", [0.0] * total)
    noise = Noise(20240601 + int(song["number"]))

    for start, units, midi, intro in score.notes:
        add_lead(buf, score.samples(start), score.samples(start + units) - score.samples(start), midi,
                 0.36 if intro else 0.45)

    chords = choose_chords(score, tonic_pc)
    bars = len(chords)
    beat = score.samples(2)  # a quarter note
    for bar, c in enumerate(chords):
        _, root, tones = CHORDS[c]
        at = score.samples(bar * UNITS_PER_BAR)
        last = bar == bars - 1
        bass = voice_near((tonic_pc + root) % 12, 40)
        add_pluck(buf, at, int((2.5 if last else 1.0) * 3 * beat), bass, 0.42, BASS, 1.2 if last else 0.5)
        add_drum(buf, at, 0.5)
        pitches = [voice_near((tonic_pc + t) % 12, 55) for t in tones]
        if last:
            for p in pitches:
                add_pluck(buf, at, total - at, p, 0.14, PLUCK, 0.9)
            continue
        for b in (1, 2):
            for j, p in enumerate(sorted(pitches)):
                # A slight strum, low string first.
                add_pluck(buf, at + b * beat + j * 220, beat, p, 0.11, PLUCK, 0.18)
            add_click(buf, at + b * beat, 0.22 if b == 2 else 0.16, noise)
    return buf


def finish(buf, peak_db=-3.0):
    """Scales to a fixed peak, fades the tail, returns 16-bit samples and
    the levels."""
    peak = max(abs(v) for v in buf)
    gain = 10 ** (peak_db / 20) / peak
    fade = int(0.8 * RATE)
    n = len(buf)
    out = array.array("h", [0] * n)
    acc = 0.0
    for i in range(n):
        v = buf[i] * gain
        if i > n - fade:
            v *= (n - i) / fade
        acc += v * v
        out[i] = int(round(v * 32767))
    rms = math.sqrt(acc / n)
    return out, {"peak_dbfs": round(peak_db, 2), "rms_dbfs": round(20 * math.log10(rms), 2)}


def write_wav(path, samples):
    if sys.byteorder != "little":
        samples.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(samples.tobytes())


def main(argv):
    if len(argv) != 2:
        print("usage: songgen.py OUTDIR", file=sys.stderr)
        return 2
    outdir = argv[1]
    os.makedirs(outdir, exist_ok=True)
    summary = []
    for song in SONGS:
        score = Score(song)
        name = "ZZ_" + song["number"]
        gas = gas10(song, score) if song["gas"] == "1.0" else gas11(song, score)
        with open(os.path.join(outdir, name + ".gas"), "wb") as f:
            f.write(gas)
        samples, levels = finish(render(song, score))
        write_wav(os.path.join(outdir, name + ".wav"), samples)
        entries = score.timing()
        summary.append({
            "name": name,
            "gas": song["gas"],
            "lines": HEADER_LINES + len(score.lines),
            "syllables": len(score.syllables),
            "timing_entries": len(entries),
            "first_syllable_ms": entries[0][0],
            "last_entry_ms": entries[-1][0],
            "duration_ms": score.duration_ms(),
            "levels": levels,
            "syllable_times": [[score.ms(s), score.ms(e), ch] for s, e, ch in score.syllables],
        })
        print("%s: %d lines, %d timing entries, %.2f s" % (name, summary[-1]["lines"], len(entries),
                                                           score.duration_ms() / 1000))
    with open(os.path.join(outdir, "songs.json"), "w", encoding="utf-8") as f:
        json.dump(summary, f, ensure_ascii=False, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
