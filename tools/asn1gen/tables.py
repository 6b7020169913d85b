"""Reading the type tables and holding them against the counts their sources state.

A table file is TOML with a `namespace` and an array of `[[type]]` entries. Each
entry gives one ASN.1 type as its module lists it: its kind, whether it carries
the extension marker, its components or alternatives in module order,
constraints, names text, print form, and the counts the module states (`stated`),
which the lint compares with what the entry lists.

Parameterised types. A SEQUENCE may take type parameters and becomes a class
template over them:

    [[type]]
    name = "SIGNED"
    kind = "SEQUENCE"
    parameters = ["T"]
    components = [ { name = "toBeSigned", type = "T", tag = 0, tag_class = 0 }, ... ]

A component whose type is a parameter needs its `tag` (the universal tag of the
argument is not known to the template) and carries no inline constraint; a
parameter that no component uses still makes every instance a class of its own.
Any field names an instance as `Template<Argument, ...>`, e.g.
`type = "SIGNED<EncodedPwdCertToken>"` or `type = "h235::SIGNED<h225::EncodedFastStartToken>"`;
the template and each argument resolve like any type name from the referring
table's namespace, and an argument is a defined type (or a stub, or another
instance). A template that nothing instantiates is allowed.
"""

import re
import tomllib
from dataclasses import dataclass, field, replace
from pathlib import Path

# Built-in kinds: codec class, universal tag, header.
BUILTINS = {
    "BOOLEAN": ("x691::Boolean", 1, "x691/Boolean.h"),
    "INTEGER": ("x691::Integer", 2, "x691/Integer.h"),
    "BIT STRING": ("x691::BitString", 3, "x691/BitString.h"),
    "OCTET STRING": ("x691::OctetString", 4, "x691/OctetString.h"),
    "NULL": ("x691::Null", 5, "x691/Null.h"),
    "OBJECT IDENTIFIER": ("x691::ObjectId", 6, "x691/ObjectId.h"),
    "NumericString": ("x691::NumericString", 18, "x691/NumericString.h"),
    "PrintableString": ("x691::PrintableString", 19, "x691/PrintableString.h"),
    "IA5String": ("x691::IA5String", 22, "x691/IA5String.h"),
    "VisibleString": ("x691::VisibleString", 26, "x691/VisibleString.h"),
    "GeneralString": ("x691::GeneralString", 27, "x691/GeneralString.h"),
    "BMPString": ("x691::BMPString", 30, "x691/BMPString.h"),
}
# Name part of an ArrayOf_ class whose element is a built-in kind.
BUILTIN_ARRAY_NAMES = {
    "BOOLEAN": "Boolean", "INTEGER": "Integer", "BIT STRING": "BitString", "OCTET STRING": "OctetString",
    "NULL": "Null", "OBJECT IDENTIFIER": "ObjectId", "NumericString": "NumericString",
    "PrintableString": "PrintableString", "IA5String": "IA5String", "VisibleString": "VisibleString",
    "GeneralString": "GeneralString", "BMPString": "BMPString",
}
STRING_KINDS = {"NumericString", "PrintableString", "IA5String", "VisibleString", "GeneralString", "BMPString"}
# Kinds a defined type may have, with the codec base class and universal tag.
DEFINED_KINDS = {
    "SEQUENCE": ("x691::Sequence", 16, "x691/Sequence.h"),
    "CHOICE": ("x691::Choice", 0, "x691/Choice.h"),
    "SEQUENCE OF": ("x691::Array", 16, "x691/Array.h"),
    "SET OF": ("x691::Array", 17, "x691/Array.h"),
    "ENUMERATED": ("x691::Enumeration", 10, "x691/Enumeration.h"),
    **{k: v for k, v in BUILTINS.items() if k not in ("BOOLEAN", "NULL")},
}
PRINT_FORMS = {"block", "tagged", "oneline", "labelline", "singlefield", "valuepair", "linelist", "hook"}
IDENT = re.compile(r"^[A-Za-z][A-Za-z0-9_-]*$")
UINT32_MAX = 4294967295


class TableError(Exception):
    pass


@dataclass
class Constraint:
    """A value range or SIZE as the code passes it to SetConstraints."""
    kind: int  # 1 partially constrained, 2 fixed, 3 extensible
    lower: int
    upper: int  # as the unsigned source value; MAX is None

    @staticmethod
    def parse(text, where):
        m = re.fullmatch(r"\s*(-?\d+)\s*\.\.\s*(MAX|-?\d+)\s*(,\s*\.\.\.\s*)?", str(text))
        if not m:
            raise TableError(f"{where}: constraint '{text}' is not 'lower..upper', 'lower..MAX' or 'lower..upper, ...'")
        lower = int(m.group(1))
        if m.group(2) == "MAX":
            return Constraint(1, lower, None)
        upper = int(m.group(2))
        if upper < lower or upper > UINT32_MAX or lower < -2147483648:
            raise TableError(f"{where}: constraint '{text}' has no values in 32 bits")
        return Constraint(3 if m.group(3) else 2, lower, upper)

    def cpp_args(self):
        def bound(n):
            if n is None:
                return "2147483647"
            if n == UINT32_MAX:
                return "-1"
            if n > 2147483647:
                return f"static_cast<int>({n}u)"
            return str(n)
        return f"{self.kind}, {bound(self.lower)}, {bound(self.upper)}"

    def span(self):
        """Lower and upper bound as Python integers (MAX as the lower bound + 3)."""
        upper = self.upper if self.upper is not None else self.lower + 3
        return self.lower, upper


@dataclass
class Field:
    """A component of a SEQUENCE, an alternative of a CHOICE, or the element of a list."""
    name: str  # the module's name; member names write hyphens as underscores
    type: str  # a built-in kind or a defined type's name (qualified when in another namespace)
    optional: bool = False
    addition: bool = False
    range: Constraint | None = None
    size: Constraint | None = None
    alphabet: str | None = None
    label: str | None = None
    presence: int | None = None
    preset: bool = False  # an OPTIONAL component that the constructor marks present
    index: int | None = None  # a CHOICE alternative numbered out of order (by its tag)
    tag: int | None = None  # a tag other than the universal one of its kind
    tag_class: int | None = None
    holds: str | None = None  # an OCTET STRING that peers read as an encoded value of this type

    @property
    def member(self):
        return self.name.replace("-", "_")


@dataclass
class Type:
    name: str
    namespace: str
    kind: str
    source: str
    extensible: bool | None = None  # None: the table does not say
    components: list = field(default_factory=list)  # Field, SEQUENCE and CHOICE
    names: str | None = None
    element: Field | None = None
    range: Constraint | None = None
    size: Constraint | None = None
    alphabet: str | None = None
    base: str | None = None  # DERIVED: the defined type it is
    stands_for: str | None = None  # STUB: the kind it will have
    print: dict | None = None
    accessors: list = field(default_factory=list)
    declarations: list = field(default_factory=list)
    stated: dict = field(default_factory=dict)
    implicit: bool = False  # made by the generator for an inline list
    parameters: list = field(default_factory=list)  # a template's type parameters
    template: "Type | None" = None  # an instance: its template; its components have the arguments substituted
    arguments: list = field(default_factory=list)  # an instance: the Type of each argument

    @property
    def qualified(self):
        return f"{self.namespace}::{self.name}"

    @property
    def holds_stub(self):
        """An instance that holds a value of a stubbed argument, and so cannot be coded yet."""
        if self.template is None:
            return False
        used = {c.type for c in self.template.components}
        return any(p in used and (a.kind == "STUB" or a.holds_stub)
                   for p, a in zip(self.template.parameters, self.arguments))

    @property
    def roots(self):
        return [c for c in self.components if not c.addition]

    @property
    def additions(self):
        return [c for c in self.components if c.addition]

    @property
    def optional_roots(self):
        return [c for c in self.roots if c.optional]

    def alternative_index(self, f):
        """The index that selects a CHOICE alternative: its position, unless numbered."""
        return f.index if f.index is not None else self.components.index(f)

    def presence_number(self, f):
        """The number HasOptionalField and IncludeOptionalField take for the field."""
        if f.addition:
            return len(self.optional_roots) + self.additions.index(f)
        return self.optional_roots.index(f)


FIELD_KEYS = {"name", "type", "optional", "addition", "range", "size", "from", "label", "presence", "preset", "index",
              "tag", "tag_class", "holds"}
TYPE_KEYS = {"name", "kind", "extensible", "components", "alternatives", "names", "element", "element_range",
             "element_size", "element_from", "range", "size", "from", "base", "stands_for", "print", "accessors",
             "declare", "stated", "parameters"}


def _field(raw, where):
    unknown = set(raw) - FIELD_KEYS
    if unknown:
        raise TableError(f"{where}: unknown keys {sorted(unknown)}")
    if "name" not in raw or "type" not in raw:
        raise TableError(f"{where}: a component needs a name and a type")
    where = f"{where} '{raw['name']}'"
    return Field(
        name=raw["name"], type=raw["type"], optional=raw.get("optional", False), addition=raw.get("addition", False),
        range=Constraint.parse(raw["range"], where) if "range" in raw else None,
        size=Constraint.parse(raw["size"], where) if "size" in raw else None,
        alphabet=raw.get("from"), label=raw.get("label"), presence=raw.get("presence"), preset=raw.get("preset", False),
        index=raw.get("index"), tag=raw.get("tag"), tag_class=raw.get("tag_class"), holds=raw.get("holds"))


def load(paths):
    """Reads every table file; returns the types in file and entry order."""
    types = []
    for path in paths:
        path = Path(path)
        with open(path, "rb") as f:
            try:
                doc = tomllib.load(f)
            except tomllib.TOMLDecodeError as e:
                raise TableError(f"{path}: {e}")
        namespace = doc.get("namespace")
        if not namespace:
            raise TableError(f"{path}: no namespace")
        for raw in doc.get("type", []):
            where = f"{path.name}: type '{raw.get('name', '?')}'"
            unknown = set(raw) - TYPE_KEYS
            if unknown:
                raise TableError(f"{where}: unknown keys {sorted(unknown)}")
            if "name" not in raw or "kind" not in raw:
                raise TableError(f"{where}: a type needs a name and a kind")
            t = Type(name=raw["name"].replace("-", "_"), namespace=namespace, kind=raw["kind"], source=path.name,
                     extensible=raw.get("extensible"), names=raw.get("names"), base=raw.get("base"),
                     stands_for=raw.get("stands_for"), print=raw.get("print"), accessors=raw.get("accessors", []),
                     declarations=raw.get("declare", []), stated=raw.get("stated", {}),
                     alphabet=raw.get("from"), parameters=raw.get("parameters", []))
            if not isinstance(t.parameters, list) or not all(isinstance(p, str) for p in t.parameters):
                raise TableError(f"{where}: parameters is a list of names")
            if "range" in raw:
                t.range = Constraint.parse(raw["range"], where)
            if "size" in raw:
                t.size = Constraint.parse(raw["size"], where)
            items = raw.get("components", []) + raw.get("alternatives", [])
            t.components = [_field(c, where) for c in items]
            if "element" in raw:
                e = {"name": "element", "type": raw["element"]}
                for key in ("range", "size", "from"):
                    if f"element_{key}" in raw:
                        e[key] = raw[f"element_{key}"]
                t.element = _field(e, where)
            types.append(t)
    _expand_inline_lists(types)
    return types


def _expand_inline_lists(types):
    """A component written as `SEQUENCE OF X` gets its list class: ArrayOf_X when X
    is a defined type, Outer_component for an inline list of a built-in kind."""
    known = {t.qualified for t in types}
    for t in list(types):
        for c in t.components:
            m = re.fullmatch(r"(SEQUENCE|SET) OF (.+)", c.type)
            if not m:
                continue
            element = m.group(2).strip()
            if element in t.parameters or "<" in element:
                continue  # no class name to give it; the lint asks for a named list type
            if element in BUILTINS:
                name = f"{t.name}_{c.member}"
            else:
                name = "ArrayOf_" + element.split("::")[-1]
            c.type = name
            if f"{t.namespace}::{name}" in known:
                continue
            known.add(f"{t.namespace}::{name}")
            types.append(Type(name=name, namespace=t.namespace, kind=f"{m.group(1)} OF", source=t.source,
                              element=Field(name="element", type=element), implicit=True))


def parse_reference(text):
    """A type reference as (name, arguments): arguments is None for a plain name,
    else the list of the parsed arguments of `Name<Argument, ...>` (they nest).
    ValueError when the brackets do not match."""
    pos = 0

    def one():
        nonlocal pos
        start = pos
        while pos < len(text) and text[pos] not in "<>,":
            pos += 1
        name = text[start:pos].strip()
        if not name:
            raise ValueError(text)
        if pos < len(text) and text[pos] == "<":
            pos += 1
            arguments = [one()]
            while pos < len(text) and text[pos] == ",":
                pos += 1
                arguments.append(one())
            if pos >= len(text) or text[pos] != ">":
                raise ValueError(text)
            pos += 1
            while pos < len(text) and text[pos] == " ":
                pos += 1
            return name, arguments
        return name, None

    reference = one()
    if pos != len(text):
        raise ValueError(text)
    return reference


class Model:
    """All types of all namespaces, so that references across them resolve, and
    every template instance that some reference names."""

    def __init__(self, types):
        self.types = types
        self.by_name = {}
        for t in types:
            self.by_name.setdefault(t.qualified, t)
        self.instances = {}  # qualified name -> instance Type, in the order of first reference
        self._homes = {}
        self._closure = None
        for t in types:
            for f in self.fields_of(t):
                self.resolve(f.type, t.namespace)

    def resolve(self, name, namespace):
        """The defined type or template instance a field's type names, or None
        for a built-in kind (or a name that does not resolve)."""
        if name in BUILTINS:
            return None
        if "<" in name:
            try:
                return self._resolve_reference(parse_reference(name), namespace)
            except ValueError:
                return None
        qualified = name if "::" in name else f"{namespace}::{name}"
        return self.by_name.get(qualified)

    def _resolve_reference(self, reference, namespace):
        name, arguments = reference
        if arguments is None:
            return self.resolve(name, namespace)
        template = self.resolve(name, namespace)
        if template is None or len(template.parameters) != len(arguments):
            return None
        resolved = [self._resolve_reference(a, namespace) for a in arguments]
        if any(a is None or a.parameters for a in resolved):
            return None
        inst_name = f"{template.name}<{', '.join(a.qualified for a in resolved)}>"
        qualified = f"{template.namespace}::{inst_name}"
        if qualified not in self.instances:
            by_parameter = dict(zip(template.parameters, resolved))
            components = [replace(c, type=by_parameter[c.type].qualified) if c.type in by_parameter else c
                          for c in template.components]
            self.instances[qualified] = replace(
                template, name=inst_name, components=components, parameters=[], template=template,
                arguments=resolved, accessors=[], declarations=[])
        return self.instances[qualified]

    def _spelled(self, name):
        """Every (name, arguments) a field's type spells, outermost first: one
        for a plain name, the instance and its arguments for an instance."""
        if name in BUILTINS:
            return []
        try:
            reference = parse_reference(name)
        except ValueError:
            return []
        spelled = []

        def walk(ref):
            spelled.append(ref)
            for a in ref[1] or []:
                walk(a)
        walk(reference)
        return spelled

    def named_by(self, name, namespace):
        """Every defined type a field's type names: the type itself, or an
        instance's template and its arguments (nested ones included)."""
        return [t for t in (self.resolve(r[0], namespace) for r in self._spelled(name)) if t is not None]

    def named_by_instances(self, name, namespace):
        """Every instance a field's type names, nested ones included."""
        return [t for t in (self._resolve_reference(r, namespace) for r in self._spelled(name) if r[1] is not None)
                if t is not None]

    def headers(self, t):
        """The generated headers a holder of a value of the type includes."""
        if t.template is None:
            return [f"{t.namespace}/{t.name}.h"]
        return self.headers(t.template) + [h for a in t.arguments for h in self.headers(a)]

    # Where the samples of an instance live -----------------------------

    def _dependencies(self):
        """For every namespace, the namespaces its tables refer to, directly or
        through others, itself included."""
        if self._closure is None:
            direct = {}
            for t in self.types:
                uses = direct.setdefault(t.namespace, {t.namespace})
                for f in self.fields_of(t):
                    uses.update(u.namespace for u in self.named_by(f.type, t.namespace))
            closure = {}
            for ns in direct:
                seen, todo = set(), [ns]
                while todo:
                    n = todo.pop()
                    if n not in seen:
                        seen.add(n)
                        todo += direct.get(n, ())
                closure[ns] = seen
            self._closure = closure
        return self._closure

    def sample_home(self, t):
        """The namespace whose sample module fills values of the type."""
        return t.namespace if t.template is None else self.home_of(t)

    def home_of(self, instance):
        """The namespace whose sample module holds an instance's Fill and entry.

        Its owners are the template's namespace and the sample homes of its
        arguments; every namespace that names the instance refers to all of
        them. The home is the first owner (the template's namespace first,
        then the arguments' in order) that refers to all other owners, else the
        first namespace naming the instance (in name order) that refers to all
        owners and that every other namespace naming it refers to. Either way
        each namespace that needs the Fill already links the home's library, so
        the rule adds no link between namespace libraries. None when no
        namespace qualifies."""
        if instance.qualified in self._homes:
            return self._homes[instance.qualified]
        self._homes[instance.qualified] = None  # an instance nested in itself finds no home
        depends = self._dependencies()
        owners = list(dict.fromkeys([instance.template.namespace] +
                                    [self.sample_home(a) for a in instance.arguments]))
        home = None
        if None not in owners:
            users = sorted({t.namespace for t in self.types for f in self.fields_of(t)
                            if any(i is instance for i in self.named_by_instances(f.type, t.namespace))})
            for ns in owners + users:
                if not set(owners) <= depends.get(ns, {ns}):
                    continue
                if ns in owners or all(ns in depends.get(u, {u}) for u in users):
                    home = ns
                    break
        self._homes[instance.qualified] = home
        return home

    def effective_kind(self, t):
        """The kind that decides a type's codec base: a DERIVED type has its base's."""
        seen = set()
        while t.kind == "DERIVED":
            if t.qualified in seen:
                return None
            seen.add(t.qualified)
            t = self.resolve(t.base, t.namespace)
            if t is None:
                return None
        return t.stands_for if t.kind == "STUB" else t.kind

    def universal_tag(self, name, namespace):
        t = self.resolve(name, namespace)
        if t is None:
            return BUILTINS[name][1]
        kind = self.effective_kind(t)
        return DEFINED_KINDS[kind][1] if kind in DEFINED_KINDS else 16

    def fields_of(self, t):
        """Every field that refers to another type: components, alternatives, element."""
        return t.components + ([t.element] if t.element else []) + (
            [Field(name="base", type=t.base)] if t.kind == "DERIVED" else [])


def lint(model):
    """Every mismatch between a table and the counts and rules it must keep."""
    errors = []
    seen = {}
    for t in model.types:
        where = f"{t.source}: {t.qualified}"
        if t.qualified in seen:
            other = seen[t.qualified]
            if "STUB" in (t.kind, other.kind):
                errors.append(f"{where}: is transcribed now; remove its stub")
            else:
                errors.append(f"{where}: defined twice (also in {other.source})")
            continue
        seen[t.qualified] = t
        if not IDENT.match(t.name):
            errors.append(f"{where}: '{t.name}' is not a class name")
        if t.kind not in DEFINED_KINDS and t.kind not in ("DERIVED", "STUB"):
            errors.append(f"{where}: unknown kind '{t.kind}'")
            continue
        errors += [f"{where}: {e}" for e in _lint_type(model, t)]
    referenced = set()
    for t in model.types:
        for f in model.fields_of(t):
            errors += [f"{t.source}: {t.qualified}: '{f.name}' {e}"
                       for e in _lint_reference(model, f.type, t.namespace, t.parameters)]
            referenced.update(u.qualified for u in model.named_by(f.type, t.namespace))
    for t in model.types:
        if t.kind == "STUB" and t.qualified not in referenced:
            errors.append(f"{t.source}: {t.qualified}: stub that nothing refers to")
    for inst in model.instances.values():
        if model.home_of(inst) is None:
            errors.append(f"{inst.source}: {inst.qualified}: no namespace that names it refers to the namespaces "
                          f"of its template and arguments and is referred to by the others, so its samples have "
                          f"no home")
    errors += _lint_value_cycles(model)
    return errors


def _lint_reference(model, text, namespace, parameters):
    """Why a field's type names no type (or names a template without arguments); [] when it is sound."""
    if text in BUILTINS or text in parameters:
        return []
    if re.fullmatch(r"(SEQUENCE|SET) OF .+", text):
        return [f"is an inline list of a type parameter or template instance ('{text}'); give the list a "
                f"named type (kind = \"SEQUENCE OF\", element = ...)"]
    if "<" not in text:
        t = model.resolve(text, namespace)
        if t is None:
            return [f"refers to '{text}', which no table defines (transcribe it or add a stub)"]
        if t.parameters:
            return [f"names the template '{text}' without its arguments ({text}<{', '.join(t.parameters)}>)"]
        return []
    try:
        reference = parse_reference(text)
    except ValueError:
        return [f"names '{text}', which is neither a type name nor Template<Argument, ...>"]
    return _lint_instance(model, reference, namespace, parameters)


def _lint_instance(model, reference, namespace, parameters):
    name, arguments = reference
    if arguments is None:
        if name in parameters:
            return [f"passes the parameter {name} on to another template; templates do not nest that way"]
        if name in BUILTINS:
            return [f"gives the built-in kind '{name}' as a type argument; an argument is a defined type"]
        return _lint_reference(model, name, namespace, ())
    template = model.resolve(name, namespace)
    if template is None:
        return [f"instantiates '{name}', which no table defines"]
    if not template.parameters:
        return [f"gives type arguments to '{name}', which takes no type parameters"]
    errors = []
    if len(arguments) != len(template.parameters):
        errors.append(f"gives '{name}' {len(arguments)} type argument(s); it takes {len(template.parameters)} "
                      f"({', '.join(template.parameters)})")
    for a in arguments:
        errors += _lint_instance(model, a, namespace, parameters)
    return errors


def _lint_parameters(model, t):
    errors = []
    if t.kind != "SEQUENCE":
        errors.append("only a SEQUENCE takes type parameters")
    seen = set()
    for p in t.parameters:
        if not IDENT.match(p):
            errors.append(f"type parameter '{p}' is not a name")
        if p in seen:
            errors.append(f"type parameter '{p}' appears twice")
        seen.add(p)
        if p in BUILTINS or p == t.name or f"{t.namespace}::{p}" in model.by_name:
            errors.append(f"type parameter '{p}' has the name of a type")
    if t.print and t.print.get("form") == "hook":
        errors.append("a template's print cannot be a hook: its members are all generated in its header")
    if t.declarations:
        errors.append("a template declares no members of its own: they are all generated in its header")
    for c in t.components:
        if c.type not in t.parameters:
            continue
        if c.range or c.size or c.alphabet is not None:
            errors.append(f"'{c.name}' has the type parameter {c.type} and carries an inline constraint; "
                          f"the argument sets its own")
        if c.tag is None:
            errors.append(f"'{c.name}' has the type parameter {c.type} and needs a tag (tag = n): the template "
                          f"does not know the universal tag of its argument")
    return errors


def _lint_type(model, t):
    errors = _lint_parameters(model, t) if t.parameters else []
    stated = t.stated
    allowed_stated = {"SEQUENCE": {"optional", "additions"}, "CHOICE": {"root", "additions"},
                      "ENUMERATED": {"root", "additions"}}.get(t.kind, set())
    if set(stated) - allowed_stated:
        errors.append(f"stated counts {sorted(set(stated) - allowed_stated)} do not apply to a {t.kind}")
    names = set()
    for c in t.components:
        if c.member in names:
            errors.append(f"'{c.name}' appears twice")
        names.add(c.member)
        if not IDENT.match(c.name):
            errors.append(f"'{c.name}' is not a member name")
        if c.addition and not t.extensible:
            errors.append(f"'{c.name}' is an extension addition of a type without extension marker")
        if c.preset and not c.optional:
            errors.append(f"'{c.name}' is preset but not OPTIONAL (a mandatory addition is always present)")
        if c.index is not None and t.kind != "CHOICE":
            errors.append(f"'{c.name}': only a CHOICE alternative has an index")
        if c.tag_class is not None and c.tag_class not in (0, 1, 2, 3):
            errors.append(f"'{c.name}': tag class {c.tag_class} is none of 0 to 3")
        if c.holds is not None:
            held = model.resolve(c.holds, t.namespace)
            if c.type != "OCTET STRING" or t.kind != "SEQUENCE":
                errors.append(f"'{c.name}': only an OCTET STRING component holds an encoded value")
            elif held is None or held.namespace != t.namespace or held.kind == "STUB" or held.parameters:
                errors.append(f"'{c.name}' holds '{c.holds}', which is no defined type of namespace {t.namespace}")
    if t.kind in ("SEQUENCE", "CHOICE", "ENUMERATED") and t.extensible is None:
        errors.append("says nothing about its extension marker (extensible = true or false)")
    if t.kind == "SEQUENCE":
        if not stated:
            errors.append("states no counts (stated = { optional = n, additions = k })")
        if "optional" in stated and stated["optional"] != len(t.optional_roots):
            errors.append(f"lists {len(t.optional_roots)} OPTIONAL root components; its source states "
                          f"{stated['optional']}")
        if "additions" in stated and stated["additions"] != len(t.additions):
            errors.append(f"lists {len(t.additions)} extension additions; its source states {stated['additions']}")
        for c in t.components:
            if c.presence is not None and (c.optional or c.addition) and c.presence != t.presence_number(c):
                errors.append(f"'{c.name}' has presence number {t.presence_number(c)}; its source states "
                              f"{c.presence}")
            if c.presence is not None and not (c.optional or c.addition):
                errors.append(f"'{c.name}' is mandatory but has a presence number")
        errors += _lint_field_constraints(model, t)
        errors += _lint_print(model, t)
    elif t.kind in ("CHOICE", "ENUMERATED"):
        items = t.components if t.kind == "CHOICE" else None
        if t.names is None:
            errors.append("has no names text")
        else:
            if not t.names.endswith(" ") or "  " in t.names or t.names.startswith(" "):
                errors.append("names text must be names separated by single blanks with one blank at the end")
            words = t.names.split()
            if items is not None and len(words) != len(items):
                errors.append(f"names text has {len(words)} names for {len(items)} alternatives")
            elif items is not None:
                for word, index, c in zip(words, _names_indexes(words), items):
                    if index != t.alternative_index(c):
                        errors.append(f"names text gives '{word}' the index {index}; '{c.name}' has index "
                                      f"{t.alternative_index(c)}")
            if t.kind == "ENUMERATED":
                items = words
        if not stated:
            errors.append("states no counts (stated = { root = n, additions = k })")
        if t.kind == "CHOICE":
            roots = len(t.roots)
            adds = len(t.additions)
            if any(c.addition for c in t.components[:roots]) or any(not c.addition for c in t.components[roots:]):
                errors.append("extension alternatives must follow every root alternative")
            if not t.components:
                errors.append("a CHOICE needs at least one alternative")
            indexes = [t.alternative_index(c) for c in t.components]
            if len(set(indexes)) != len(indexes):
                errors.append("two alternatives share one index")
            for a in t.accessors:
                if not any(c.type.split("::")[-1] == a for c in t.components if c.type not in BUILTINS):
                    errors.append(f"accessor Get{a}: no alternative has the type {a}")
            errors += _lint_field_constraints(model, t)
        else:
            roots = stated.get("root", 0)
            adds = len(t.names.split()) - roots if t.names else 0
        if "root" in stated and stated["root"] != roots:
            errors.append(f"lists {roots} root alternatives; its source states {stated['root']}")
        if "additions" in stated and stated["additions"] != adds:
            errors.append(f"lists {adds} extension additions; its source states {stated['additions']}")
        if t.print:
            errors.append("only a SEQUENCE has a print form of its own")
    elif t.kind in ("SEQUENCE OF", "SET OF"):
        if t.element is None:
            errors.append("has no element")
        else:
            errors += _lint_constraint_fits(model, t.namespace, t.element, "element")
    elif t.kind == "DERIVED":
        if not t.base:
            errors.append("a DERIVED type needs a base")
    elif t.kind == "STUB":
        if t.stands_for not in DEFINED_KINDS:
            errors.append("a STUB needs stands_for, the kind of the type it stands for")
    else:
        if t.range and t.kind != "INTEGER":
            errors.append("a value range fits an INTEGER only")
        if t.size and t.kind not in ("OCTET STRING", "BIT STRING") and t.kind not in STRING_KINDS:
            errors.append("a SIZE fits a string or list only")
        if t.alphabet and t.kind not in STRING_KINDS:
            errors.append("a permitted alphabet fits a character string only")
    if t.kind not in ("SEQUENCE", "CHOICE") and t.components:
        errors.append(f"a {t.kind} has no components")
    return errors


def _names_indexes(words):
    """The index each name of a names text gets: "name=N" sets it, the next names count on."""
    indexes = []
    next_index = 0
    for word in words:
        if "=" in word:
            try:
                next_index = int(word.split("=", 1)[1])
            except ValueError:
                pass
        indexes.append(next_index)
        next_index += 1
    return indexes


def _lint_constraint_fits(model, namespace, f, what):
    errors = []
    target = model.resolve(f.type, namespace)
    kind = f.type if target is None else None
    if (f.range or f.size or f.alphabet) and target is not None and model.effective_kind(target) not in (
            "SEQUENCE OF", "SET OF"):
        errors.append(f"{what} '{f.name}' of the defined type {f.type} carries a constraint; the type sets its own")
    if f.range and kind not in (None, "INTEGER"):
        errors.append(f"{what} '{f.name}': a value range fits an INTEGER only")
    if f.size and kind is not None and kind not in ("OCTET STRING", "BIT STRING") and kind not in STRING_KINDS:
        errors.append(f"{what} '{f.name}': a SIZE fits a string or list only")
    if f.alphabet and kind not in STRING_KINDS:
        errors.append(f"{what} '{f.name}': a permitted alphabet fits a character string only")
    return errors


def _lint_field_constraints(model, t):
    errors = []
    for c in t.components:
        if c.type not in t.parameters:
            errors += _lint_constraint_fits(model, t.namespace, c, "component")
    return errors


def _lint_print(model, t):
    p = t.print
    if p is None:
        return []
    form = p.get("form")
    if form not in PRINT_FORMS:
        return [f"print form '{form}' is none of {sorted(PRINT_FORMS)}"]
    errors = []
    if form == "block":
        for key in ("field_indent", "brace_indent", "leading"):
            if key not in p:
                errors.append(f"block print needs {key}")
        if p.get("leading") not in (None, "append", "replace", "none"):
            errors.append("block print: leading is append, replace or none")
    if form in ("tagged", "oneline", "labelline", "singlefield"):
        for c in t.components:
            if c.label is None:
                errors.append(f"{form} print: '{c.name}' has no label")
    if form == "valuepair" and len(t.components) != 2:
        errors.append("valuepair print needs exactly two components")
    return errors


def _lint_value_cycles(model):
    """Members are held by value, so a SEQUENCE may not contain itself."""
    errors = []
    state = {}

    def visit(t, path):
        state[t.qualified] = 1
        for f in t.components if t.kind == "SEQUENCE" else ([Field("base", t.base)] if t.kind == "DERIVED" else []):
            target = model.resolve(f.type, t.namespace)
            if target is None:
                continue
            if state.get(target.qualified) == 1:
                errors.append(f"{t.source}: {t.qualified}: holds itself by value through "
                              f"{' -> '.join(path + [target.qualified])}")
            elif target.qualified not in state:
                visit(target, path + [target.qualified])
        state[t.qualified] = 2

    for t in model.types:
        if t.qualified not in state:
            visit(t, [t.qualified])
    return errors
