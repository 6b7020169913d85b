#pragma once

namespace glimra {

// Called by an input stream while it waits for bytes and the transport has none,
// so that its thread can go on handling its other messages meanwhile.
class StreamWaitCallback {
public:
    virtual ~StreamWaitCallback() = default;
    virtual bool WaitForData() = 0;
};

}  // namespace glimra
