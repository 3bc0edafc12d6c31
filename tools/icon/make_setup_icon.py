#!/usr/bin/env python3
"""Draws the installer's icon, an installation disc, and writes it as a Windows .ico file.

    make_setup_icon.py OUT.ico

Sizes 16, 32 and 48 pixels, 32-bit with alpha. The drawing is computed, so the same script
always gives the same bytes.
"""
import math
import struct
import sys

SIZES = (16, 32, 48)
SAMPLES = 4  # per pixel and axis, for smooth edges


def colour_at(x, y):
    """The colour (r, g, b, a) of a point of the unit square, the disc centred in it."""
    dx, dy = x - 0.5, y - 0.5
    r = math.hypot(dx, dy)
    if r > 0.47 or r < 0.07:
        return (0, 0, 0, 0)
    if r < 0.16:  # the clear ring around the hole
        return (214, 222, 232, 255)
    # The recorded surface: blue, lighter where the light falls, with a bright sector.
    angle = math.atan2(dy, dx)
    light = 0.5 + 0.5 * math.cos(2 * (angle + 0.6))
    edge = 1.0 if r < 0.44 else 0.55  # a darker rim
    base = (32 + 90 * light, 88 + 100 * light, 176 + 70 * light)
    return tuple(int(min(255, c * edge)) for c in base) + (255,)


def render(size):
    pixels = []
    for row in range(size):
        line = []
        for col in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (col + (sx + 0.5) / SAMPLES) / size
                    y = (row + (sy + 0.5) / SAMPLES) / size
                    r, g, b, a = colour_at(x, y)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha == 0:
                line.append((0, 0, 0, 0))
            else:
                line.append(tuple(int(round(c / acc[3])) for c in acc[:3]) + (int(round(alpha)),))
        pixels.append(line)
    return pixels


def icon_image(size):
    pixels = render(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for line in reversed(pixels):  # bottom-up
        for r, g, b, a in line:
            colour += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for line in reversed(pixels):
        bits = bytearray(mask_stride)
        for col, (_, _, _, a) in enumerate(line):
            if a == 0:
                bits[col // 8] |= 0x80 >> (col % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    images = [icon_image(size) for size in SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
