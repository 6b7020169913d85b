#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "glimra/protocol/StreamTransport.h"

namespace glimra {

// A transport over memory for tests and fuzzers. Bytes handed to Deliver wait
// for Receive; bytes sent are kept per handle, or passed straight to a linked
// peer. Nothing blocks: a waiting Receive with nothing queued returns 0, as a
// transport does whose handle will bring no more bytes.
class MemoryTransport : public StreamTransport {
public:
    long Receive(unsigned long handle, void* buffer, unsigned long length, bool wait) override;
    long Send(unsigned long handle, const void* data, unsigned long length) override;
    unsigned long NumOfBytesToReceive(unsigned long handle) override;

    // Bytes arriving for a handle.
    void Deliver(unsigned long handle, const void* data, size_t length);
    void Deliver(unsigned long handle, const std::vector<uint8_t>& bytes) { Deliver(handle, bytes.data(), bytes.size()); }
    // Takes what was sent on a handle and not passed to a peer.
    std::vector<uint8_t> TakeSent(unsigned long handle);
    // From now on, what is sent on `handle` arrives at `peer` for `peerHandle`.
    void Link(unsigned long handle, MemoryTransport& peer, unsigned long peerHandle);

    // Failure injection: the next `count` calls fail with the given errno.
    void FailReceives(int count, int error) { receiveFailures_ = count; receiveError_ = error; }
    void FailSends(int count, int error) { sendFailures_ = count; sendError_ = error; }
    // Sizes of the Send calls so far, for tests of buffering.
    const std::vector<size_t>& SendSizes() const { return sendSizes_; }

private:
    struct PeerLink {
        MemoryTransport* peer;
        unsigned long handle;
    };

    std::map<unsigned long, std::deque<uint8_t>> incoming_;
    std::map<unsigned long, std::vector<uint8_t>> sent_;
    std::map<unsigned long, PeerLink> links_;
    std::vector<size_t> sendSizes_;
    int receiveFailures_ = 0;
    int receiveError_ = 0;
    int sendFailures_ = 0;
    int sendError_ = 0;
};

}  // namespace glimra
