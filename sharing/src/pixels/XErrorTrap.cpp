#include "glimra/pixels/XErrorTrap.h"

#include <X11/Xlib.h>

#include <mutex>

namespace glimra {

namespace {

std::mutex handlerLock;
int activeTraps = 0;
XErrorHandler earlierHandler = nullptr;
// The innermost trap of this thread; every connection is used by one thread
// at a time, and Xlib calls the handler on the thread that reads the error.
thread_local XErrorTrap* innermost = nullptr;

}  // namespace

struct XErrorTrapHandler {
    static int Handle(Display* display, XErrorEvent* error)
    {
        for (XErrorTrap* trap = innermost; trap != nullptr; trap = trap->outer_) {
            if (trap->display_ != display) continue;
            if (trap->errorCode_ == 0) trap->errorCode_ = error->error_code;
            return 0;
        }
        XErrorHandler forward;
        {
            std::lock_guard<std::mutex> lock(handlerLock);
            forward = earlierHandler;
        }
        return forward != nullptr ? forward(display, error) : 0;
    }
};

XErrorTrap::XErrorTrap(Display* display) : display_(display), outer_(innermost)
{
    {
        std::lock_guard<std::mutex> lock(handlerLock);
        if (activeTraps++ == 0) earlierHandler = XSetErrorHandler(XErrorTrapHandler::Handle);
    }
    innermost = this;
}

XErrorTrap::~XErrorTrap()
{
    // Errors of requests made under the trap that the server has not answered
    // yet must still reach this trap; requests that waited for their replies
    // need no further round trip.
    if (LastKnownRequestProcessed(display_) + 1 < XNextRequest(display_)) XSync(display_, False);
    innermost = outer_;
    std::lock_guard<std::mutex> lock(handlerLock);
    if (--activeTraps == 0) {
        XSetErrorHandler(earlierHandler);
        earlierHandler = nullptr;
    }
}

bool XErrorTrap::Sync()
{
    XSync(display_, False);
    return errorCode_ == 0;
}

}  // namespace glimra
