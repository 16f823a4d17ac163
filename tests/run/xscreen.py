#!/usr/bin/env python3
"""Reads pixels of an X screen from its XWD image and waits for conditions.

The image is either a file written by `xwd -root` or the screen file that
`Xvfb -fbdir DIR` keeps up to date (DIR/Xvfb_screen0, also XWD). Only the
standard library is used.

  xscreen.py png XWD OUT.png                      save the whole screen as a PNG
  xscreen.py digest XWD [options] X0,Y0,X1,Y1     print a digest of a box's pixels
  xscreen.py wait XWD [options] CONDITION...      wait until all conditions hold
                                                  in one picture of the screen

Conditions, in game coordinates (the window's top-left corner is --origin):
  X,Y=R,G,B              the pixel has this color
  X0,Y0,X1,Y1=R,G,B      every pixel of the box [X0,X1) x [Y0,Y1) has it
  X0,Y0,X1,Y1~R,G,B      some pixel of the box has it
  X0,Y0,X1,Y1~R,G,B>=N   at least N pixels of the box have it
  X0,Y0,X1,Y1~R,G,B<N    fewer than N pixels of the box have it
  X0,Y0,X1,Y1!DIGEST     the box's pixels differ from a digest printed before
  X0,Y0,X1,Y1:DIGEST     the box's pixels equal a digest printed before
  still:X0,Y0,X1,Y1:S    the box stays the same for S seconds (polled)

Options: --origin X,Y (default 0,0), --timeout S (default 10),
--png FILE (save the last picture there when the wait fails), --label TEXT
(named in the failure message). `wait` exits 0 when the conditions hold, 1
with a message naming each condition that failed (and the colors seen) when
they have not held together by the timeout.
"""

import hashlib
import mmap
import struct
import sys
import time
import zlib


class Screen:
    """One picture of the screen: width, height and a getter of (r, g, b)."""

    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        (header_size, version, pixmap_format, depth, width, height, _xoffset,
         byte_order, _unit, _bit_order, _pad, bits_per_pixel, bytes_per_line,
         _visual_class, red_mask, green_mask, blue_mask, _bits_per_rgb,
         _colormap_entries, ncolors, _ww, _wh, _wx, _wy, _border) = fields
        if version != 7 or pixmap_format != 2:
            raise ValueError("not a ZPixmap XWD image (version %d, format %d)" % (version, pixmap_format))
        if bits_per_pixel not in (24, 32):
            raise ValueError("unsupported %d bits per pixel (depth %d)" % (bits_per_pixel, depth))
        self.width = width
        self.height = height
        self._stride = bytes_per_line
        self._bpp = bits_per_pixel // 8
        self._offset = header_size + ncolors * 12
        self._data = data
        self._big = byte_order == 1
        self._masks = [(m, (m & -m).bit_length() - 1) for m in (red_mask, green_mask, blue_mask)]
        need = self._offset + self._stride * height
        if len(data) < need:
            raise ValueError("XWD image is cut short (%d of %d bytes)" % (len(data), need))

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        at = self._offset + y * self._stride + x * self._bpp
        raw = self._data[at:at + self._bpp]
        value = int.from_bytes(raw, "big" if self._big else "little")
        return tuple((value & mask) >> shift for mask, shift in self._masks)

    def box_bytes(self, x0, y0, x1, y1):
        """The raw pixel bytes of the box, clipped to the screen."""
        x0, x1 = max(x0, 0), min(x1, self.width)
        out = bytearray()
        for y in range(max(y0, 0), min(y1, self.height)):
            at = self._offset + y * self._stride
            out += self._data[at + x0 * self._bpp:at + x1 * self._bpp]
        return bytes(out)


    def rgb_row(self, y):
        """One row as packed r, g, b bytes."""
        at = self._offset + y * self._stride
        row = self._data[at:at + self.width * self._bpp]
        plain = (not self._big and self._bpp == 4
                 and [m for m, _ in self._masks] == [0xFF0000, 0xFF00, 0xFF])
        if not plain:
            return b"".join(bytes(self.pixel(x, y)) for x in range(self.width))
        out = bytearray(self.width * 3)
        out[0::3], out[1::3], out[2::3] = row[2::4], row[1::4], row[0::4]
        return bytes(out)

    def png(self, path):
        rows = bytearray()
        for y in range(self.height):
            rows.append(0)
            rows += self.rgb_row(y)

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
            f.write(chunk(b"IEND", b""))


def grab(path):
    # One copy of the whole screen, so that every check looks at one picture.
    with open(path, "rb") as f:
        with mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as m:
            return Screen(m[:])


def ints(text, count):
    parts = [int(v) for v in text.split(",")]
    if len(parts) != count:
        raise ValueError("want %d numbers in %r" % (count, text))
    return parts


class Condition:
    def __init__(self, text, origin):
        self.text = text
        self.still_for = 0.0
        self.still_since = None
        self.still_digest = None
        ox, oy = origin
        body = text
        if body.startswith("still:"):
            box, seconds = body[len("still:"):].rsplit(":", 1)
            self.kind = "still"
            self.still_for = float(seconds)
            x0, y0, x1, y1 = ints(box, 4)
        elif "~" in body:
            where, color = body.split("~", 1)
            self.kind = "some"
            self.least, self.below = 1, None
            if ">=" in color:
                color, least = color.split(">=", 1)
                self.least = int(least)
            elif "<" in color:
                color, below = color.split("<", 1)
                self.least, self.below = 0, int(below)
            self.color = tuple(ints(color, 3))
            x0, y0, x1, y1 = ints(where, 4)
        elif "=" in body:
            where, color = body.split("=", 1)
            self.kind = "color"
            self.color = tuple(ints(color, 3))
            nums = [int(v) for v in where.split(",")]
            if len(nums) == 2:
                x0, y0, x1, y1 = nums[0], nums[1], nums[0] + 1, nums[1] + 1
            elif len(nums) == 4:
                x0, y0, x1, y1 = nums
            else:
                raise ValueError("bad place %r" % where)
        elif "!" in body or ":" in body:
            sep = "!" if "!" in body else ":"
            box, self.digest = body.split(sep, 1)
            if len(self.digest) != 16 or any(c not in "0123456789abcdef" for c in self.digest):
                raise ValueError("bad digest in %r" % text)
            self.kind = "differs" if sep == "!" else "same"
            x0, y0, x1, y1 = ints(box, 4)
        else:
            raise ValueError("bad condition %r" % text)
        self.origin = origin
        self.box = (x0 + ox, y0 + oy, x1 + ox, y1 + oy)
        self.seen = ""

    def holds(self, screen, now):
        x0, y0, x1, y1 = self.box
        if self.kind == "color":
            for y in range(y0, y1):
                for x in range(x0, x1):
                    p = screen.pixel(x, y)
                    if p != self.color:
                        self.seen = "(%d,%d) is %s" % (x - self.origin[0], y - self.origin[1], p)
                        return False
            self.seen = ""
            return True
        if self.kind == "some":
            found = sum(1 for y in range(y0, y1) for x in range(x0, x1)
                        if screen.pixel(x, y) == self.color)
            self.seen = "%d pixels have that color" % found
            return found >= self.least and (self.below is None or found < self.below)
        d = digest(screen, self.box)
        if self.kind == "differs":
            self.seen = "unchanged"
            return d != self.digest
        if self.kind == "same":
            self.seen = "differs"
            return d == self.digest
        # still: the same digest for still_for seconds
        if d != self.still_digest:
            self.still_digest, self.still_since = d, now
        held = now - self.still_since
        self.seen = "kept changing (longest still run %.2f s)" % held
        return held >= self.still_for


def digest(screen, box):
    return hashlib.sha1(screen.box_bytes(*box)).hexdigest()[:16]


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    command, path = argv[1], argv[2]
    origin, timeout, png, label = (0, 0), 10.0, None, ""
    rest = []
    args = iter(argv[3:])
    for a in args:
        if a == "--origin":
            origin = tuple(ints(next(args), 2))
        elif a == "--timeout":
            timeout = float(next(args))
        elif a == "--png":
            png = next(args)
        elif a == "--label":
            label = next(args)
        else:
            rest.append(a)

    if command == "png":
        grab(path).png(rest[0] if rest else png)
        return 0
    if command == "digest":
        x0, y0, x1, y1 = ints(rest[0], 4)
        print(digest(grab(path), (x0 + origin[0], y0 + origin[1], x1 + origin[0], y1 + origin[1])))
        return 0
    if command != "wait":
        print("unknown command %r" % command, file=sys.stderr)
        return 2

    try:
        conditions = [Condition(c, origin) for c in rest]
    except ValueError as e:
        print("FAIL: %s: %s" % (label or "screen", e))
        return 2
    deadline = time.monotonic() + timeout
    screen = None
    while True:
        now = time.monotonic()
        try:
            screen = grab(path)
        except (OSError, ValueError) as e:
            print("cannot read the screen %s: %s" % (path, e), file=sys.stderr)
            return 1
        results = [c.holds(screen, now) for c in conditions]
        if all(results):
            return 0
        if now >= deadline:
            break
        time.sleep(0.05)
    where = ""
    if png and screen is not None:
        screen.png(png)
        where = " (screen saved as %s)" % png
    print("FAIL: %s: not seen within %.0f s%s:" % (label or "screen", timeout, where))
    for c, ok in zip(conditions, results):
        if not ok:
            print("  %s: %s" % (c.text, c.seen))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
