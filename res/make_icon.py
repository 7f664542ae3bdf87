#!/usr/bin/env python3
"""Draws icon 128, the application icon: a cartridge with a green down arrow on
its label, 64 x 64 pixels, 32-bit RGBA, written as a PNG with zlib and struct
only. The picture is drawn on a 64 x 64 grid; the same shapes give the
desktop's icon sizes and, written out as SVG, its scalable icon, and at 16, 32,
48 and 256 pixels the .ico of the Windows program.

Usage: python3 res/make_icon.py [output.png]   (default: icon128.png next to this script)
       python3 res/make_icon.py --hicolor DIR  (DIR/NxN/apps/cartloader.png for the
                                                 desktop's sizes, DIR/scalable/apps/cartloader.svg)
       python3 res/make_icon.py --ico output.ico
       python3 res/make_icon.py --check icon128.png   (exit status 1 when it differs)
"""

import os
import struct
import sys
import zlib

SIZE = 64  # the grid the shapes are drawn on, and icon 128's size
SUB = 4  # samples per pixel along each axis, for smooth edges
HICOLOR_SIZES = (16, 32, 48, 64, 128, 256)
ICO_SIZES = (16, 32, 48, 256)

BODY = (52, 66, 97)
BODY_EDGE = (30, 38, 58)
GRIP = (72, 88, 124)
LABEL = (236, 240, 246)
ARROW = (38, 160, 76)
GOLD = (214, 168, 46)


def in_round_rect(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


# The shapes, on the 64 x 64 grid.
BODY_RECT = (9, 3, 55, 61, 4)  # left, top, right, bottom, corner radius
CUT = 51  # the shell's top right corner is cut off where x + (12 - y) > CUT
EDGE = 1.2  # width of the shell's dark edge
SHAFT = (28.5, 12, 35.5, 25)  # the arrow's shaft: left, top, right, bottom
HEAD = ((20, 23.5), (44, 23.5), (32, 36))  # the arrow's head
LABEL_RECT = (15, 8, 49, 39, 3)
CONTACTS = (14, 47, 3.5, 58, 5.5, 7)  # first left, top, width, bottom, step, count
GRIP_RECT = (15, 41.5, 49, 43)


def in_body(x, y):
    # The cartridge's shell, its top right corner cut off.
    if x + (12 - y) > CUT:
        return False
    return in_round_rect(x, y, *BODY_RECT)


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    has_neg = d1 < 0 or d2 < 0 or d3 < 0
    has_pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (has_neg and has_pos)


def colour_at(x, y):
    """The colour of the point (x, y), or None where the icon is transparent."""
    if not in_body(x, y):
        return None
    if not in_body(x - EDGE, y) or not in_body(x + EDGE, y) or not in_body(x, y - EDGE) \
            or not in_body(x, y + EDGE):
        return BODY_EDGE
    # The arrow on the label: a shaft and a head pointing down.
    if SHAFT[0] <= x <= SHAFT[2] and SHAFT[1] <= y <= SHAFT[3]:
        return ARROW
    if in_triangle(x, y, *HEAD):
        return ARROW
    if in_round_rect(x, y, *LABEL_RECT):
        return LABEL
    # Gold contacts along the bottom edge.
    first, top, width, bottom, step, count = CONTACTS
    if top <= y <= bottom:
        for i in range(count):
            left = first + i * step
            if left <= x <= left + width:
                return GOLD
    # Two grip ridges between label and contacts.
    if GRIP_RECT[1] <= y <= GRIP_RECT[3] and GRIP_RECT[0] <= x <= GRIP_RECT[2]:
        return GRIP
    return BODY


def render(size=SIZE):
    """Rows of RGBA pixels, top row first, each after a 0 byte (PNG's filter type)."""
    sub = max(2, SUB * SIZE // size)  # about as many samples per pixel at every size
    scale = SIZE / size
    rows = []
    for py in range(size):
        row = bytearray([0])  # filter type 0 for every row
        for px in range(size):
            r = g = b = hits = 0
            for sy in range(sub):
                for sx in range(sub):
                    c = colour_at((px + (sx + 0.5) / sub) * scale, (py + (sy + 0.5) / sub) * scale)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        hits += 1
            if hits:
                row += bytes((r // hits, g // hits, b // hits, hits * 255 // (sub * sub)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(pixels, size=SIZE):
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8 bits, RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) \
        + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")


def write_png(path, pixels, size=SIZE):
    with open(path, "wb") as out:
        out.write(png_bytes(pixels, size))


def bmp_icon_image(pixels, size):
    """An icon image as a 32-bit DIB: BGRA rows bottom up, then the AND mask."""
    stride = 1 + size * 4
    rows = [pixels[y * stride + 1:(y + 1) * stride] for y in range(size)]
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(size):
            r, g, b, a = row[x * 4:x * 4 + 4]
            colour += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def ico_bytes():
    """An .ico with every size of ICO_SIZES; 256 as PNG, the small ones as DIBs."""
    images = []
    for size in ICO_SIZES:
        pixels = render(size)
        images.append((size, png_bytes(pixels, size) if size >= 256 else bmp_icon_image(pixels, size)))
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in images:
        side = size % 256  # 0 means 256
        data += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return data + b"".join(image for _, image in images)


def hex_colour(c):
    return "#%02x%02x%02x" % c


def shell_path():
    """The outline of in_body: the rounded rectangle, its top right corner cut
    along x - y = CUT - 12 (the cut meets the straight top and right sides)."""
    left, top, right, bottom, r = BODY_RECT
    offset = CUT - 12
    return ("M %g %g L %g %g L %g %g L %g %g A %g %g 0 0 1 %g %g L %g %g "
            "A %g %g 0 0 1 %g %g L %g %g A %g %g 0 0 1 %g %g Z" % (
                left + r, top, top + offset, top, right, right - offset, right, bottom - r,
                r, r, right - r, bottom, left + r, bottom, r, r, left, bottom - r,
                left, top + r, r, r, left + r, top))


def rect_svg(left, top, right, bottom, fill, radius=0):
    return ('<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>'
            % (left, top, right - left, bottom - top, radius, hex_colour(fill)))


def svg():
    """The same shapes as colour_at, in its order of precedence (what it tests
    first is drawn last), inside the shell."""
    first, ctop, width, cbottom, step, count = CONTACTS
    return "\n".join([
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
        % (SIZE, SIZE, SIZE, SIZE),
        '<defs><clipPath id="shell"><path d="%s"/></clipPath></defs>' % shell_path(),
        '<g clip-path="url(#shell)">',
        '<path d="%s" fill="%s"/>' % (shell_path(), hex_colour(BODY)),
        rect_svg(*GRIP_RECT, GRIP),
        "".join(rect_svg(first + i * step, ctop, first + i * step + width, cbottom, GOLD)
                for i in range(count)),
        rect_svg(*LABEL_RECT[:4], LABEL, LABEL_RECT[4]),
        '<polygon points="%s" fill="%s"/>' % (" ".join("%g,%g" % p for p in HEAD), hex_colour(ARROW)),
        rect_svg(*SHAFT, ARROW),
        # The dark edge: a stroke of twice its width along the outline, of
        # which the clip keeps the inner half.
        '<path d="%s" fill="none" stroke="%s" stroke-width="%g"/>'
        % (shell_path(), hex_colour(BODY_EDGE), 2 * EDGE),
        '</g>',
        '</svg>',
        ''])


def write_hicolor(folder):
    for size in HICOLOR_SIZES:
        apps = os.path.join(folder, "%dx%d" % (size, size), "apps")
        os.makedirs(apps, exist_ok=True)
        write_png(os.path.join(apps, "cartloader.png"), render(size), size)
    scalable = os.path.join(folder, "scalable", "apps")
    os.makedirs(scalable, exist_ok=True)
    with open(os.path.join(scalable, "cartloader.svg"), "w") as out:
        out.write(svg())


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--hicolor":
        write_hicolor(args[1])
    elif len(args) == 2 and args[0] == "--ico":
        with open(args[1], "wb") as out:
            out.write(ico_bytes())
    elif len(args) == 2 and args[0] == "--check":
        with open(args[1], "rb") as committed:
            if committed.read() != png_bytes(render()):
                sys.exit(args[1] + " is not what this script draws; run it to update the file")
    else:
        path = args[0] if args else os.path.join(here, "icon128.png")
        write_png(path, render())


if __name__ == "__main__":
    main()
