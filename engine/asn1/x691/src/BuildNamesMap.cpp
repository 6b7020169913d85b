/*
 * Parses lists of names into tables from number to name, and lets an object use a shared table or
 * one of its own. A copied Names gets its own duplicate of an owned table, so later merges do not
 * affect the source.
 */
#include "x691/BuildNamesMap.h"

#include <cstdlib>

namespace x691 {

// A word takes the number after the previous word's unless it sets one with "=": "a b=5 c" gives a
// 0, b 5 and c 6. The first name for a number stays, and later ones are ignored.
void BuildNamesMap(const ctl::String& names, NamesMap& map)
{
    ctl::String text = names;
    text.Trim();
    // The added blank ends the last word like the others, so the loop needs no special case for
    // it.
    text += ' ';
    unsigned index = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t blank = text.find(' ', position);
        if (blank == ctl::String::npos)
            break;
        ctl::String word(text.substr(position, blank - position));
        word.Trim();
        ctl::String name = word;
        const std::size_t equals = word.find('=');
        if (equals != ctl::String::npos) {
            name = word.substr(0, equals);
            index = static_cast<unsigned>(std::atoi(word.c_str() + equals + 1));
        }
        ctl::String existing;
        if (!map.Find(index, existing))
            map.Put(index, name);
        ++index;
        position = blank + 1;
    }
}

const NamesMap& NoNames()
{
    static const NamesMap none;
    return none;
}

Names::Names(const char* text)
{
    if (text) {
        own_ = std::make_unique<NamesMap>();
        BuildNamesMap(ctl::String(text), *own_);
    }
}

Names::Names(const Names& other)
    : table_(other.table_), own_(other.own_ ? std::make_unique<NamesMap>(*other.own_) : nullptr)
{
}

Names& Names::operator=(const Names& other)
{
    if (this != &other) {
        own_ = other.own_ ? std::make_unique<NamesMap>(*other.own_) : nullptr;
        table_ = other.table_;
    }
    return *this;
}

// Adds only numbers that are absent here; where both tables name a number, the present name wins.
void Names::Merge(const NamesMap& other)
{
    const NamesMap& map = Map();
    if (&other == &map)
        return;
    bool missing = false;
    ctl::String present;
    for (const auto& [index, name] : other) {
        if (!map.Find(index, present)) {
            missing = true;
            break;
        }
    }
    if (!missing)
        return;
    // The shared table stays as it is: the merged names go into a table of
    // this object's own.
    auto merged = std::make_unique<NamesMap>();
    for (const auto& [index, name] : map)
        merged->Put(index, name);
    for (const auto& [index, name] : other) {
        if (!merged->Find(index, present))
            merged->Put(index, name);
    }
    // Replaced only now, since map may refer to the table that own_ held until here.
    own_ = std::move(merged);
}

}  // namespace x691
