#!/usr/bin/env python3
"""An independent peer of the sharing library's byte stream, over TCP.

Written from the published RFB protocol description (RFC 6143: the messages of
sections 7.4 to 7.6 and ZRLE of 7.7.6) with the two changes of the library's
stream: a 12-byte greeting in place of the version exchange, and no security
step. Decoding ZRLE is left to zrle_decode.py beside the sharing tests.

As a client it connects to a sharer, asks for a pixel format and one whole
frame, and writes the decoded frame to a file:
    rfb_peer.py client PORT true32|cube8 OUTPUT
As a server it serves a frame of ZRLE tiles of its own to a viewer, in the
pixel format the viewer asks for, and writes the picture's colours (one
little-endian 0x00RRGGBB per pixel) to a file:
    rfb_peer.py server WIDTH HEIGHT PICTURE
Each step is reported as a line on standard output.
"""

import os
import socket
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
import zrle_decode  # noqa: E402

GREETING = b"Glimradovex\n"
PIXEL_FORMAT = ">BBBBHHHBBB3x"
# 32 bits per pixel, depth 24, little-endian true colour, red in bits 16-23.
TRUE32 = (32, 24, 0, 1, 255, 255, 255, 16, 8, 0)
CUBE8 = (8, 8, 0, 0, 0, 0, 0, 0, 0, 0)


def say(*words):
    print(*words, flush=True)


class SocketReader:
    """The reader of zrle_decode.py over a socket: take(n) waits for n bytes."""

    def __init__(self, sock):
        self.sock = sock

    def take(self, n):
        chunks = []
        while n > 0:
            chunk = self.sock.recv(min(n, 1 << 20))
            if not chunk:
                raise EOFError("the peer closed the stream")
            chunks.append(chunk)
            n -= len(chunk)
        return b"".join(chunks)

    def u8(self):
        return self.take(1)[0]

    def unpack(self, fmt):
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))


def run_client(port, format_name, output):
    sock = socket.create_connection(("127.0.0.1", port))
    stream = SocketReader(sock)
    say("greeting", stream.take(12).hex())
    sock.sendall(GREETING + b"\x01")          # greeting, ClientInit (shared)
    head = stream.take(24)
    width, height = struct.unpack(">HH", head[:4])
    name = stream.take(struct.unpack(">I", head[20:])[0])
    say("serverinit", (head + name).hex())

    pf = TRUE32 if format_name == "true32" else CUBE8
    sock.sendall(b"\x00\x00\x00\x00" + struct.pack(PIXEL_FORMAT, *pf))
    # SetEncodings: the cursor shape apart, so that the frame is the screen alone; ZRLE.
    sock.sendall(struct.pack(">BBHii", 2, 0, 2, -239, 16))
    sock.sendall(struct.pack(">BBHHHH", 3, 0, 0, 0, width, height))          # whole frame

    size = pf[0] // 8
    fb = bytearray(width * height * size)
    covered = bytearray(width * height)
    inflater = zlib.decompressobj()
    modes = {"raw": 0, "solid": 0, "packed": 0, "plain_rle": 0, "palette_rle": 0}
    while covered.count(0) > 0:
        msg_type = stream.u8()
        if msg_type == 1:
            first, colours = zrle_decode.read_colour_map(stream)
            say("colourmap", first, len(colours))
        elif msg_type == 0:
            rects = zrle_decode.read_update(stream, inflater, pf, fb, width, modes)
            say("update", " ".join("%d,%d,%d,%d" % rect for rect in rects))
            for x, y, w, h in rects:
                for row in range(y, y + h):
                    covered[row * width + x:row * width + x + w] = b"\x01" * w
            sock.sendall(struct.pack(">BBHHHH", 3, 1, 0, 0, width, height))
        elif msg_type == 2:
            say("bell")
        elif msg_type == 3:
            stream.take(3)
            stream.take(stream.unpack(">I")[0])
        else:
            raise ValueError("unexpected message type %d" % msg_type)
    with open(output, "wb") as f:
        f.write(fb)
    say("frame", width, height, " ".join("%s=%d" % item for item in sorted(modes.items())))
    sock.close()


def cube_rgb(index):
    """The 8-bit colours of cube entry index: six levels per channel."""
    return (index // 36 * 51, index // 6 % 6 * 51, index % 6 * 51)


def picture(width, height):
    """Cube entries of the served frame, and the subencoding of each tile:
    solid, packed palette, plain RLE, palette RLE and raw in turn."""
    kinds = ["solid", "packed", "plain_rle", "palette_rle", "raw"]
    indices = bytearray(width * height)
    tiles = {}
    for number, (ty, tx) in enumerate((ty, tx) for ty in range(0, height, 64) for tx in range(0, width, 64)):
        kind = kinds[number % len(kinds)]
        tiles[(tx, ty)] = kind
        for y in range(ty, min(ty + 64, height)):
            for x in range(tx, min(tx + 64, width)):
                dx, dy = x - tx, y - ty
                if kind == "solid":
                    value = 30 + number
                elif kind == "packed":
                    value = (5, 30, 180, 215)[(dx // 8 + dy // 8) % 4]
                elif kind == "plain_rle":
                    value = (dy // 4 * 7 + number) % 216
                elif kind == "palette_rle":
                    value = (1, 43, 86, 129, 172)[(dy * 64 + dx) // 50 % 5]
                else:
                    value = (dx * 7 + dy * 13 + number) % 216
                indices[y * width + x] = value
    return indices, tiles


def pixel_bytes(index, pf):
    """Cube entry index as a pixel of the viewer's format, in wire order."""
    bpp, _, big_endian, true_colour, rmax, gmax, bmax, rsh, gsh, bsh = pf
    if true_colour:
        r, g, b = cube_rgb(index)
        value = (r * rmax // 255) << rsh | (g * gmax // 255) << gsh | (b * bmax // 255) << bsh
    else:
        value = index
    return value.to_bytes(bpp // 8, "big" if big_endian else "little")


def run_length(n):
    return b"\xff" * ((n - 1) // 255) + bytes([(n - 1) % 255])


def runs(values):
    out = []
    for value in values:
        if out and out[-1][0] == value:
            out[-1][1] += 1
        else:
            out.append([value, 1])
    return out


def encode_tile(kind, values, tw, cpixel):
    if kind == "solid":
        return b"\x01" + cpixel(values[0])
    palette = sorted(set(values))
    position = {value: i for i, value in enumerate(palette)}
    if kind == "packed":
        bits = 1 if len(palette) == 2 else 2 if len(palette) <= 4 else 4
        out = bytearray([len(palette)]) + b"".join(cpixel(v) for v in palette)
        for row in range(0, len(values), tw):
            acc, filled = 0, 0
            for value in values[row:row + tw]:
                acc, filled = acc << bits | position[value], filled + bits
                if filled == 8:
                    out.append(acc)
                    acc, filled = 0, 0
            if filled:
                out.append(acc << (8 - filled))
        return bytes(out)
    if kind == "plain_rle":
        return b"\x80" + b"".join(cpixel(v) + run_length(n) for v, n in runs(values))
    if kind == "palette_rle":
        out = bytearray([128 + len(palette)]) + b"".join(cpixel(v) for v in palette)
        for value, n in runs(values):
            out += bytes([position[value]]) if n == 1 else bytes([position[value] + 128]) + run_length(n)
        return bytes(out)
    return b"\x00" + b"".join(cpixel(v) for v in values)


def run_server(width, height, output):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    say("listening", listener.getsockname()[1])
    sock, _ = listener.accept()
    stream = SocketReader(sock)
    sock.sendall(GREETING)
    say("greeting", stream.take(12).hex())
    say("clientinit", stream.take(1).hex())
    name = b"Rfb peer"
    sock.sendall(struct.pack(">HH", width, height) + struct.pack(PIXEL_FORMAT, *TRUE32) +
                 struct.pack(">I", len(name)) + name)

    pf = TRUE32
    deflater = zlib.compressobj()
    served = False
    while True:
        try:
            msg_type = stream.u8()
        except EOFError:
            say("closed")
            return
        if msg_type == 0:
            body = stream.take(19)
            pf = struct.unpack(PIXEL_FORMAT, body[3:])
        elif msg_type == 2:
            head = stream.take(3)
            body = head + stream.take(4 * struct.unpack(">H", head[1:])[0])
        elif msg_type == 3:
            body = stream.take(9)
        elif msg_type == 4:
            body = stream.take(7)
        elif msg_type == 5:
            body = stream.take(5)
        elif msg_type == 6:
            head = stream.take(7)
            body = head + stream.take(struct.unpack(">I", head[3:])[0])
        else:
            raise ValueError("unexpected message type %d" % msg_type)
        say("viewer", (bytes([msg_type]) + body).hex())
        if msg_type == 3 and not served:
            serve_picture(sock, deflater, pf, width, height, output)
            served = True
            say("served")


def serve_picture(sock, deflater, pf, width, height, output):
    if not pf[3]:
        cube = b"".join(struct.pack(">HHH", *(level * 257 for level in cube_rgb(i))) for i in range(216))
        sock.sendall(struct.pack(">BBHH", 1, 0, 0, 216) + cube)
    csize, offset = zrle_decode.cpixel_layout(pf)
    cpixels = [pixel_bytes(i, pf)[offset:offset + csize] for i in range(216)]
    indices, tiles = picture(width, height)
    data = bytearray()
    for (tx, ty), kind in tiles.items():
        tw, th = min(64, width - tx), min(64, height - ty)
        values = [indices[y * width + x] for y in range(ty, ty + th) for x in range(tx, tx + tw)]
        data += encode_tile(kind, values, tw, cpixels.__getitem__)
    payload = deflater.compress(bytes(data)) + deflater.flush(zlib.Z_SYNC_FLUSH)
    sock.sendall(struct.pack(">BBH", 0, 0, 1) + struct.pack(">HHHHi", 0, 0, width, height, 16) +
                 struct.pack(">I", len(payload)) + payload)
    with open(output, "wb") as f:
        for index in indices:
            r, g, b = cube_rgb(index)
            f.write(struct.pack("<I", r << 16 | g << 8 | b))


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "client" and sys.argv[3] in ("true32", "cube8"):
        run_client(int(sys.argv[2]), sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 5 and sys.argv[1] == "server":
        run_server(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
