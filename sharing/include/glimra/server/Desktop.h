#pragma once

#include <cstddef>
#include <cstdint>

namespace glimra {

class SharingServer;

// What the sharing server shares: it is started when the first viewer has
// passed the greeting, hands the server its frame and changes, and takes the
// viewers' input. The base does nothing; the real desktop is SharedDesktop.
class Desktop {
public:
    virtual void Start() {}
    virtual void Stop() {}
    // (x, y) in frame coordinates; mask as the viewer sent it.
    virtual void PointerEvent(int /*x*/, int /*y*/, int /*buttonMask*/) {}
    virtual void KeyEvent(uint32_t /*keysym*/, bool /*down*/) {}
    virtual void ClientCutText(const char* /*text*/, size_t /*length*/) {}
    // A viewer has asked for an update: the changes collected so far are to
    // be moved into the server soon.
    virtual void RequestUpdate() {}
    virtual void GetFbSize(int& width, int& height) = 0;
    virtual ~Desktop() = default;
    // Not owned; null forgets the server.
    virtual void SetServer(SharingServer* server) { server_ = server; }

protected:
    SharingServer* server_ = nullptr;
};

}  // namespace glimra
