#include "ctl/ThreadBlocks.h"

#include <cstdint>
#include <new>

// Under ThreadSanitizer and MemorySanitizer every block goes through the
// allocator they watch; under AddressSanitizer the free lists stay, with their
// blocks poisoned while they wait, so that a use after free is still caught.
#if defined(__SANITIZE_THREAD__)
#define CTL_PLAIN_ALLOCATION 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CTL_PLAIN_ALLOCATION 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__)
#define CTL_POISONED_LISTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CTL_POISONED_LISTS 1
#endif
#endif

#ifdef CTL_POISONED_LISTS
#include <sanitizer/asan_interface.h>
#define CTL_POISON(block, n) ASAN_POISON_MEMORY_REGION(block, n)
#define CTL_UNPOISON(block, n) ASAN_UNPOISON_MEMORY_REGION(block, n)
#else
#define CTL_POISON(block, n) ((void)(block), (void)(n))
#define CTL_UNPOISON(block, n) ((void)(block), (void)(n))
#endif

namespace ctl::blocks {

#ifndef CTL_PLAIN_ALLOCATION
namespace {

// Freed blocks, one list per size in steps of 16 octets. A block is kept by
// the thread that frees it and handed out again by that thread only; each list
// is capped, so that a thread keeps at most a few hundred KiB however much it
// dropped. The lists go back to the allocator when the thread ends; a block
// freed after that goes straight back too.
constexpr std::size_t kStep = 16;
constexpr std::size_t kLists = kListedUpTo / kStep;
constexpr std::size_t kKeptOctets = 16384;
// Larger blocks (the bodies of the larger messages, made and dropped with each
// message) are kept too: a few, each by its exact size.
constexpr std::size_t kLargeSlots = 4;
constexpr std::size_t kLargestKept = 16384;

struct FreeBlock {
    FreeBlock* next;
};

struct LargeBlock {
    void* block;
    std::size_t size;
};

struct FreeLists {
    FreeBlock* head[kLists];
    std::uint32_t count[kLists];
    LargeBlock large[kLargeSlots];
    bool open;
    bool closed;
};

constinit thread_local FreeLists freeLists{};

std::size_t ListOf(std::size_t size)
{
    return (size + kStep - 1) / kStep - 1;
}

std::size_t BlockSize(std::size_t list)
{
    return (list + 1) * kStep;
}

struct FreeListsCloser {
    ~FreeListsCloser()
    {
        freeLists.closed = true;
        freeLists.open = false;
        for (std::size_t i = 0; i < kLists; ++i) {
            while (FreeBlock* block = freeLists.head[i]) {
                CTL_UNPOISON(block, BlockSize(i));
                freeLists.head[i] = block->next;
                ::operator delete(block);
            }
            freeLists.count[i] = 0;
        }
        for (LargeBlock& slot : freeLists.large) {
            if (slot.block) {
                CTL_UNPOISON(slot.block, slot.size);
                ::operator delete(slot.block);
                slot = LargeBlock{};
            }
        }
    }
};

// Registers the hand-back of the thread's blocks at its end; false once the
// thread is ending, when nothing may be kept any more.
bool KeepBlocks()
{
    if (freeLists.closed)
        return false;
    if (!freeLists.open) {
        static thread_local FreeListsCloser closer;
        freeLists.open = true;
    }
    return true;
}

bool IsListed(std::size_t size)
{
    return size - 1 < kStep * kLists;
}

// Whether a list may keep one more block.
bool HasRoom(std::size_t list)
{
    return (freeLists.count[list] + 1) * BlockSize(list) <= kKeptOctets;
}

void PushBlock(void* block, std::size_t list)
{
    auto* freed = static_cast<FreeBlock*>(block);
    // A waiting block is poisoned past its link. The link stays readable: the
    // leak check follows no pointer kept in poisoned memory, and would take
    // every block behind the first of a list for a leak while a thread that
    // keeps them is still running at exit.
    CTL_UNPOISON(freed, sizeof(FreeBlock));
    freed->next = freeLists.head[list];
    CTL_POISON(reinterpret_cast<unsigned char*>(freed) + sizeof(FreeBlock), BlockSize(list) - sizeof(FreeBlock));
    freeLists.head[list] = freed;
    ++freeLists.count[list];
}

// The ways of Take and Give past their free-list fast paths.
[[gnu::noinline]] void* NewBlock(std::size_t size)
{
    if (IsListed(size)) {
        // The octets past the size asked stay out of reach, as they would be
        // in a block of exactly that size.
        auto* block = static_cast<unsigned char*>(::operator new(BlockSize(ListOf(size))));
        CTL_POISON(block + size, BlockSize(ListOf(size)) - size);
        return block;
    }
    if (size <= kLargestKept) {
        for (LargeBlock& slot : freeLists.large) {
            if (slot.block && slot.size == size) {
                // The block as it was kept: any use past it stays poisoned.
                CTL_UNPOISON(slot.block, slot.size);
                void* block = slot.block;
                slot = LargeBlock{};
                return block;
            }
        }
    }
    return ::operator new(size);
}

[[gnu::noinline]] void DeleteBlock(void* block, std::size_t size) noexcept
{
    if (!block)
        return;
    if (IsListed(size)) {
        const std::size_t list = ListOf(size);
        if (HasRoom(list) && KeepBlocks()) {
            PushBlock(block, list);
            return;
        }
    } else if (size <= kLargestKept) {
        for (LargeBlock& slot : freeLists.large) {
            if (!slot.block) {
                if (!KeepBlocks())
                    break;
                CTL_POISON(block, size);
                slot = LargeBlock{block, size};
                return;
            }
        }
    }
    ::operator delete(block);
}

}  // namespace

void* Take(std::size_t size)
{
    if (IsListed(size)) {
        const std::size_t list = ListOf(size);
        if (FreeBlock* block = freeLists.head[list]) {
            // Only the size asked is usable, which may be less than the
            // link's own size.
            freeLists.head[list] = block->next;
            --freeLists.count[list];
            CTL_POISON(block, BlockSize(list));
            CTL_UNPOISON(block, size);
            return block;
        }
    }
    return NewBlock(size);
}

void Give(void* block, std::size_t size) noexcept
{
    // Open: the thread keeps blocks and is not ending.
    if (block && IsListed(size) && freeLists.open) {
        const std::size_t list = ListOf(size);
        if (HasRoom(list)) {
            PushBlock(block, list);
            return;
        }
    }
    DeleteBlock(block, size);
}
#else
void* Take(std::size_t size)
{
    return ::operator new(size);
}

void Give(void* block, std::size_t) noexcept
{
    ::operator delete(block);
}
#endif

}  // namespace ctl::blocks
