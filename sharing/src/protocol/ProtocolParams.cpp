/*
 * Holds the settings of one connection and changes them as the peer's messages come in. It also
 * exchanges the fixed-length greeting: the incoming one is gathered in greeting_ over as many
 * calls as its bytes take to arrive.
 */
#include "glimra/protocol/ProtocolParams.h"

#include "glimra/interface/GlimraException.h"
#include "glimra/pixels/PixelFormatCheck.h"
#include "glimra/protocol/InStream.h"
#include "glimra/protocol/OutStream.h"
#include "glimra/protocol/StreamCodes.h"

namespace glimra {

bool ProtocolParams::ReadGreeting(InStream& in, bool& done, bool wait)
{
    // The greeting is already whole: nothing is read and done keeps the caller's value.
    if (greetingPosition_ == static_cast<int>(kGreetingLength)) return false;
    done = false;
    if (in.Check(1, 1, wait) == 0) return true;
    do {
        // The loop goes on only while more bytes are at hand, so it does not wait after the first.
        greeting_[greetingPosition_++] = static_cast<char>(in.ReadU8());
    } while (greetingPosition_ < static_cast<int>(kGreetingLength) && in.DataAvailable());
    if (greetingPosition_ == static_cast<int>(kGreetingLength)) {
        greeting_[kGreetingLength] = '\0';
        done = true;
    }
    return true;
}

void ProtocolParams::WriteGreeting(OutStream& out)
{
    out.WriteBytes(kGreeting, kGreetingLength);
    out.Flush();
}

void ProtocolParams::SetPixelFormat(const PixelFormat& format)
{
    pixelFormat = format;
    if (format.bpp != 8 && format.bpp != 16 && format.bpp != 32)
        throw GlimraException(kUnsupportedPixelDepthCategory, 0);
    // Channels no pixel can hold would make every table built from the
    // format index or shift out of range.
    if (!HasPossibleChannels(format)) throw GlimraException(kUnsupportedPixelDepthCategory, 0);
}

void ProtocolParams::SetEncodings(int count, const int32_t* encodings)
{
    useCopyRect = false;
    supportsLocalCursor = false;
    supportsDesktopResize = false;
    // Set whatever the list says, so an empty list, too, leaves ZRLE; the three abilities last
    // only as long as the latest list names them.
    currentEncoding = kEncodingZrle;
    for (int i = count - 1; i >= 0; --i) {
        switch (encodings[i]) {
        case kEncodingCopyRect: useCopyRect = true; break;
        case kEncodingCursor: supportsLocalCursor = true; break;
        case kEncodingDesktopSize: supportsDesktopResize = true; break;
        default: break;
        }
    }
}

}  // namespace glimra
