#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "ctl/MemoryBuffer.h"

namespace glimra {

// The receive channels of the process: for every registered handle the bytes
// that came from the network and wait for the library's streams to read them.
class ReadingBuffer {
public:
    // Bytes reserved by every new channel.
    static constexpr std::uint32_t kInitialReserve = 65536;
    // Most bytes a channel holds unread. A reader that falls this far behind
    // has stopped reading: its channel is closed instead of growing further.
    static constexpr std::uint32_t kChannelLimit = 32U << 20;

    static ReadingBuffer& Instance();

    ~ReadingBuffer();

    // Creates the handle's channel unless it has one.
    void AddChannel(unsigned long handle);
    // Removes and frees the handle's channel; a reader waiting on it returns 0.
    void RemoveChannel(unsigned long handle);
    bool HasChannel(unsigned long handle);

    enum class Appended { Kept, NoChannel, Overflow };
    // Appends bytes to the handle's channel and wakes its reader (also for no
    // bytes). Bytes for a handle without a channel, or whose channel was closed
    // before, are dropped; bytes that would pass the channel's limit close it.
    Appended Append(unsigned long handle, const void* data, unsigned long length);
    // Copies at most `length` bytes; with `wait` and nothing buffered, blocks
    // until bytes arrive, the channel is woken, or it goes away.
    long Receive(unsigned long handle, void* buffer, unsigned long length, bool wait);
    unsigned long NumOfBytesToReceive(unsigned long handle);

private:
    struct Channel {
        Channel();
        std::uint32_t Size() const { return bytes.size - readOffset; }
        unsigned long Take(void* buffer, unsigned long length);

        ctl::MemoryBuffer bytes;
        // Bytes before this offset were read already; they are dropped in one
        // move once they make up half the buffer, not on every read.
        std::uint32_t readOffset = 0;
        // The auto-reset event of the channel: set by every append, cleared
        // by every read that takes bytes.
        bool signalled = false;
        bool closed = false;
        std::condition_variable wake;
    };

    std::shared_ptr<Channel> Find(unsigned long handle);

    std::mutex lock_;
    std::map<unsigned long, std::shared_ptr<Channel>> channels_;
};

}  // namespace glimra
