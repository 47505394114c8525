#!/usr/bin/python3
"""Writes an MPEG-2 recording (MPEG-TS) whose pictures carry CEA-608 pop-on captions as ATSC A/53
user data ("GA94" cc_data after each picture's headers), the way broadcasters send closed
captions.

    cea608_recording.py OUTPUT.ts SECONDS START END TEXT [START END TEXT ...]

Each caption TEXT (upper-case ASCII) is shown from START to END (seconds). Every picture carries
one caption byte pair (padding where there is nothing to say), as in a broadcast. The picture is
ffmpeg's test pattern at 29.97 frames a second without B-frames, so that decode order is display
order and a caption's picture is the one it is shown with."""
import subprocess
import sys
import tempfile
import os

RATE = 30000 / 1001


def parity(byte):
    ones = bin(byte).count("1")
    return byte | (0x80 if ones % 2 == 0 else 0)


def pair(a, b):
    return bytes([parity(a), parity(b)])


def caption_pairs(text):
    # Resume caption loading, erase the hidden memory, row 15, the text, and at the shown time the
    # flip (end of caption); erase the shown memory at the end.
    load = [pair(0x14, 0x20), pair(0x14, 0x2E), pair(0x14, 0x60)]
    chars = text.encode("ascii")
    if len(chars) % 2:
        chars += b"\x00"
    load += [pair(chars[i], chars[i + 1]) for i in range(0, len(chars), 2)]
    return load


def schedule(seconds, captions):
    """The cc pair each frame carries, by frame number."""
    frames = {}
    for start, end, text in captions:
        show = round(start * RATE)
        load = caption_pairs(text)
        first = show - len(load) - 2
        assert first >= 0, "a caption needs a few frames to load before it shows"
        for i, p in enumerate(load):
            frames[first + i] = p
        frames[show] = pair(0x14, 0x2F)  # end of caption: shown from this picture on
        frames[round(end * RATE)] = pair(0x14, 0x2C)  # erase the shown caption
    return frames


def user_data(cc):
    cc = cc or bytes([0x80, 0x80])  # padding
    return (b"\x00\x00\x01\xb2GA94\x03" + bytes([0x40 | 1, 0xFF]) + bytes([0xFC]) + cc +
            b"\xff")


def add_captions(es, frames):
    out = bytearray()
    picture = -1
    i = 0
    pending = False
    while True:
        j = es.find(b"\x00\x00\x01", i + 1)
        if j < 0:
            out += es[i:]
            break
        code = es[j + 3]
        if code == 0x00:  # picture header
            picture += 1
            pending = True
        elif pending and 0x01 <= code <= 0xAF:  # first slice: user data goes right before it
            out += es[i:j]
            out += user_data(frames.get(picture))
            i = j
            pending = False
            continue
        out += es[i:j]
        i = j
    return bytes(out)


def main():
    output, seconds = sys.argv[1], float(sys.argv[2])
    rest = sys.argv[3:]
    captions = [(float(rest[k]), float(rest[k + 1]), rest[k + 2]) for k in range(0, len(rest), 3)]
    with tempfile.TemporaryDirectory() as folder:
        es = os.path.join(folder, "picture.m2v")
        subprocess.run(["ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i",
                        f"testsrc=size=320x240:rate=30000/1001:duration={seconds},"
                        # Brighter by the second, so that a picture tells its time.
                        f"eq=brightness='-0.4+0.8*t/{seconds}':eval=frame",
                        "-c:v", "mpeg2video", "-bf", "0", "-g", "15", "-q:v", "5", es],
                       check=True)
        with open(es, "rb") as f:
            data = f.read()
        with open(es, "wb") as f:
            f.write(add_captions(data, schedule(seconds, captions)))
        subprocess.run(["ffmpeg", "-y", "-v", "error", "-fflags", "+genpts", "-r", "30000/1001", "-i", es, "-f", "lavfi",
                        "-i", f"sine=duration={seconds}", "-map", "0:v", "-map", "1:a", "-metadata:s:a:0", "language=eng",
                        "-c:v", "copy", "-c:a", "mp2", "-f", "mpegts", output], check=True)


main()
