/*
 * Implements two test doubles for the ends of a connection: RecordingSharer on the server side and
 * RecordingViewer on the viewer side. Each overridden handler adds one line of text to calls, so a
 * test can compare a whole exchange in order. Messages about size, format, name, encodings, update
 * requests and initialisation by either end then go on to the base class; input, clipboard,
 * cursor, colour map and rectangle messages are only recorded. Pump drives the sharer through what
 * has been delivered to it.
 */
#include "ProtocolDoubles.h"

namespace glimra {

RecordingSharer::RecordingSharer(MemoryTransport& transport, unsigned long handle)
{
    // Both directions share one transport and handle, so input for the sharer and its replies
    // belong to the same connection.
    SetStreams(std::make_unique<InterfaceInStream>(transport, handle),
               std::make_unique<InterfaceOutStream>(transport, handle));
}

void RecordingSharer::Pump()
{
    // Stops when ProcessIncoming returns false, so several messages delivered at once are handled
    // by one Pump.
    while (ProcessIncoming()) {
    }
}

void RecordingSharer::InitialisationStarted()
{
    calls.push_back("InitialisationStarted");
    // The parameters are filled in here, without a call to the base class, so a test can count on
    // a 1024 x 768 desktop in Format32.
    params_.width = 1024;
    params_.height = 768;
    params_.pixelFormat = Format32();
    params_.name = kDefaultName;
}

void RecordingSharer::ClientInit(bool shared)
{
    // Logged before the base call, so any handler that call triggers in turn is listed after this
    // one.
    calls.push_back(std::string("ClientInit ") + (shared ? "shared" : "exclusive"));
    ServerConnection::ClientInit(shared);
}

void RecordingSharer::SetPixelFormat(const PixelFormat& format)
{
    calls.push_back("SetPixelFormat " + Describe(format));
    ServerConnection::SetPixelFormat(format);
}

void RecordingSharer::SetEncodings(int count, const int32_t* encodings)
{
    std::string line = "SetEncodings";
    for (int i = 0; i < count; ++i) line += " " + std::to_string(encodings[i]);
    calls.push_back(line);
    ServerConnection::SetEncodings(count, encodings);
}

void RecordingSharer::FramebufferUpdateRequest(const Rect& rect, bool incremental)
{
    calls.push_back("FramebufferUpdateRequest " + Describe(rect) + (incremental ? " incremental" : " full"));
    ServerConnection::FramebufferUpdateRequest(rect, incremental);
}

void RecordingSharer::KeyEvent(uint32_t key, bool down)
{
    calls.push_back("KeyEvent " + std::to_string(key) + (down ? " down" : " up"));
}

void RecordingSharer::PointerEvent(int x, int y, int buttonMask)
{
    calls.push_back("PointerEvent " + std::to_string(x) + "," + std::to_string(y) + " mask " +
                    std::to_string(buttonMask));
}

void RecordingSharer::ClientCutText(const char* text, size_t length)
{
    // The text must end with a zero byte, as the string is built without the length. The length is
    // logged as given, with at most 16 characters of the text.
    calls.push_back("ClientCutText " + std::to_string(length) + " " + std::string(text).substr(0, 16));
}

void RecordingViewer::SetDesktopSize(int width, int height)
{
    calls.push_back("SetDesktopSize " + std::to_string(width) + "x" + std::to_string(height));
    ViewerConnection::SetDesktopSize(width, height);
}

void RecordingViewer::SetCursor(const Point& hotspot, int width, int height, const uint8_t* pixels,
                                const uint8_t* mask)
{
    std::string line = "SetCursor hot " + std::to_string(hotspot.x) + "," + std::to_string(hotspot.y) + " size " +
                       std::to_string(width) + "x" + std::to_string(height);
    // An empty cursor need not have any bytes, so they are read only when both sides are positive.
    // The values logged are single bytes, which in wider formats are just part of the first pixel.
    if (width > 0 && height > 0)
        line += " first pixel " + std::to_string(pixels[0]) + " first mask " + std::to_string(mask[0]);
    calls.push_back(line);
}

void RecordingViewer::SetPixelFormat(const PixelFormat& format)
{
    calls.push_back("SetPixelFormat " + Describe(format));
    ViewerConnection::SetPixelFormat(format);
}

void RecordingViewer::SetName(const char* name)
{
    calls.push_back(std::string("SetName ") + name);
    ViewerConnection::SetName(name);
}

void RecordingViewer::ServerInit()
{
    calls.push_back("ServerInit");
    ViewerConnection::ServerInit();
}

void RecordingViewer::BeginRect(const Rect& rect, int encoding)
{
    calls.push_back("BeginRect " + Describe(rect) + " " + std::to_string(encoding));
}

void RecordingViewer::SetColourMapEntries(int first, int count, const uint16_t* rgb)
{
    std::string line = "SetColourMapEntries " + std::to_string(first) + " " + std::to_string(count);
    // Each colour takes three values, so a count of 2 reads rgb[0] to rgb[5].
    for (int i = 0; i < count * 3; ++i) line += " " + std::to_string(rgb[i]);
    calls.push_back(line);
}

void RecordingViewer::ServerCutText(const char* text, size_t length)
{
    calls.push_back("ServerCutText " + std::to_string(length) + " " + std::string(text).substr(0, 16));
}

void RecordingViewer::CopyRect(const Rect& rect, int sourceX, int sourceY)
{
    calls.push_back("CopyRect " + Describe(rect) + " from " + std::to_string(sourceX) + "," + std::to_string(sourceY));
}

}  // namespace glimra
