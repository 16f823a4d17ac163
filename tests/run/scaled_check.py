#!/usr/bin/env python3
"""Waits until an X window shows the game's picture scaled as it should be.

  scaled_check.py XWD PICTURE.png --window X,Y,W,H --rect X,Y,W,H
                  [--timeout S] [--png FILE]

XWD is the screen file of `Xvfb -fbdir`; PICTURE.png is the 640x480 picture
the game saved with --screenshot; --window is where the window lies on the
screen, --rect where in the window the picture should be. Inside the rect
every pixel must be the picture's pixel under its centre (nearest pixel: a
whole multiple makes each picture pixel a square); outside it, black. Exit
0 once the screen shows exactly that, 1 with a count of the pixels that
differ (and the first few) when it has not within the timeout.
"""

import os
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xscreen import grab  # noqa: E402


def read_png(path):
    """An 8-bit RGB or RGBA PNG as rows of packed r, g, b bytes."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat = 8, b""
    width = height = channels = 0
    while pos < len(data):
        (size,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + size]
        pos += 12 + size
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
            if depth != 8 or color not in (2, 6):
                raise ValueError("%s: not an 8-bit RGB picture" % path)
            channels = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        if kind == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, previous))
        elif kind != 0:
            for x in range(stride):
                left = line[x - channels] if x >= channels else 0
                up = previous[x]
                if kind == 1:
                    line[x] = (line[x] + left) & 255
                elif kind == 3:
                    line[x] = (line[x] + (left + up) // 2) & 255
                else:
                    corner = previous[x - channels] if x >= channels else 0
                    p = left + up - corner
                    pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                    best = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                    line[x] = (line[x] + best) & 255
        rows.append(bytes(line) if channels == 3 else
                    b"".join(bytes(line[i:i + 3]) for i in range(0, stride, 4)))
        previous = line
    return width, height, rows


def expected_rows(picture, rect_w, rect_h):
    """The picture scaled to rect_w x rect_h by the pixel under each centre."""
    width, height, rows = picture
    columns = [(2 * x + 1) * width // (2 * rect_w) for x in range(rect_w)]
    cache = {}
    out = []
    for y in range(rect_h):
        source = (2 * y + 1) * height // (2 * rect_h)
        if source not in cache:
            row = rows[source]
            cache[source] = b"".join(row[3 * c:3 * c + 3] for c in columns)
        out.append(cache[source])
    return out


def mismatches(screen, window, rect, scaled):
    wx, wy, ww, wh = window
    rx, ry, rw, rh = rect
    black = bytes(3 * ww)
    bad = []
    for y in range(wh):
        row = screen.rgb_row(wy + y)[3 * wx:3 * (wx + ww)]
        if ry <= y < ry + rh:
            want = black[:3 * rx] + scaled[y - ry] + black[:3 * (ww - rx - rw)]
        else:
            want = black
        if row != want:
            for x in range(ww):
                if row[3 * x:3 * x + 3] != want[3 * x:3 * x + 3]:
                    bad.append((x, y, tuple(row[3 * x:3 * x + 3]), tuple(want[3 * x:3 * x + 3])))
                    if len(bad) > 2000:
                        return bad
    return bad


def numbers(text):
    return [int(v) for v in text.split(",")]


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    xwd, picture_path = argv[0], argv[1]
    window = rect = None
    timeout, png = 10.0, None
    rest = argv[2:]
    while rest:
        option, value = rest.pop(0), rest.pop(0)
        if option == "--window":
            window = numbers(value)
        elif option == "--rect":
            rect = numbers(value)
        elif option == "--timeout":
            timeout = float(value)
        elif option == "--png":
            png = value
    picture = read_png(picture_path)
    scaled = expected_rows(picture, rect[2], rect[3])
    end = time.time() + timeout
    while True:
        screen = grab(xwd)
        bad = mismatches(screen, window, rect, scaled)
        if not bad:
            return 0
        if time.time() > end:
            break
        time.sleep(0.25)
    print("%s%d pixels of the window differ from the picture scaled into %s, e.g. %s" % (
        ">" if len(bad) > 2000 else "", len(bad), rect,
        "; ".join("(%d,%d) is %s not %s" % b for b in bad[:4])))
    if png:
        screen.png(png)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
