#pragma once

#include <cstdint>
#include <string>

#include "glimra/pixels/PixelFormat.h"
#include "glimra/protocol/StreamFormat.h"

namespace glimra {

class InStream;
class OutStream;

// What both ends of a sharing stream keep about it: the framebuffer, the pixel
// format on the wire, the desktop name and what the viewer said it understands.
class ProtocolParams {
public:
    // Collects the peer's greeting without looking at it. Returns false when
    // the greeting was complete before the call; otherwise `done` tells
    // whether all its bytes are in. The first byte is waited for when `wait`
    // is set; further bytes are taken only while they are buffered.
    bool ReadGreeting(InStream& in, bool& done, bool wait = true);
    // Writes this side's greeting and flushes.
    void WriteGreeting(OutStream& out);
    // Stores the format; one whose bits per pixel are not 8, 16 or 32, or
    // whose true-colour channels do not fit its pixels, is then refused (the
    // connection ends).
    void SetPixelFormat(const PixelFormat& format);
    // Records which of CopyRect and the two pseudo-encodings the viewer
    // listed. Pixels are always sent in ZRLE, whatever the list holds.
    void SetEncodings(int count, const int32_t* encodings);

    const char* Greeting() const { return greeting_; }
    int GreetingPosition() const { return greetingPosition_; }

    int majorVersion = 3;
    int minorVersion = 7;
    int width = 0;
    int height = 0;
    bool useCopyRect = false;
    bool supportsLocalCursor = false;
    bool supportsDesktopResize = false;
    PixelFormat pixelFormat;
    std::string name;
    int currentEncoding = kEncodingZrle;

private:
    char greeting_[kGreetingLength + 1] = {};
    int greetingPosition_ = 0;
};

}  // namespace glimra
