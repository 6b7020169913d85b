#pragma once

#include "ctl/Map.h"
#include "ctl/String.h"

namespace x691 {

// Index-to-name table of a CHOICE or ENUMERATED type.
using NamesMap = ctl::Map<unsigned int, ctl::String>;

// Fills the map from one text of blank-separated names in module order, each
// followed by a blank. "name=N" gives the name index N and the following names
// N+1, N+2 ...; an index already present keeps its earlier name.
void BuildNamesMap(const ctl::String& names, NamesMap& map);

}  // namespace x691
