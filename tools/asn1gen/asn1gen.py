#!/usr/bin/env python3
"""Generates the ASN.1 message-type classes from their TOML tables.

    asn1gen.py --out DIR --namespace NS TABLE...   write the classes of NS
    asn1gen.py --list --namespace NS TABLE...      print the files it writes
    asn1gen.py --lint TABLE...                     check the tables only
    asn1gen.py --stubs TABLE...                    list the types still stubbed

Every table of every namespace is read, so that a type may refer to types of
other namespaces. Lint errors stop the generation with a non-zero exit. Files
whose text is unchanged are not rewritten, so a table edit rebuilds only what
it touches.
"""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from classes import Emitter  # noqa: E402
from samples import SampleEmitter  # noqa: E402
from tables import Model, TableError, lint, load  # noqa: E402


def outputs(model, namespace):
    """Generated files of one namespace, relative to the output folder, with their writers."""
    emitter = Emitter(model)
    samples = SampleEmitter(model)
    mine = [t for t in model.types if t.namespace == namespace]
    files = {}
    for t in mine:
        files[f"include/{namespace}/{t.name}.h"] = (lambda t=t: emitter.header(t))
    by_source = {}
    for t in mine:
        by_source.setdefault(t.source, []).append(t)
    for source, types in by_source.items():
        stem = Path(source).stem
        files[f"src/{stem}.cpp"] = (lambda s=source, ts=types: emitter.source_file(s, ts))
    files[f"samples/{namespace}/Samples.h"] = lambda: samples.header(namespace)
    files[f"samples/{namespace}/Samples.cpp"] = lambda: samples.source(namespace)
    for stem, types in samples.parts(namespace).items():
        files[f"samples/{namespace}/Samples_{stem}.cpp"] = (lambda ts=types: samples.part_source(namespace, ts))
    return files


def write_if_changed(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    if path.exists() and path.read_text() == text:
        return
    path.write_text(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tables", nargs="+")
    parser.add_argument("--namespace")
    parser.add_argument("--out")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--lint", action="store_true")
    parser.add_argument("--stubs", action="store_true")
    args = parser.parse_args()
    try:
        model = Model(load(args.tables))
    except TableError as e:
        print(f"asn1gen: {e}", file=sys.stderr)
        return 1
    errors = lint(model)
    if errors:
        for e in errors:
            print(f"asn1gen: {e}", file=sys.stderr)
        print(f"asn1gen: {len(errors)} table error(s)", file=sys.stderr)
        return 1
    if args.stubs:
        for t in model.types:
            if t.kind == "STUB":
                users = sorted(u.qualified for u in model.types
                               if any(any(n is t for n in model.named_by(f.type, u.namespace))
                                      for f in model.fields_of(u)))
                print(f"{t.qualified} ({t.stands_for}), used by {', '.join(users)}")
        return 0
    if args.lint:
        return 0
    if not args.namespace:
        parser.error("--namespace is needed to list or write files")
    files = outputs(model, args.namespace)
    if args.list:
        print(";".join(sorted(files)))
        return 0
    if not args.out:
        parser.error("--out is needed to write files")
    out = Path(args.out)
    for relative, write in files.items():
        write_if_changed(out / relative, write())
    return 0


if __name__ == "__main__":
    sys.exit(main())
