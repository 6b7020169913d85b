#!/usr/bin/env python3
"""Writes the upgrade archives the Update tests serve, into the folder given.

Usage: make_upgrades.py FOLDER MODULE PROGRAM. MODULE and PROGRAM are the
built test library and program that an upgrade registers. Each archive holds
an install list, UpgradeList.txt: records of three CR LF-ended lines (file
name, settings key of the destination folder, action).
"""
import os
import random
import sys

from make_archives import archive, body


def install_list(*records):
    return "".join(f"{name}\r\n{key}\r\n{action}\r\n" for name, key, action in records).encode()


def upgrade(files, records=None, list_bytes=None):
    names = list(files)
    contents = [files[name] for name in names]
    if list_bytes is None and records is not None:
        list_bytes = install_list(*records)
    if list_bytes is not None:
        names.append("UpgradeList.txt")
        contents.append(list_bytes)
    bodies = b"".join(body(*(c[i:i + 32768] for i in range(0, len(c), 32768))) if c else body()
                      for c in contents)
    return archive(names, bodies)


def main():
    folder, module_path, program_path = sys.argv[1:4]
    os.makedirs(folder, exist_ok=True)
    with open(module_path, "rb") as f:
        module = f.read()
    with open(program_path, "rb") as f:
        program = f.read()
    readme = b"the new readme\n"
    upgrades = {
        # Every action: a plain copy, a library and a program registered.
        "full": upgrade({"readme.txt": readme, "libRegister.so": module, "RegisterProgram": program},
                        [("readme.txt", "DocDir", "0"), ("libRegister.so", "LibDir", "1"),
                         ("RegisterProgram", "BinDir", "2")]),
        # One copy, then a file whose folder key names no folder.
        "second-fails": upgrade({"readme.txt": readme, "tool.bin": b"tool"},
                                [("readme.txt", "DocDir", "0"), ("tool.bin", "MissingDir", "0")]),
        # One copy, then a program whose registration fails when told to.
        "program-after-copy": upgrade({"readme.txt": readme, "RegisterProgram": program},
                                      [("readme.txt", "DocDir", "0"), ("RegisterProgram", "BinDir", "2")]),
        # A link of the installation replaced, then a registration that fails.
        "link-then-fails": upgrade({"readme.txt": readme, "link.txt": b"the new link\n", "RegisterProgram": program},
                                   [("link.txt", "DocDir", "0"), ("readme.txt", "DocDir", "0"),
                                    ("RegisterProgram", "BinDir", "2")]),
        # One name listed twice, with and without a registration that fails after it.
        "twice": upgrade({"readme.txt": readme}, [("readme.txt", "DocDir", "0"), ("readme.txt", "DocDir", "0")]),
        "twice-then-fails": upgrade({"readme.txt": readme, "RegisterProgram": program},
                                    [("readme.txt", "DocDir", "0"), ("readme.txt", "DocDir", "0"),
                                     ("RegisterProgram", "BinDir", "2")]),
        "traversal": upgrade({"readme.txt": readme}, [("../readme.txt", "DocDir", "0")]),
        "backslash-traversal": upgrade({"readme.txt": readme}, [("..\\readme.txt", "DocDir", "0")]),
        "absolute": upgrade({"readme.txt": readme}, [("/readme.txt", "DocDir", "0")]),
        "not-in-archive": upgrade({"readme.txt": readme}, [("other.txt", "DocDir", "0")]),
        "no-list": upgrade({"readme.txt": readme}),
        "empty-list": upgrade({"readme.txt": readme}, list_bytes=b""),
        "lf-only": upgrade({"readme.txt": readme}, list_bytes=b"readme.txt\nDocDir\n0\n"),
        "last-unended": upgrade({"readme.txt": readme, "tool.bin": b"tool"},
                                list_bytes=install_list(("readme.txt", "DocDir", "0")) + b"tool.bin\r\nDocDir\r\n0"),
        "nul-ends": upgrade({"readme.txt": readme, "tool.bin": b"tool"},
                            list_bytes=install_list(("readme.txt", "DocDir", "0")) + b"\0" +
                            install_list(("tool.bin", "DocDir", "0"))),
        "blanks": upgrade({"readme.txt": readme}, list_bytes=b"  readme.txt \r\n DocDir\r\n 0 \r\n"),
        "sub-folder": upgrade({"docs\\readme.txt": readme}, [("docs\\readme.txt", "DocDir", "0")]),
        # Many files, for a stop between them.
        "many": upgrade({f"f{i}.txt": b"x" for i in range(50)}, [(f"f{i}.txt", "DocDir", "0") for i in range(50)]),
        # Several blocks on the wire.
        "large": upgrade({"big.bin": random.Random(1).randbytes(200000)}, [("big.bin", "DocDir", "0")]),
    }
    for name, data in upgrades.items():
        with open(os.path.join(folder, name + ".cmp"), "wb") as out:
            out.write(data)
    corrupt = bytearray(upgrades["full"])
    corrupt[len(corrupt) // 2] ^= 0xFF
    with open(os.path.join(folder, "corrupt.cmp"), "wb") as out:
        out.write(bytes(corrupt))


if __name__ == "__main__":
    main()
