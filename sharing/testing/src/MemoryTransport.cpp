/*
 * Keeps byte queues per handle in place of a real connection. Send hands its bytes to the linked
 * peer's Deliver within the same call, or else stores them until TakeSent; Receive empties what
 * Deliver queued. Injected failures are counted down first and leave the queues as they were.
 */
#include "glimra/testing/MemoryTransport.h"

#include <algorithm>
#include <cerrno>

namespace glimra {

long MemoryTransport::Receive(unsigned long handle, void* buffer, unsigned long length, bool /*wait*/)
{
    // The queued bytes stay, so a repeated call still gets them.
    if (receiveFailures_ > 0) {
        --receiveFailures_;
        errno = receiveError_;
        return -1;
    }
    std::deque<uint8_t>& queue = incoming_[handle];
    size_t n = std::min<size_t>(length, queue.size());
    std::copy_n(queue.begin(), n, static_cast<uint8_t*>(buffer));
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<long>(n);
}

long MemoryTransport::Send(unsigned long handle, const void* data, unsigned long length)
{
    if (sendFailures_ > 0) {
        --sendFailures_;
        errno = sendError_;
        return -1;
    }
    // Failed sends have returned above and are not counted here.
    sendSizes_.push_back(length);
    auto link = links_.find(handle);
    if (link != links_.end()) {
        link->second.peer->Deliver(link->second.handle, data, length);
    } else {
        const auto* bytes = static_cast<const uint8_t*>(data);
        sent_[handle].insert(sent_[handle].end(), bytes, bytes + length);
    }
    return static_cast<long>(length);
}

unsigned long MemoryTransport::NumOfBytesToReceive(unsigned long handle)
{
    // A lookup with find adds no empty queue for an unknown handle.
    auto queue = incoming_.find(handle);
    return queue == incoming_.end() ? 0 : queue->second.size();
}

void MemoryTransport::Deliver(unsigned long handle, const void* data, size_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    incoming_[handle].insert(incoming_[handle].end(), bytes, bytes + length);
}

std::vector<uint8_t> MemoryTransport::TakeSent(unsigned long handle)
{
    std::vector<uint8_t> bytes;
    bytes.swap(sent_[handle]);
    return bytes;
}

void MemoryTransport::Link(unsigned long handle, MemoryTransport& peer, unsigned long peerHandle)
{
    // Links one direction and keeps a bare pointer, so the peer must outlive its use here.
    links_[handle] = PeerLink{&peer, peerHandle};
}

}  // namespace glimra
