#!/usr/bin/python3
"""Compares two pictures of the game: compare_pictures.py A.png B.png MOST
passes when no channel of any pixel differs by more than MOST (of 255), and
prints how many pixels differ at all and by how much at most."""
import sys

from PIL import Image, ImageChops


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    a = Image.open(sys.argv[1]).convert("RGB")
    b = Image.open(sys.argv[2]).convert("RGB")
    if a.size != b.size:
        print(f"{sys.argv[2]}: {b.size} pixels, not {a.size}")
        return 1
    most = int(sys.argv[3])
    difference = ImageChops.difference(a, b)
    channels = difference.split()
    largest = max(channel.getextrema()[1] for channel in channels)
    differing = sum(1 for pixel in difference.getdata() if pixel != (0, 0, 0))
    print(f"{sys.argv[2]}: {differing} pixels differ, by at most {largest}/255")
    return 0 if largest <= most else 1


if __name__ == "__main__":
    sys.exit(main())
