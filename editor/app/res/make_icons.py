#!/usr/bin/env python3
"""Draws the editor's bitmaps (toolbar, menu and marker images, program icon)
as small RGBA PNGs. Run once; the PNGs are committed beside this script."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


class Img:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c if len(c) == 4 else c + (255,)

    def rect(self, x0, y0, x1, y1, c):  # inclusive, filled
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def poly(self, pts, c):  # even-odd fill at pixel centres
        for y in range(self.h):
            yc = y + 0.5
            xs = []
            for i in range(len(pts)):
                (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % len(pts)]
                if (ya <= yc < yb) or (yb <= yc < ya):
                    xs.append(xa + (yc - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                for x in range(self.w):
                    if xs[i] <= x + 0.5 < xs[i + 1]:
                        self.set(x, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def grey(self):
        g = Img(self.w, self.h)
        for y in range(self.h):
            for x in range(self.w):
                r, gg, b, a = self.px[y][x]
                v = (r * 30 + gg * 59 + b * 11) // 100
                v = 160 + (v * 80) // 255
                g.px[y][x] = (v, v, v, a)
        return g

    def save(self, name):
        raw = b"".join(b"\0" + b"".join(struct.pack("4B", *p) for p in row) for row in self.px)

        def chunk(tag, data):
            c = struct.pack(">I", len(data)) + tag + data
            return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(png)


BLACK = (40, 40, 40)
WHITE = (255, 255, 255)
PAPER = (250, 250, 245)
EDGE = (110, 110, 110)
BLUE = (40, 80, 170)
LBLUE = (120, 160, 225)
YEL = (235, 190, 60)
DYEL = (180, 130, 30)
GREEN = (40, 150, 60)
RED = (200, 40, 40)


def page():
    i = Img(16, 16)
    i.poly([(2.5, 1), (10, 1), (13.5, 4.5), (13.5, 15), (2.5, 15)], PAPER)
    i.line(2, 0, 10, 0, EDGE)
    i.line(2, 0, 2, 15, EDGE)
    i.line(2, 15, 13, 15, EDGE)
    i.line(13, 4, 13, 15, EDGE)
    i.line(10, 0, 13, 3, EDGE)
    i.line(10, 0, 10, 3, EDGE)
    i.line(10, 3, 13, 3, EDGE)
    return i


def new_file():
    i = page()
    for y in (6, 8, 10, 12):
        i.line(4, y, 11, y, (170, 170, 190))
    i.disc(12.5, 3.5, 2.6, YEL)
    return i


def open_file():
    i = Img(16, 16)
    i.poly([(0.5, 3), (5, 3), (6.5, 4.5), (13.5, 4.5), (13.5, 14), (0.5, 14)], DYEL)
    i.poly([(2.5, 7), (15.5, 7), (13.5, 14), (0.5, 14)], YEL)
    i.line(0, 14, 13, 14, (120, 90, 20))
    return i


def floppy():
    i = Img(16, 16)
    i.rect(1, 1, 14, 14, BLUE)
    i.rect(4, 1, 11, 6, WHITE)
    i.rect(9, 2, 10, 5, BLUE)
    i.rect(3, 9, 12, 14, LBLUE)
    i.frame(1, 1, 14, 14, (20, 40, 100))
    return i


def save_as():
    i = floppy()
    i.line(8, 15, 15, 8, (90, 60, 20))
    i.line(9, 15, 15, 9, YEL)
    i.line(7, 15, 14, 8, YEL)
    i.set(7, 15, BLACK)
    return i


def parse():
    i = page()
    for y in (5, 7, 9):
        i.line(4, y, 11, y, (170, 170, 190))
    pts = [(3, 11), (6, 14), (14, 5)]
    for dx in (0, 1):
        i.line(pts[0][0] + dx, pts[0][1], pts[1][0] + dx, pts[1][1], GREEN)
        i.line(pts[1][0] + dx, pts[1][1], pts[2][0] + dx, pts[2][1], GREEN)
    return i


def run():
    i = Img(16, 16)
    i.poly([(3, 1.5), (14, 8), (3, 14.5)], GREEN)
    i.line(3, 1, 3, 14, (20, 100, 35))
    i.line(3, 1, 14, 8, (20, 100, 35))
    i.line(3, 14, 14, 8, (20, 100, 35))
    return i


def input_source():
    i = Img(16, 16)
    # a serial plug with a cable
    i.poly([(1.5, 4), (10.5, 4), (9.5, 11), (2.5, 11)], (150, 150, 160))
    i.line(1, 4, 10, 4, EDGE)
    i.line(1, 4, 2, 11, EDGE)
    i.line(10, 4, 9, 11, EDGE)
    i.line(2, 11, 9, 11, EDGE)
    for x in (3, 5, 7, 9):
        i.set(x, 6, BLACK)
    for x in (4, 6, 8):
        i.set(x, 9, BLACK)
    i.line(10, 7, 13, 7, BLUE)
    i.line(13, 7, 13, 13, BLUE)
    i.line(13, 13, 15, 13, BLUE)
    return i


def marker():
    i = Img(16, 16)
    i.poly([(1, 4.5), (8, 4.5), (8, 1), (15, 8), (8, 15), (8, 11.5), (1, 11.5)], RED)
    i.line(1, 4, 8, 4, (120, 0, 0))
    i.line(8, 1, 8, 4, (120, 0, 0))
    i.line(8, 1, 15, 8, (120, 0, 0))
    return i


def program_icon():
    i = Img(32, 32)
    i.rect(4, 2, 25, 29, PAPER)
    i.frame(4, 2, 25, 29, EDGE)
    for y in range(7, 26, 3):
        i.line(7, y, 22, y, (160, 170, 200))
    # the quill
    i.poly([(29, 2), (31, 4), (15, 22), (12, 24), (13, 21)], (60, 110, 190))
    i.line(12, 24, 29, 3, (20, 40, 100))
    i.line(11, 25, 13, 23, BLACK)
    return i


def main():
    images = {
        139: new_file(), 136: open_file(), 144: floppy(), 145: save_as(), 143: parse(),
        142: run(), 140: input_source(), 137: marker(), 107: program_icon(),
    }
    for rid, img in images.items():
        img.save("%d.png" % rid)
    # Disabled toolbar and menu images.
    for rid, src in ((149, 144), (150, 145), (147, 143), (148, 142)):
        images[src].grey().save("%d.png" % rid)


if __name__ == "__main__":
    main()
