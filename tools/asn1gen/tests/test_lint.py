"""The lint holds a table against the counts its source states."""

import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from tables import Model, TableError, lint, load  # noqa: E402

GOOD = """
namespace = "t"

[[type]]
name = "Pair"
kind = "SEQUENCE"
extensible = true
stated = { optional = 1, additions = 1 }
components = [
  { name = "first", type = "INTEGER", range = "0..255" },
  { name = "second", type = "Pick", optional = true, presence = 0 },
  { name = "third", type = "BOOLEAN", addition = true },
]

[[type]]
name = "Pick"
kind = "CHOICE"
extensible = false
stated = { root = 2, additions = 0 }
names = "one two "
alternatives = [
  { name = "one", type = "NULL" },
  { name = "two", type = "SEQUENCE OF Pair" },
]
"""


def errors_of(text):
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "t.toml"
        path.write_text(textwrap.dedent(text))
        return lint(Model(load([path])))


class Lint(unittest.TestCase):
    def test_a_table_that_keeps_its_counts_passes(self):
        self.assertEqual(errors_of(GOOD), [])

    def test_count_mismatches_are_reported(self):
        cases = [
            ("optional = 1, additions = 1", "optional = 2, additions = 1", "OPTIONAL root components"),
            ("optional = 1, additions = 1", "optional = 1, additions = 0", "extension additions"),
            ("root = 2, additions = 0", "root = 1, additions = 0", "root alternatives"),
            ('names = "one two "', 'names = "one "', "names text has 1 names"),
            ('names = "one two "', 'names = "one two"', "one blank at the end"),
            ("optional = true, presence = 0", "optional = true, presence = 1", "presence number"),
            ('type = "Pick"', 'type = "Pock"', "no table defines"),
        ]
        for good, bad, message in cases:
            with self.subTest(bad):
                errors = errors_of(GOOD.replace(good, bad))
                self.assertTrue(any(message in e for e in errors), errors)

    def test_stubs_stand_in_until_the_type_is_transcribed(self):
        stubbed = GOOD.replace('type = "SEQUENCE OF Pair"', 'type = "Later"') + textwrap.dedent("""
            [[type]]
            name = "Later"
            kind = "STUB"
            stands_for = "SEQUENCE"
            """)
        self.assertEqual(errors_of(stubbed), [])
        transcribed = stubbed + textwrap.dedent("""
            [[type]]
            name = "Later"
            kind = "SEQUENCE"
            extensible = false
            stated = { optional = 0, additions = 0 }
            """)
        self.assertTrue(any("remove its stub" in e for e in errors_of(transcribed)))
        unused = GOOD + textwrap.dedent("""
            [[type]]
            name = "Unused"
            kind = "STUB"
            stands_for = "CHOICE"
            """)
        self.assertTrue(any("nothing refers to" in e for e in errors_of(unused)))

    def test_a_sequence_that_holds_itself_by_value_is_refused(self):
        errors = errors_of(GOOD.replace('type = "INTEGER", range = "0..255"', 'type = "Pair"'))
        self.assertTrue(any("holds itself by value" in e for e in errors), errors)

    def test_malformed_constraints_and_keys_stop_loading(self):
        for bad in (GOOD.replace('"0..255"', '"0-255"'), GOOD.replace("extensible = true", "extensable = true")):
            with self.assertRaises(TableError):
                errors_of(bad)


if __name__ == "__main__":
    unittest.main()
