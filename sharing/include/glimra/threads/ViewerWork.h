#pragma once

#include <functional>
#include <memory>

#include "platform/msgloop/Message.h"

namespace glimra {

class DisplayInterface;

// What the viewer thread hosts: the main display threads that run the viewer
// of each handle. Built on the viewer thread; its destruction waits until
// those threads have ended.
class ViewerWork {
public:
    using Factory = std::function<std::unique_ptr<ViewerWork>(DisplayInterface& display, unsigned long handle)>;

    virtual ~ViewerWork() = default;

    // Bytes arrived for the handle in the message's lParam.
    virtual void OnConnectionData(const platform::msgloop::Message& message) = 0;

    static std::unique_ptr<ViewerWork> Create(DisplayInterface& display, unsigned long handle);
    // Builds the work of the viewer threads started from now on; an empty
    // factory restores the library's own.
    static void SetFactoryForTesting(Factory factory);
};

}  // namespace glimra
