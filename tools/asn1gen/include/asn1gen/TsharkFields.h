#pragma once

// The fields of tshark's dissection as a test compares them: one protocol's
// tree as a list of names and shown values, and its text for a failure message.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "x691/testing/TsharkOracle.h"

namespace asn1gen {

using TsharkFields = std::vector<std::pair<std::string, std::string>>;

// The fields whose names start with the protocol's prefix (such as "h245."),
// in order, less those whose names hold one of the parts left out (the nodes
// of lists and sequences, which only count their members).
inline TsharkFields ProtocolFields(const x691::testing::TsharkResult& result, const std::string& prefix,
                                   std::initializer_list<const char*> leftOut)
{
    TsharkFields fields;
    for (const auto& field : result.fields) {
        if (field.name.rfind(prefix, 0) != 0)
            continue;
        bool kept = true;
        for (const char* part : leftOut)
            kept = kept && field.name.find(part) == std::string::npos;
        if (kept)
            fields.emplace_back(field.name, field.show);
    }
    return fields;
}

// One "name=show" line a field.
inline std::string FieldLines(const TsharkFields& fields)
{
    std::string text;
    for (const auto& [name, show] : fields)
        text += name + "=" + show + "\n";
    return text;
}

}  // namespace asn1gen
