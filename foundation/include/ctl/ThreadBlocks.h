#pragma once

#include <cstddef>

namespace ctl::blocks {

// Memory blocks kept per thread for reuse. The codec's values and small byte
// buffers are made and dropped by the thousand for each message; a thread
// keeps the blocks it frees (capped, per size) and hands them out again, which
// costs far less than the general allocator. Any thread may free a block that
// another took. Take never returns null (it throws std::bad_alloc, as new
// does); Give takes the size that Take was given, and null.
void* Take(std::size_t size);
void Give(void* block, std::size_t size) noexcept;

// Sizes the lists serve; larger blocks are kept only a few at a time.
constexpr std::size_t kListedUpTo = 512;

}  // namespace ctl::blocks
