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


def model_of(*texts):
    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for i, text in enumerate(texts):
            paths.append(Path(folder) / f"t{i}.toml")
            paths[-1].write_text(textwrap.dedent(text))
        return Model(load(paths))


def errors_of(*texts):
    return lint(model_of(*texts))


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

    def test_octets_hold_an_encoded_value_of_a_defined_type(self):
        holding = '{ name = "third", type = "OCTET STRING", addition = true, holds = "Pair" }'
        table = GOOD.replace('{ name = "third", type = "BOOLEAN", addition = true }', holding)
        self.assertEqual(errors_of(table), [])
        cases = [
            ('holds = "Pair"', 'holds = "Pear"', "no defined type"),
            ('type = "OCTET STRING", addition = true, holds', 'type = "BOOLEAN", addition = true, holds',
             "only an OCTET STRING"),
        ]
        for good, bad, message in cases:
            with self.subTest(bad):
                errors = errors_of(table.replace(good, bad))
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


TEMPLATES = """
namespace = "w"

[[type]]
name = "Wrap"
kind = "SEQUENCE"
parameters = ["T"]
extensible = false
stated = { optional = 0, additions = 0 }
components = [
  { name = "inner", type = "T", tag = 0, tag_class = 0 },
  { name = "oid", type = "OBJECT IDENTIFIER" },
]

[[type]]
name = "Mark"
kind = "SEQUENCE"
parameters = ["T"]
extensible = false
stated = { optional = 0, additions = 0 }
components = [ { name = "data", type = "OCTET STRING" } ]

[[type]]
name = "Never"
kind = "SEQUENCE"
parameters = ["A", "B"]
extensible = false
stated = { optional = 0, additions = 0 }
components = [ { name = "a", type = "A", tag = 4 } ]

[[type]]
name = "Token"
kind = "OCTET STRING"

[[type]]
name = "Holder"
kind = "SEQUENCE"
extensible = false
stated = { optional = 0, additions = 0 }
components = [
  { name = "signed", type = "Wrap<Token>" },
  { name = "marked", type = "w::Mark<w::Token>" },
]
"""


class Templates(unittest.TestCase):
    def test_templates_and_their_instances_pass(self):
        model = model_of(TEMPLATES)
        self.assertEqual(lint(model), [])
        self.assertEqual(sorted(model.instances), ["w::Mark<w::Token>", "w::Wrap<w::Token>"])
        wrap = model.instances["w::Wrap<w::Token>"]
        self.assertEqual([c.type for c in wrap.components], ["w::Token", "OBJECT IDENTIFIER"])
        self.assertIs(model.resolve("Wrap<w::Token>", "w"), wrap, "one instance however it is spelled")

    def test_faults_of_parameters_and_instances_are_reported(self):
        cases = [
            ('parameters = ["T"]\nextensible = false\nstated = { optional = 0, additions = 0 }\n'
             'components = [\n  { name = "inner"',
             'parameters = ["T", "T"]\nextensible = false\nstated = { optional = 0, additions = 0 }\n'
             'components = [\n  { name = "inner"', "appears twice"),
            ('parameters = ["A", "B"]', 'parameters = ["A", "Token"]', "has the name of a type"),
            ('type = "Wrap<Token>"', 'type = "Wrap<Token, Token>"', "it takes 1"),
            ('type = "Wrap<Token>"', 'type = "Wrap<Tokn>"', "'Tokn', which no table defines"),
            ('type = "Wrap<Token>"', 'type = "Wrap<OCTET STRING>"', "built-in kind"),
            ('type = "Wrap<Token>"', 'type = "Wrap"', "without its arguments"),
            ('type = "Wrap<Token>"', 'type = "Token<Token>"', "takes no type parameters"),
            ('type = "Wrap<Token>"', 'type = "Wrap<Token"', "neither a type name"),
            ('type = "Wrap<Token>"', 'type = "Wrapper<Token>"', "instantiates 'Wrapper'"),
            ('type = "Wrap<Token>"', 'type = "SEQUENCE OF Wrap<Token>"', "named type"),
            ('type = "T", tag = 0, tag_class = 0', 'type = "T", tag = 0, size = "1..4"', "inline constraint"),
            ('type = "T", tag = 0, tag_class = 0', 'type = "T"', "needs a tag"),
            ('name = "Mark"\nkind = "SEQUENCE"', 'name = "Mark"\nkind = "CHOICE"', "only a SEQUENCE"),
        ]
        for good, bad, message in cases:
            with self.subTest(bad):
                self.assertIn(good, TEMPLATES)
                errors = errors_of(TEMPLATES.replace(good, bad))
                self.assertTrue(any(message in e for e in errors), errors)

    def test_a_stubbed_argument_stands_in_and_makes_a_holding_instance_a_stub(self):
        stubbed = TEMPLATES.replace('type = "Wrap<Token>"', 'type = "Wrap<Later>"').replace(
            'type = "w::Mark<w::Token>"', 'type = "Mark<Later>"') + textwrap.dedent("""
            [[type]]
            name = "Later"
            kind = "STUB"
            stands_for = "OCTET STRING"
            """)
        model = model_of(stubbed)
        self.assertEqual(lint(model), [])
        self.assertTrue(model.instances["w::Wrap<w::Later>"].holds_stub)
        self.assertFalse(model.instances["w::Mark<w::Later>"].holds_stub, "Mark holds no value of its argument")

    def test_an_instance_is_sampled_where_every_namespace_that_needs_it_links(self):
        user = """
            namespace = "{ns}"

            [[type]]
            name = "Use"
            kind = "SEQUENCE"
            extensible = false
            stated = {{ optional = 0, additions = 0 }}
            components = [ {{ name = "x", type = "{type}" }} ]
            """
        own = textwrap.dedent(user.format(ns="a", type="w::Wrap<Own>")) + textwrap.dedent("""
            [[type]]
            name = "Own"
            kind = "OCTET STRING"
            """)
        model = model_of(TEMPLATES, own, user.format(ns="b", type="w::Wrap<a::Own>"),
                         user.format(ns="c", type="w::Mark<w::Token>"))
        self.assertEqual(lint(model), [])
        homes = {name: model.home_of(inst) for name, inst in model.instances.items()}
        self.assertEqual(homes["w::Wrap<w::Token>"], "w", "the template's namespace names it")
        self.assertEqual(homes["w::Wrap<a::Own>"], "a", "a links w; w does not link a")
        self.assertEqual(homes["w::Mark<w::Token>"], "w")

        # Neither w nor y refers to the other: the one namespace that names
        # Wrap<y::Z> links both; two that do not refer to each other leave it
        # no home.
        lonely = textwrap.dedent(user.format(ns="y", type="OCTET STRING")).replace('name = "Use"', 'name = "Z"')
        model = model_of(TEMPLATES, lonely, user.format(ns="p", type="w::Wrap<y::Z>"))
        self.assertEqual(model.home_of(model.instances["w::Wrap<y::Z>"]), "p")
        model = model_of(TEMPLATES, lonely, user.format(ns="p", type="w::Wrap<y::Z>"),
                         user.format(ns="q", type="w::Wrap<y::Z>"))
        self.assertTrue(any("no home" in e for e in lint(model)), lint(model))


if __name__ == "__main__":
    unittest.main()
