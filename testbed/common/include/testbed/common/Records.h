#pragma once

#include <cstddef>
#include <vector>

namespace testbed {

// What a double records for its tests, bounded for a long run: once the list
// holds twice the limit, only the last `limit` records stay (0 keeps all).
template <class Record>
void KeepLast(std::vector<Record>& records, std::size_t limit)
{
    if (limit != 0 && records.size() >= 2 * limit)
        records.erase(records.begin(), records.end() - static_cast<std::ptrdiff_t>(limit));
}

// The record limit of the doubles' programs: a long run holds no more.
constexpr std::size_t ProgramRecordLimit = 256;

}  // namespace testbed
