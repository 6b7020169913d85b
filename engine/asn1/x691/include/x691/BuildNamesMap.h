#pragma once

#include <memory>

#include "ctl/Map.h"
#include "ctl/String.h"

namespace x691 {

// Index-to-name table of a CHOICE or ENUMERATED type.
using NamesMap = ctl::Map<unsigned int, ctl::String>;

// Fills the map from one text of blank-separated names in module order, each
// followed by a blank. "name=N" gives the name index N and the following names
// N+1, N+2 ...; an index already present keeps its earlier name.
void BuildNamesMap(const ctl::String& names, NamesMap& map);

// A function that answers a type's names table, built on its first call and
// kept for the rest of the program.
using NamesTable = const NamesMap& (*)();

// The empty table of a value that has no names.
const NamesMap& NoNames();

// The names table a CHOICE or ENUMERATED object prints with. A generated type
// builds its table once, on first use, and every object of the type refers to
// it; an object given a names text of its own builds a table for itself. Names
// are needed only for printing, so an object never pays for parsing its names,
// nor even for asking for its type's table: it keeps the function that answers
// the table and calls it when the names are read.
class Names {
public:
    Names() = default;
    // Refers to the table of a type, which the function answers.
    explicit Names(NamesTable table) : table_(table) {}
    // A table of this object's own, from the text (none for null).
    explicit Names(const char* text);
    Names(const Names& other);
    Names& operator=(const Names& other);
    ~Names() = default;

    const NamesMap& Map() const { return own_ ? *own_ : table_(); }
    // Adds the other's names for the indices this table lacks.
    void Merge(const NamesMap& other);

private:
    NamesTable table_ = &NoNames;
    std::unique_ptr<NamesMap> own_;
};

}  // namespace x691
