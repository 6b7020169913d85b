#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace glimra {

// Adds in 64 bits and saturates at the 32-bit range, so that coordinates far
// outside any screen stay ordered instead of wrapping around.
constexpr int32_t SaturatedAdd(int32_t a, int64_t b)
{
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// A screen position or a distance between two positions.
struct Point {
    int32_t x = 0;
    int32_t y = 0;

    constexpr Point() = default;
    constexpr Point(int32_t px, int32_t py) : x(px), y(py) {}

    constexpr Point operator+(const Point& other) const { return {SaturatedAdd(x, other.x), SaturatedAdd(y, other.y)}; }
    constexpr Point operator-(const Point& other) const
    {
        return {SaturatedAdd(x, -int64_t{other.x}), SaturatedAdd(y, -int64_t{other.y})};
    }
    constexpr bool operator==(const Point&) const = default;
};

}  // namespace glimra
