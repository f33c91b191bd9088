#!/usr/bin/env python3
"""Writes the small Flash movies the tests use (run from anywhere; writes beside itself).

second.swf        200 x 100 px, background #2040C0, a green rectangle over the right half,
                  12 frames at 12 frames per second (one second), uncompressed ("FWS").
second-zlib.swf   the same movie compressed with zlib ("CWS").
second-lzma.swf   the same movie compressed with LZMA ("ZWS").
stops.swf         160 x 120 px, background #C03020, 20 frames at 20 frames per second; its
                  timeline stops itself at frame 5 (a stop action).
large.swf         550 x 400 px, background #10A040, 2 frames (the frame size of the classic
                  default stage), uncompressed.
as3.swf           100 x 100 px, background #808000, 10 frames at 20 frames per second, marked as an
                  ActionScript 3 movie (it has no code).
still.swf         100 x 100 px, background #FFFFFF, one frame.
loader.swf        200 x 100 px, background #2040C0; its first frame loads overlay.swf (from its own
                  folder) into level 1.
overlay.swf       200 x 100 px, a green rectangle over the whole stage.
blinker.swf       100 x 100 px, 10 frames at 10 frames per second; a movie clip over the whole stage
                  shows red, green and blue in turn, one frame each, whatever the main timeline does.
huge-zlib.swf     second.swf with 129 MiB of binary data (zeros) before its first frame, compressed
                  with zlib: small on disk, larger than a movie may be once inflated.
huge-lzma.swf     the same compressed with LZMA.
"""
import lzma
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        for i in range(n - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def put_signed(self, value, n):
        self.put(value & ((1 << n) - 1), n)

    def data(self):
        out = bytearray()
        bits = self.bits + [0] * (-len(self.bits) % 8)
        for i in range(0, len(bits), 8):
            byte = 0
            for b in bits[i:i + 8]:
                byte = (byte << 1) | b
            out.append(byte)
        return bytes(out)


def nbits_signed(*values):
    n = 1
    for v in values:
        while not (-(1 << (n - 1)) <= v < (1 << (n - 1))):
            n += 1
    return n


def rect(xmin, xmax, ymin, ymax):
    n = nbits_signed(xmin, xmax, ymin, ymax)
    b = Bits()
    b.put(n, 5)
    for v in (xmin, xmax, ymin, ymax):
        b.put_signed(v, n)
    return b.data()


def tag(code, body=b""):
    if len(body) < 0x3F:
        return struct.pack("<H", (code << 6) | len(body)) + body
    return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body


def rgb(colour):
    return bytes(((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF))


def define_rect_shape(shape_id, x0, y0, x1, y1, colour):
    """DefineShape: one solid filled rectangle, coordinates in twips."""
    body = struct.pack("<H", shape_id) + rect(x0, x1, y0, y1)
    body += bytes([1, 0x00]) + rgb(colour)  # one solid fill style
    body += bytes([0])  # no line styles
    b = Bits()
    b.put(1, 4)  # fill bits
    b.put(0, 4)  # line bits
    # Style change: move to (x0, y0), fill style 1 on the right.
    b.put(0, 1)
    b.put(0b00101, 5)  # StateFillStyle1 | StateMoveTo
    n = nbits_signed(x0, y0)
    b.put(n, 5)
    b.put_signed(x0, n)
    b.put_signed(y0, n)
    b.put(1, 1)  # fill style 1
    # Four straight edges, clockwise on screen.
    for dx, dy in ((x1 - x0, 0), (0, y1 - y0), (x0 - x1, 0), (0, y0 - y1)):
        b.put(1, 1)  # edge
        b.put(1, 1)  # straight
        n = max(nbits_signed(dx, dy), 2)
        b.put(n - 2, 4)
        if dy == 0:
            b.put(0, 1)  # not general
            b.put(0, 1)  # horizontal
            b.put_signed(dx, n)
        else:
            b.put(0, 1)
            b.put(1, 1)  # vertical
            b.put_signed(dy, n)
    b.put(0, 6)  # end of shape
    body += b.data()
    return tag(2, body)


def place(depth, char_id):
    return tag(26, bytes([0x02]) + struct.pack("<HH", depth, char_id))


def get_url(url, target):
    """DoAction: getURL(url, target); a "_levelN" target loads a movie into that level."""
    data = url.encode() + b"\0" + target.encode() + b"\0"
    return tag(12, bytes([0x83]) + struct.pack("<H", len(data)) + data + b"\0")


def blinker():
    """A movie clip of three frames (red, green, blue) over a 100 x 100 stage, in a 10-frame movie."""
    body = rect(0, 2000, 0, 2000) + struct.pack("<HH", 10 << 8, 10)
    tags = tag(69, struct.pack("<I", 0)) + tag(9, rgb(0xFFFFFF))
    tags += define_rect_shape(1, 0, 0, 2000, 2000, 0xC03020)
    tags += define_rect_shape(2, 0, 0, 2000, 2000, 0x20C040)
    tags += define_rect_shape(3, 0, 0, 2000, 2000, 0x2040C0)
    clip = place(1, 1) + tag(1)
    for shape in (2, 3):  # replace the shape at depth 1
        clip += tag(26, bytes([0x03]) + struct.pack("<HH", 1, shape)) + tag(1)
    tags += tag(39, struct.pack("<HH", 4, 3) + clip + tag(0))
    tags += place(1, 4)
    tags += tag(1) * 10 + tag(0)
    return 8, body + tags


def movie(version, width, height, fps, frames, background, shapes=(), stop_at=None, as3=False,
          first_frame=b""):
    tags = tag(69, struct.pack("<I", 0x08 if as3 else 0)) if version >= 8 else b""
    tags += tag(9, rgb(background))
    for i, (x0, y0, x1, y1, colour) in enumerate(shapes, start=1):
        tags += define_rect_shape(i, x0 * 20, y0 * 20, x1 * 20, y1 * 20, colour)
        tags += place(i, i)
    tags += first_frame
    for frame in range(1, frames + 1):
        if frame == stop_at:
            tags += tag(12, bytes([0x07, 0x00]))  # stop; end of actions
        tags += tag(1)
    tags += tag(0)
    body = rect(0, width * 20, 0, height * 20) + struct.pack("<HH", fps << 8, frames) + tags
    return version, body


def fws(version, body):
    return b"FWS" + bytes([version]) + struct.pack("<I", 8 + len(body)) + body


def cws(version, body):
    return b"CWS" + bytes([version]) + struct.pack("<I", 8 + len(body)) + zlib.compress(body, 9)


def zws(version, body):
    filters = [{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16, "lc": 3, "lp": 0, "pb": 2}]
    packed = lzma.compress(body, format=lzma.FORMAT_RAW, filters=filters)
    props = bytes([(2 * 5 + 0) * 9 + 3]) + struct.pack("<I", 1 << 16)
    return (b"ZWS" + bytes([max(version, 13)]) + struct.pack("<I", 8 + len(body)) +
            struct.pack("<I", len(packed)) + props + packed)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    second = movie(8, 200, 100, 12, 12, 0x2040C0, shapes=[(100, 0, 200, 100, 0x20C040)])
    write("second.swf", fws(*second))
    write("second-zlib.swf", cws(*second))
    write("second-lzma.swf", zws(*second))
    write("stops.swf", fws(*movie(8, 160, 120, 20, 20, 0xC03020, stop_at=5)))
    write("large.swf", fws(*movie(6, 550, 400, 12, 2, 0x10A040)))
    write("as3.swf", fws(*movie(10, 100, 100, 20, 10, 0x808000, as3=True)))
    write("still.swf", fws(*movie(8, 100, 100, 12, 1, 0xFFFFFF)))
    write("loader.swf", fws(*movie(8, 200, 100, 12, 1, 0x2040C0,
                                   first_frame=get_url("overlay.swf", "_level1"))))
    write("blinker.swf", fws(*blinker()))
    binary_data = tag(87, struct.pack("<HI", 1, 0) + bytes(129 << 20))  # DefineBinaryData
    huge = movie(8, 200, 100, 12, 12, 0x2040C0, shapes=[(100, 0, 200, 100, 0x20C040)], first_frame=binary_data)
    write("huge-zlib.swf", cws(*huge))
    write("huge-lzma.swf", zws(*huge))
    write("overlay.swf", fws(*movie(8, 200, 100, 12, 1, 0x000000, shapes=[(0, 0, 200, 100, 0x20C040)])))


if __name__ == "__main__":
    main()
