#pragma once

#include <algorithm>

#include "x691/OwnedList.h"

namespace x691 {

// Compares two lists of values pairwise; when the common part is equal, the
// shorter list comes first.
inline int CompareLists(const OwnedList& a, const OwnedList& b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const int order = a[i]->Compare(*b[i]);
        if (order != 0)
            return order;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace x691
