/*
 * Splits a text of names at its blanks and numbers them with a running index.
 */
#include "x691/BuildNamesMap.h"

#include <cstdlib>

namespace x691 {

void BuildNamesMap(const ctl::String& names, NamesMap& map)
{
    ctl::String text = names;
    text.Trim();
    // The added blank ends the last name, so the loop needs no special case for it.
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
        // "a b=5 c" gives 0 a, 5 b and 6 c, as the running index goes on from N.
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

}  // namespace x691
