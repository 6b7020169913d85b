#pragma once

struct _XDisplay;

namespace glimra {

// Catches the X protocol errors of one connection on the calling thread while
// it lives, so that Xlib's default handler, which ends the process, never sees
// them. Errors of other connections or threads go to the handler that was
// installed before the first trap. Traps may nest and may live on several
// threads at once; the last one to end puts the earlier handler back.
class XErrorTrap {
public:
    explicit XErrorTrap(_XDisplay* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits until the server has handled every request sent so far; true when
    // none of the requests made under the trap failed.
    bool Sync();
    // True when an error has been caught (without waiting for the server).
    bool Failed() const { return errorCode_ != 0; }
    // The first error caught (an X error code such as BadMatch), 0 for none.
    int ErrorCode() const { return errorCode_; }

private:
    friend struct XErrorTrapHandler;

    _XDisplay* display_;
    XErrorTrap* outer_;
    int errorCode_ = 0;
};

}  // namespace glimra
