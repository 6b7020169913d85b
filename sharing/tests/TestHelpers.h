#pragma once

// Small helpers of the sharing tests: bytes written as hex, values described
// as text for readable comparisons, and the error a call raised.

#include <cstdint>
#include <string>
#include <vector>

#include "glimra/interface/CriticalException.h"
#include "glimra/interface/GlimraException.h"
#include "glimra/pixels/PixelFormat.h"
#include "glimra/region/Region.h"

namespace glimra {

// "04 00 ff" -> {4, 0, 255}; spaces are ignored.
std::vector<uint8_t> Hex(const std::string& text);
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b);
std::vector<uint8_t> Text(const std::string& text);

// What a call raised: category * 1000 + code of a GlimraException, -code of a
// CriticalException, 0 when it returned.
template <typename Call>
int ErrorOf(Call call)
{
    try {
        call();
    } catch (const GlimraException& e) {
        return e.Category() * 1000 + e.Code();
    } catch (const CriticalException& e) {
        return -e.Code();
    }
    return 0;
}

std::string Describe(const PixelFormat& format);
std::string Describe(const Rect& rect);
// The region's boxes in their banded order, separated by blanks.
std::string Describe(const Region& region);
std::string Describe(const std::vector<Rect>& rects);

}  // namespace glimra
