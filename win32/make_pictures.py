#!/usr/bin/env python3
"""Draws the window's pictures as Windows resources need them: the toolbar strips (bitmaps 133 and
147: ten 32 x 32 pictures side by side, 24 bits per pixel; colour, and the same in grey) and the
window icon (icon 128, 32 x 32).
    make_pictures.py OUTPUT_FOLDER"""
import os
import struct
import sys

SIZE = 32
COLOUR_KEY = (0, 128, 128)  # transparent in the colour strip
GREY_KEY = (64, 64, 64)  # transparent in the grey strip


def blank():
    return [[None] * SIZE for _ in range(SIZE)]


def rect(p, x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(SIZE, y1)):
        for x in range(max(0, x0), min(SIZE, x1)):
            p[y][x] = c


def line(p, x0, y0, x1, y1, c, width=2):
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(steps + 1):
        x = round(x0 + (x1 - x0) * i / steps)
        y = round(y0 + (y1 - y0) * i / steps)
        rect(p, x - width // 2, y - width // 2, x - width // 2 + width, y - width // 2 + width, c)


def triangle(p, a, b, c, colour):
    def side(p1, p2, x, y):
        return (x - p2[0]) * (p1[1] - p2[1]) - (p1[0] - p2[0]) * (y - p2[1])
    for y in range(SIZE):
        for x in range(SIZE):
            d1, d2, d3 = side(a, b, x, y), side(b, c, x, y), side(c, a, x, y)
            if not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0)):
                p[y][x] = colour


def circle(p, cx, cy, r, c, fill=True):
    for y in range(SIZE):
        for x in range(SIZE):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if (fill and d <= r) or (not fill and r - 1.2 <= d <= r):
                p[y][x] = c


BLUE, YELLOW, GREEN, WHITE, BLACK = (30, 90, 200), (240, 200, 40), (60, 160, 70), (250, 250, 250), (20, 20, 20)
RED, GREY = (200, 50, 40), (150, 150, 150)


def connect():  # a blue arrow up-left and a yellow arrow down-right
    p = blank()
    line(p, 15, 15, 4, 4, BLUE, 4)
    triangle(p, (2, 2), (13, 3), (3, 13), BLUE)
    line(p, 17, 17, 27, 27, YELLOW, 4)
    triangle(p, (29, 29), (18, 28), (28, 18), YELLOW)
    return p


def folder():  # a yellow folder in front of a green one
    p = blank()
    rect(p, 8, 4, 18, 8, GREEN)
    rect(p, 8, 7, 30, 22, GREEN)
    rect(p, 2, 10, 12, 14, YELLOW)
    rect(p, 2, 13, 24, 29, YELLOW)
    rect(p, 2, 28, 24, 29, (180, 140, 20))
    return p


def download():  # a blue panel with clock hands
    p = blank()
    rect(p, 3, 3, 29, 29, BLUE)
    circle(p, 16, 16, 10, WHITE)
    line(p, 16, 16, 16, 8, BLACK, 2)
    line(p, 16, 16, 22, 19, BLACK, 2)
    return p


def stop():  # a page with a clock
    p = blank()
    rect(p, 5, 2, 23, 30, WHITE)
    rect(p, 5, 2, 23, 3, GREY)
    rect(p, 5, 29, 23, 30, GREY)
    rect(p, 5, 2, 6, 30, GREY)
    rect(p, 22, 2, 23, 30, GREY)
    circle(p, 21, 21, 9, RED)
    circle(p, 21, 21, 7, WHITE)
    line(p, 21, 21, 21, 16, BLACK, 2)
    line(p, 21, 21, 25, 22, BLACK, 2)
    return p


def play():  # two triangles pointing at each other
    p = blank()
    triangle(p, (4, 4), (28, 4), (16, 15), GREEN)
    triangle(p, (4, 28), (28, 28), (16, 17), GREEN)
    return p


def settings():  # an opening bracket with an arrow leaving it to the right
    p = blank()
    rect(p, 4, 4, 8, 28, BLUE)
    rect(p, 4, 4, 12, 8, BLUE)
    rect(p, 4, 24, 12, 28, BLUE)
    line(p, 11, 16, 24, 16, YELLOW, 4)
    triangle(p, (30, 16), (22, 8), (22, 24), YELLOW)
    return p


def empty():
    return blank()


PICTURES = [connect(), folder(), download(), stop(), play(), settings(), empty(), empty(), empty(), empty()]


def grey(c):
    g = (c[0] * 30 + c[1] * 59 + c[2] * 11) // 100
    return (g, g, g)


def bmp(width, height, pixel):
    row = (width * 3 + 3) & ~3
    data = bytearray()
    for y in reversed(range(height)):
        line_bytes = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line_bytes += bytes((b, g, r))
        data += line_bytes + bytes(row - len(line_bytes))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(data), 0, 0, 54) + header + data


def strip(colour):
    def pixel(x, y):
        c = PICTURES[x // SIZE][y][x % SIZE]
        if c is None:
            return COLOUR_KEY if colour else GREY_KEY
        return c if colour else grey(c)
    return bmp(SIZE * 10, SIZE, pixel)


def icon():
    picture = download()
    row = SIZE * 4
    pixels = bytearray()
    for y in reversed(range(SIZE)):
        for x in range(SIZE):
            c = picture[y][x]
            pixels += bytes((0, 0, 0, 0)) if c is None else bytes((c[2], c[1], c[0], 255))
    mask = bytes(((SIZE + 31) // 32) * 4 * SIZE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + pixels + mask
    assert len(pixels) == row * SIZE
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 22) + image


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in (("toolbar.bmp", strip(True)), ("toolbar_grey.bmp", strip(False)), ("pellrun.ico", icon())):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
