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

// The names table a CHOICE or ENUMERATED object prints with. A generated type
// builds its table once, on first use, and every object of the type refers to
// it; an object given a names text of its own builds a table for itself. Names
// are needed only for printing, so an object never pays for parsing its names.
class Names {
public:
    Names();
    // Refers to a table that outlives the object (a type's static table).
    explicit Names(const NamesMap& shared) : map_(&shared) {}
    // A table of this object's own, from the text (none for null).
    explicit Names(const char* text);
    Names(const Names& other);
    Names& operator=(const Names& other);
    ~Names() = default;

    const NamesMap& Map() const { return *map_; }
    // Adds the other's names for the indices this table lacks.
    void Merge(const NamesMap& other);

private:
    const NamesMap* map_;
    std::unique_ptr<NamesMap> own_;
};

}  // namespace x691
