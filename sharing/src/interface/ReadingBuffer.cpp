/*
 * Holds received bytes per connection handle until a reader fetches them. Append stores bytes and
 * wakes readers, and Receive takes them out, sleeping if asked to while there are none. One mutex
 * guards all channels, and each channel has its own condition variable. A closed channel takes no
 * more bytes and no longer lets readers sleep.
 */
#include "glimra/interface/ReadingBuffer.h"

#include <cstring>

#include "glimra/interface/GrowBuffer.h"

namespace glimra {

ReadingBuffer& ReadingBuffer::Instance()
{
    static ReadingBuffer buffer;
    return buffer;
}

ReadingBuffer::Channel::Channel()
{
    bytes.Reserve(kInitialReserve);
}

// Read bytes are only skipped at first and erased once they make up half the buffer, which saves
// moving memory on small reads. With 100 bytes, a read of 30 just sets the offset to 30; a second
// read of 30 reaches 60, so 60 bytes are erased and 40 remain at offset 0.
unsigned long ReadingBuffer::Channel::Take(void* buffer, unsigned long length)
{
    unsigned long n = Size() < length ? Size() : length;
    if (n == 0) return 0;
    std::memcpy(buffer, bytes.data + readOffset, n);
    readOffset += static_cast<std::uint32_t>(n);
    if (readOffset == bytes.size) {
        bytes.size = 0;
        readOffset = 0;
    } else if (readOffset >= bytes.size / 2) {
        bytes.Erase(0, readOffset);
        readOffset = 0;
    }
    // The signal has been served; left set, it would make the next waiting Receive on an empty
    // channel return 0 at once.
    signalled = false;
    return n;
}

ReadingBuffer::~ReadingBuffer()
{
    std::lock_guard guard(lock_);
    for (auto& [handle, channel] : channels_) {
        channel->closed = true;
        channel->wake.notify_all();
    }
    channels_.clear();
}

// The caller must hold lock_.
std::shared_ptr<ReadingBuffer::Channel> ReadingBuffer::Find(unsigned long handle)
{
    auto found = channels_.find(handle);
    return found != channels_.end() ? found->second : nullptr;
}

void ReadingBuffer::AddChannel(unsigned long handle)
{
    std::lock_guard guard(lock_);
    // Adding a handle again keeps its channel and the unread bytes in it.
    if (!channels_.contains(handle)) channels_.emplace(handle, std::make_shared<Channel>());
}

void ReadingBuffer::RemoveChannel(unsigned long handle)
{
    std::lock_guard guard(lock_);
    auto found = channels_.find(handle);
    if (found == channels_.end()) return;
    // Set before the wake-up, because a sleeping reader goes on only if it finds the channel
    // signalled or closed.
    found->second->closed = true;
    found->second->wake.notify_all();
    channels_.erase(found);
}

bool ReadingBuffer::HasChannel(unsigned long handle)
{
    std::lock_guard guard(lock_);
    return channels_.contains(handle);
}

ReadingBuffer::Appended ReadingBuffer::Append(unsigned long handle, const void* data, unsigned long length)
{
    std::lock_guard guard(lock_);
    auto channel = Find(handle);
    if (channel == nullptr || channel->closed) return Appended::NoChannel;
    Appended result = Appended::Kept;
    // Comparing with the room left, instead of adding length to the size, cannot wrap around for a
    // huge length.
    if (length > kChannelLimit - channel->Size()) {
        // The stream cannot go on without these bytes, so the channel ends
        // here: its reader gets 0 from now on, as on a closed transport.
        channel->closed = true;
        channel->bytes.size = 0;
        channel->bytes.Compact();
        channel->readOffset = 0;
        result = Appended::Overflow;
    } else if (data != nullptr && length > 0) {
        Grow(channel->bytes, static_cast<std::uint32_t>(length));
        channel->bytes.Append(data, static_cast<std::uint32_t>(length));
    }
    channel->signalled = true;
    channel->wake.notify_all();
    return result;
}

long ReadingBuffer::Receive(unsigned long handle, void* buffer, unsigned long length, bool wait)
{
    std::unique_lock guard(lock_);
    auto channel = Find(handle);
    if (channel == nullptr) return 0;
    unsigned long n = channel->Take(buffer, length);
    // With wait set, only an open, empty channel goes on to sleep.
    if (n > 0 || !wait || channel->closed) return static_cast<long>(n);

    // The shared pointer keeps the channel alive while this reader sleeps,
    // even when it is removed meanwhile.
    channel->wake.wait(guard, [&] { return channel->signalled || channel->closed; });
    channel->signalled = false;
    // This can still yield 0: the channel was closed, another reader was faster, or an empty
    // Append gave the signal.
    return static_cast<long>(channel->Take(buffer, length));
}

unsigned long ReadingBuffer::NumOfBytesToReceive(unsigned long handle)
{
    std::lock_guard guard(lock_);
    auto channel = Find(handle);
    return channel != nullptr ? channel->Size() : 0;
}

}  // namespace glimra
