#!/usr/bin/env python3
"""Runs the third-party image, audio and lyrics checks against mpktool.

usage: run_suites.py MPKTOOL SUITES_DIR

Exits 77 (skipped) when SUITES_DIR is absent. The image check must pass as
it stands. The audio check's failures are accepted only where the check's own
rules cannot hold for this engine:
  - a stream whose channel count changes midway (it demands the first frame's
    count and every frame's count at once); the engine must have opened it
    stereo, so the reason must read "2-channel output";
  - "output runs at N frames/s" below the stream's rate: SDL's disk driver
    writes in real time and falls behind on a loaded machine (the decoder's
    rate is checked separately by the check's "decoder rate" rule).
The lyrics check (the importer against UltraStar and LRC files of other
projects) must pass as it stands: nothing wrong, and every refusal one the
check itself expects. A check whose folder is absent is skipped.
"""
import os
import re
import subprocess
import sys


def run(cmd):
    print("$", " ".join(cmd), flush=True)
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(proc.stdout, flush=True)
    return proc.returncode, proc.stdout


def main():
    tool, suites = sys.argv[1], sys.argv[2]
    if not os.path.isdir(suites):
        print("no third-party suites at %s: skipped" % suites)
        return 77
    failed = []
    rc, _ = run([sys.executable, os.path.join(suites, "images", "check_external_images.py"), tool])
    if rc != 0:
        failed.append("image check exit %d" % rc)

    rc, out = run([sys.executable, os.path.join(suites, "audio", "check_external_audio.py"), tool])
    summary = re.search(r"external audio: (\d+) full accuracy, (\d+) limited, (\d+) failed, (\d+) crashed", out)
    if not summary:
        failed.append("audio check printed no summary (exit %d)" % rc)
    elif int(summary.group(4)):
        failed.append("audio check: %s crashed" % summary.group(4))
    for line in out.splitlines():
        m = re.match(r"\s+(\S+): FAIL (.*)", line)
        if not m:
            continue
        case, reason = m.groups()
        slow = re.match(r"output runs at (\d+) frames/s for a (\d+) Hz stream", reason)
        if slow and int(slow.group(1)) < int(slow.group(2)):
            print("accepted (disk driver behind real time): %s: %s" % (case, reason))
        elif case == "l3-he_mode" and reason.startswith("2-channel output;"):
            print("accepted (stream changes its channel count): %s: %s" % (case, reason))
        else:
            failed.append("%s: %s" % (case, reason))

    lyrics = os.path.join(suites, "lyrics", "check_external_lyrics.py")
    if os.path.exists(lyrics):
        rc, out = run([sys.executable, lyrics, tool])
        if rc != 0 or not re.search(r"external lyrics: \d+ exact, \d+ with warnings, \d+ refused, 0 wrong", out):
            failed.append("lyrics check exit %d" % rc)
    else:
        print("no lyrics suite at %s: skipped" % lyrics)
    for f in failed:
        print("FAILED:", f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
