#!/usr/bin/env python3
"""Pixel judges for the viewfinder scenario, reading binary PPM pictures (ImageMagick's
`convert X ppm:-`): no imaging library needed.

  count_colour PPM RRGGBB           pixels of exactly that colour
  vivid_blue PPM                    pixels a peaking blue would leave (blue high, red and green low)
  zebra_black REF1 REF2 PPM LOW HIGH  of the pixels whose brightness lies in LOW..HIGH (0-255) in
                                    both REF1 and REF2 (taken before and after PPM, so that light
                                    that drifts meanwhile cannot fool it), the share (percent)
                                    that is black in PPM, and their number
  fill_centre PPM                   mean column of the histogram's light filled area (box crop)
"""
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + width * height * 3]


def luma(r, g, b):
    return (77 * r + 150 * g + 29 * b + 128) >> 8


def main():
    verb, args = sys.argv[1], sys.argv[2:]
    if verb == "count_colour":
        _, _, px = read_ppm(args[0])
        want = bytes.fromhex(args[1])
        print(sum(1 for i in range(0, len(px), 3) if px[i:i + 3] == want))
    elif verb == "vivid_blue":
        _, _, px = read_ppm(args[0])
        print(sum(1 for i in range(0, len(px), 3) if px[i + 2] > 220 and px[i] < 50 and px[i + 1] < 50))
    elif verb == "zebra_black":
        _, _, ref = read_ppm(args[0])
        _, _, after = read_ppm(args[1])
        _, _, px = read_ppm(args[2])
        low, high = int(args[3]), int(args[4])
        chosen = black = 0
        for i in range(0, len(ref), 3):
            if low <= luma(ref[i], ref[i + 1], ref[i + 2]) <= high and \
                    low <= luma(after[i], after[i + 1], after[i + 2]) <= high:
                chosen += 1
                black += px[i] < 20 and px[i + 1] < 20 and px[i + 2] < 20
        print(f"{100.0 * black / max(chosen, 1):.1f} {chosen}")
    elif verb == "fill_centre":
        width, height, px = read_ppm(args[0])
        total = weighted = 0
        for y in range(height):
            for x in range(width):
                i = 3 * (y * width + x)
                if min(px[i], px[i + 1], px[i + 2]) > 120:
                    total += 1
                    weighted += x
        print(f"{weighted / max(total, 1):.1f} {total}")


main()
