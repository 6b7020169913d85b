#!/usr/bin/env python3
"""Writes the upgrade archive of the updater window's end-to-end test.

Usage: make_e2e_upgrade.py LIBRARY_TESTS ARCHIVE. LIBRARY_TESTS is the folder
of the updater library's archive scripts. The archive replaces the client
program (the key OrvanePath) with a stub that writes "new" to the pipe named by
RENEWICK_ORVANE_PIPE, and brings a data file of several blocks beside it.
"""
import os
import random
import sys


def main():
    library_tests, output = sys.argv[1:3]
    sys.path.insert(0, library_tests)
    from make_upgrades import upgrade

    stub = b'#!/bin/sh\necho new > "$RENEWICK_ORVANE_PIPE"\n'
    data = random.Random(56).randbytes(100000)
    archive = upgrade({"Orvane": stub, "OrvaneData.bin": data},
                      [("Orvane", "OrvanePath", "0"), ("OrvaneData.bin", "OrvanePath", "0")])
    os.makedirs(os.path.dirname(output), exist_ok=True)
    with open(output, "wb") as out:
        out.write(archive)


if __name__ == "__main__":
    main()
