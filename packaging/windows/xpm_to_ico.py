#!/usr/bin/env python3
"""Writes cardbench.ico from cardbench.xpm: one 32 x 32 image in 16 colours,
the program's icon as a Windows resource. The .ico is committed; run this
again after changing the XPM:  python3 xpm_to_ico.py ../cardbench.xpm cardbench.ico
"""
import re
import struct
import sys


def read_xpm(path):
    rows = re.findall(r'"([^"]*)"', open(path, encoding="ascii").read())
    width, height, count, chars = map(int, rows[0].split())
    colours = {}
    for line in rows[1:1 + count]:
        key, spec = line[:chars], line[chars:].split()
        value = spec[spec.index("c") + 1]
        colours[key] = None if value == "None" else int(value[1:], 16)
    pixels = [[colours[row[x:x + chars]] for x in range(0, width * chars, chars)]
              for row in rows[1 + count:1 + count + height]]
    return width, height, pixels


def ico(width, height, pixels):
    palette = sorted({p for row in pixels for p in row if p is not None})
    palette = [0x000000] + palette  # index 0 under the transparent pixels
    if len(palette) > 16:
        sys.exit("more than 15 colours do not fit a 16-colour icon")
    palette += [0] * (16 - len(palette))
    xor_rows, and_rows = [], []
    for row in reversed(pixels):  # bottom-up
        nibbles = [0 if p is None else palette.index(p, 1) for p in row]
        xor = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, width, 2))
        xor_rows.append(xor + bytes(-len(xor) % 4))
        mask = 0
        for p in row:
            mask = (mask << 1) | (p is None)
        mask_bytes = mask.to_bytes(width // 8, "big")
        and_rows.append(mask_bytes + bytes(-len(mask_bytes) % 4))
    image = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 4, 0, 0, 0, 0, 16, 0)
    image += b"".join(struct.pack("<I", c) for c in palette)  # 0x00RRGGBB = B, G, R, 0
    image += b"".join(xor_rows) + b"".join(and_rows)
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width, height, 16, 0, 1, 4, len(image), 6 + 16)
    return header + entry + image


if __name__ == "__main__":
    source, target = sys.argv[1:3]
    with open(target, "wb") as out:
        out.write(ico(*read_xpm(source)))
