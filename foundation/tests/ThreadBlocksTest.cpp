#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "ctl/MemoryBuffer.h"
#include "ctl/ThreadBlocks.h"

// Nested, since a compiler without __has_feature (GCC 12) rejects a call of it
// even on the unevaluated side of &&.
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef UNDER_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kPlainAllocation = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kPlainAllocation = true;
#else
constexpr bool kPlainAllocation = false;
#endif
#else
constexpr bool kPlainAllocation = false;
#endif

// Runs the body on a thread of its own, whose lists start empty.
template <typename Body>
void OnFreshThread(Body body)
{
    std::thread thread(body);
    thread.join();
}

}  // namespace

TEST(ThreadBlocks, AThreadHandsOutAgainTheBlocksItFreedBySizeClass)
{
    if (kPlainAllocation)
        GTEST_SKIP() << "under ThreadSanitizer every block comes from the allocator it watches";
    OnFreshThread([] {
        void* kept = ctl::blocks::Take(40);
        ctl::blocks::Give(kept, 40);
        // 33 to 48 octets share a list; another size does not take the block.
        void* other = ctl::blocks::Take(80);
        EXPECT_NE(other, kept);
        void* again = ctl::blocks::Take(33);
        EXPECT_EQ(again, kept);
        void* fresh = ctl::blocks::Take(40);
        EXPECT_NE(fresh, kept);
        std::memset(again, 0xA5, 33);
        std::memset(fresh, 0x5A, 40);
        ctl::blocks::Give(again, 33);
        ctl::blocks::Give(fresh, 40);
        ctl::blocks::Give(other, 80);
        ctl::blocks::Give(nullptr, 16);
    });
}

// Buffers made on one thread and dropped on another (as a receive buffer
// handed to a worker is) keep their bytes, and neither thread's kept blocks
// are handed out twice; the leak check sees every block back at thread end.
TEST(ThreadBlocks, BuffersMadeOnOneThreadAndFreedOnAnotherStayWhole)
{
    std::vector<ctl::MemoryBuffer> made;
    OnFreshThread([&] {
        for (std::uint32_t i = 0; i < 2000; ++i) {
            const std::uint32_t size = 1 + (i * 37) % 700;
            ctl::MemoryBuffer buffer;
            buffer.Reserve(size);
            std::memset(buffer.data, static_cast<int>(i & 0xFF), size);
            buffer.size = size;
            made.push_back(std::move(buffer));
        }
    });
    OnFreshThread([&] {
        const auto byteOf = [](std::uint32_t i) { return static_cast<unsigned char>(i & 0xFF); };
        const auto whole = [&](const ctl::MemoryBuffer& buffer, std::uint32_t i) {
            if (buffer.size != 1 + (i * 37) % 700)
                return false;
            for (std::uint32_t k = 0; k < buffer.size; ++k) {
                if (buffer.data[k] != byteOf(i))
                    return false;
            }
            return true;
        };
        // Every other buffer is freed here and made again at once, most likely
        // in the block just freed; the others must not be touched by that.
        std::vector<ctl::MemoryBuffer> again;
        for (std::uint32_t i = 0; i < made.size(); i += 2) {
            ASSERT_TRUE(whole(made[i], i)) << i;
            const std::vector<unsigned char> bytes(made[i].data, made[i].data + made[i].size);
            made[i] = ctl::MemoryBuffer();
            again.emplace_back(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        }
        for (std::uint32_t i = 1; i < made.size(); i += 2)
            EXPECT_TRUE(whole(made[i], i)) << i;
        for (std::uint32_t k = 0; k < again.size(); ++k)
            EXPECT_TRUE(whole(again[k], 2 * k)) << 2 * k;
        made.clear();
    });
}

#ifdef UNDER_ADDRESS_SANITIZER
// A kept block stays poisoned past its link until it is handed out again, so
// a use after free is still caught under AddressSanitizer.
TEST(ThreadBlocksDeathTest, AWriteIntoAFreedBufferIsCaught)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* buffer = new ctl::MemoryBuffer("abcdefghijkl", 12);
            unsigned char* block = buffer->data;
            delete buffer;
            block[10] = 'x';
        },
        "use-after-poison");
}

// Blocks kept by a thread that is still running (as at a process's exit) are
// no leak: the leak check reaches every block of a list through its links.
TEST(ThreadBlocks, BlocksKeptByARunningThreadAreNoLeak)
{
    std::mutex lock;
    std::condition_variable changed;
    bool kept = false;
    bool done = false;
    std::thread keeper([&] {
        std::vector<ctl::MemoryBuffer> buffers(5);
        for (ctl::MemoryBuffer& buffer : buffers)
            buffer.Reserve(40);
        buffers.clear();
        std::unique_lock guard(lock);
        kept = true;
        changed.notify_all();
        changed.wait(guard, [&] { return done; });
    });
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return kept; });
    }
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    {
        std::lock_guard guard(lock);
        done = true;
        changed.notify_all();
    }
    keeper.join();
}
#endif
