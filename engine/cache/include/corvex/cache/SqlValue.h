#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace corvex {

// One value of a cache row or statement parameter: NULL, an integer, a real
// number (dates are OLE automation dates) or a text.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;
using SqlRow = std::vector<SqlValue>;

}  // namespace corvex
