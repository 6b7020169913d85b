#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "x691/ASNType.h"

namespace x691 {

// Compares two lists of values pairwise; when the common part is equal, the
// shorter list comes first.
inline int CompareLists(const std::vector<std::unique_ptr<ASNType>>& a, const std::vector<std::unique_ptr<ASNType>>& b)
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
