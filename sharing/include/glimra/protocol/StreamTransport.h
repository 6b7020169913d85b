#pragma once

#include "glimra/interface/Export.h"

namespace glimra {

// The byte transport under the sharing streams: one ordered byte stream per
// handle. The library's interface object implements it over the engine's data
// stream; tests implement it over memory.
//
// A negative result from Receive or Send is a failure; the streams look at
// errno then and repeat the call only when it is EINTR.
class GLIMRA_API StreamTransport {
public:
    virtual ~StreamTransport() = default;

    // Copies at most `length` waiting bytes and returns their number. With
    // `wait` set and nothing waiting it blocks until bytes arrive; it returns 0
    // only when the handle has no bytes to come any more.
    virtual long Receive(unsigned long handle, void* buffer, unsigned long length, bool wait) = 0;
    // Takes the bytes for sending and returns how many it took.
    virtual long Send(unsigned long handle, const void* data, unsigned long length) = 0;
    virtual unsigned long NumOfBytesToReceive(unsigned long handle) = 0;
};

}  // namespace glimra
