#!/usr/bin/env python3
"""Writes the upgrade archives the codec tests read, into the folder given.

An archive is a 2-byte file count, the names (2-byte length and the bytes),
then per file its blocks (2-byte length and one zlib stream), ended by a 0
length. All numbers are little-endian. The archives are built here, apart from
the library's own writer, so a fault shared by writer and reader shows.
"""
import os
import struct
import sys
import zlib


def u16(value):
    return struct.pack("<H", value)


def block(data):
    packed = zlib.compress(data)
    return u16(len(packed)) + packed


def body(*chunks):
    return b"".join(block(chunk) for chunk in chunks) + u16(0)


def archive(names, bodies=b"", count=None):
    head = u16(len(names) if count is None else count)
    for name in names:
        raw = name.encode() if isinstance(name, str) else name
        head += u16(len(raw)) + raw
    return head + bodies


def pattern(length):
    return bytes(i * 7 % 251 for i in range(length))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    corrupt = bytearray(block(b"some text that will not survive"))
    corrupt[6] ^= 0xFF
    big = pattern(100000)
    archives = {
        "hello": archive(["a.txt"], body(b"hello")),
        "no-files": archive([]),
        "empty-body": archive(["empty.txt"], u16(0)),
        "two-files": archive(["one.txt", "sub\\two.txt"], body(b"first") + body(b"sec", b"ond")),
        "many-blocks": archive(["big.bin"], body(*(big[i:i + 32768] for i in range(0, len(big), 32768)))),
        "grows": archive(["zeros.bin"], body(bytes(32768))),
        "trailing-bytes": archive(["a.txt"], body(b"hello") + b"rubbish"),
        "nul-in-name": archive([b"cut.txt\0junk"], body(b"cut")),
        "truncated-names": archive(["one.txt"], count=2),
        "truncated-count": b"\x01",
        "truncated-block": archive(["one.txt", "two.txt"], body(b"first") + block(b"second")[:-3]),
        "missing-end": archive(["one.txt"], block(b"first")),
        "corrupt-block": archive(["one.txt"], bytes(corrupt) + u16(0)),
        "missing-folder": archive(["nowhere/x.txt"], body(b"x")),
        "parent": archive(["../evil.txt"], body(b"evil")),
        "parent-inside": archive(["sub/../../evil.txt"], body(b"evil")),
        "parent-backslash": archive(["..\\evil.txt"], body(b"evil")),
        "absolute": archive(["/tmp/evil.txt"], body(b"evil")),
        "absolute-backslash": archive(["\\evil.txt"], body(b"evil")),
        "dot": archive(["./a.txt"], body(b"a")),
        "empty-part": archive(["sub//a.txt"], body(b"a")),
        "empty-name": archive([""], body(b"a")),
        "good-then-bad": archive(["ok.txt", "../evil.txt"], body(b"ok") + body(b"evil")),
        "through-link": archive(["link/evil.txt"], body(b"evil")),
        "onto-link": archive(["file-link"], body(b"evil")),
        "long-name": archive(["n" * 4097], body(b"x")),
        "block-bomb": archive(["bomb.bin"], body(bytes(2 << 20))),
        "total-bomb": archive(["bomb.bin"], body(*(bytes(1 << 20) for _ in range(4)))),
    }
    for name, data in archives.items():
        with open(os.path.join(folder, name + ".cmp"), "wb") as out:
            out.write(data)
    # A compressed file without names: the same blocks up to the end.
    with open(os.path.join(folder, "pattern.z"), "wb") as out:
        out.write(b"".join(block(big[i:i + 32768]) for i in range(0, len(big), 32768)))


if __name__ == "__main__":
    main()
