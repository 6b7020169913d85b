#pragma once

#include <cstdint>

#include "ctl/MemoryBuffer.h"

namespace glimra {

// Makes room for `length` more bytes, doubling the capacity when it must
// grow: buffers that take many appends would otherwise copy their whole
// content on each one.
inline void Grow(ctl::MemoryBuffer& buffer, std::uint32_t length)
{
    const std::uint64_t needed = std::uint64_t{buffer.size} + length;
    if (needed <= buffer.capacity) return;
    std::uint64_t doubled = std::uint64_t{buffer.capacity} * 2;
    buffer.Reserve(static_cast<std::uint32_t>(doubled > needed && doubled <= UINT32_MAX ? doubled : needed));
}

}  // namespace glimra
