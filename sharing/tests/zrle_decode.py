#!/usr/bin/env python3
"""Decodes the framebuffer updates a sharer sent, independently of the library.

Written from the published RFB protocol description (RFC 6143, sections 7.4,
7.6.1 and 7.7.6), not from the library's code. Reads a file of server messages
and writes the resulting framebuffer (pixels in the given pixel format, rows
packed) to the output file; prints how many tiles used each subencoding.

usage: zrle_decode.py PIXEL_FORMAT_HEX WIDTH HEIGHT MESSAGES_FILE OUTPUT_FILE
"""

import struct
import sys
import zlib


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("data ends early")
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def u8(self):
        return self.take(1)[0]

    def unpack(self, fmt):
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))

    def done(self):
        return self.pos >= len(self.data)


def cpixel_layout(pf):
    """Bytes of a CPIXEL and where they go in the pixel's wire bytes."""
    bpp, depth, big_endian, true_colour, rmax, gmax, bmax, rsh, gsh, bsh = pf
    size = bpp // 8
    if true_colour and bpp == 32 and depth <= 24:
        used = (rmax << rsh) | (gmax << gsh) | (bmax << bsh)
        if used < (1 << 24):      # fits in the least significant three bytes
            return 3, (0 if not big_endian else 1)
        if used & 0xff == 0:      # fits in the most significant three bytes
            return 3, (1 if not big_endian else 0)
    return size, 0


def decode_zrle(rect, payload, inflater, pf, fb, width, modes):
    x0, y0, w, h = rect
    size = pf[0] // 8
    csize, offset = cpixel_layout(pf)
    data = Reader(inflater.decompress(payload))

    def cpixel():
        return bytes(offset) + data.take(csize) + bytes(size - csize - offset)

    def run_length():
        length = 1
        while True:
            b = data.u8()
            length += b
            if b != 255:
                return length

    for ty in range(y0, y0 + h, 64):
        th = min(64, y0 + h - ty)
        for tx in range(x0, x0 + w, 64):
            tw = min(64, x0 + w - tx)
            n = tw * th
            sub = data.u8()
            pixels = []
            if sub == 0:
                modes["raw"] += 1
                pixels = [cpixel() for _ in range(n)]
            elif sub == 1:
                modes["solid"] += 1
                pixels = [cpixel()] * n
            elif 2 <= sub <= 16:
                modes["packed"] += 1
                palette = [cpixel() for _ in range(sub)]
                bits = 1 if sub == 2 else 2 if sub <= 4 else 4
                for _ in range(th):
                    row_bytes = data.take((tw * bits + 7) // 8)
                    for i in range(tw):
                        bit = i * bits
                        index = (row_bytes[bit // 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1)
                        pixels.append(palette[index])
            elif sub == 128:
                modes["plain_rle"] += 1
                while len(pixels) < n:
                    p = cpixel()
                    pixels.extend([p] * run_length())
            elif sub >= 130:
                modes["palette_rle"] += 1
                palette = [cpixel() for _ in range(sub - 128)]
                while len(pixels) < n:
                    b = data.u8()
                    if b < 128:
                        pixels.append(palette[b])
                    else:
                        pixels.extend([palette[b - 128]] * run_length())
            else:
                raise ValueError("subencoding %d is not defined" % sub)
            if len(pixels) != n:
                raise ValueError("a run passes the end of its tile")
            for row in range(th):
                start = ((ty + row) * width + tx) * size
                fb[start:start + tw * size] = b"".join(pixels[row * tw:(row + 1) * tw])
    if not data.done():
        raise ValueError("bytes left over after the last tile")


def read_colour_map(stream):
    """The rest of a SetColourMapEntries: (first, [(r, g, b), ...])."""
    _, first, count = stream.unpack(">BHH")
    return first, [stream.unpack(">HHH") for _ in range(count)]


def read_update(stream, inflater, pf, fb, width, modes):
    """The rest of a FramebufferUpdate, drawn into fb; its rectangles."""
    size = pf[0] // 8
    _, count = stream.unpack(">BH")
    rects = []
    for _ in range(count):
        x, y, w, h, encoding = stream.unpack(">HHHHi")
        if encoding == 16:
            (length,) = stream.unpack(">I")
            decode_zrle((x, y, w, h), stream.take(length), inflater, pf, fb, width, modes)
        elif encoding == 1:
            sx, sy = stream.unpack(">HH")
            rows = [fb[((sy + r) * width + sx) * size:((sy + r) * width + sx + w) * size] for r in range(h)]
            for r in range(h):
                start = ((y + r) * width + x) * size
                fb[start:start + w * size] = rows[r]
        elif encoding == -239:
            stream.take(w * h * size + h * ((w + 7) // 8))
            continue
        elif encoding == -223:
            continue
        else:
            raise ValueError("unexpected encoding %d" % encoding)
        rects.append((x, y, w, h))
    return rects


def main():
    pf_bytes = bytes.fromhex(sys.argv[1])
    width, height = int(sys.argv[2]), int(sys.argv[3])
    with open(sys.argv[4], "rb") as f:
        stream = Reader(f.read())
    pf = struct.unpack(">BBBBHHHBBB3x", pf_bytes)
    size = pf[0] // 8
    fb = bytearray(width * height * size)
    inflater = zlib.decompressobj()  # one zlib stream for the whole connection
    modes = {"raw": 0, "solid": 0, "packed": 0, "plain_rle": 0, "palette_rle": 0}

    while not stream.done():
        msg_type = stream.u8()
        if msg_type == 1:       # SetColourMapEntries: not part of the picture
            read_colour_map(stream)
            continue
        if msg_type != 0:
            raise ValueError("unexpected message type %d" % msg_type)
        read_update(stream, inflater, pf, fb, width, modes)

    with open(sys.argv[5], "wb") as f:
        f.write(fb)
    print(" ".join("%s=%d" % item for item in sorted(modes.items())))


if __name__ == "__main__":
    main()
