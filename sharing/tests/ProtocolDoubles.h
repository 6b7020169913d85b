#pragma once

// Both ends of a sharing stream over memory, recording every handler call as
// a line of text.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TestHelpers.h"
#include "glimra/pixels/PixelFormat.h"
#include "glimra/protocol/InterfaceInStream.h"
#include "glimra/protocol/InterfaceOutStream.h"
#include "glimra/protocol/ServerConnection.h"
#include "glimra/testing/MemoryTransport.h"
#include "glimra/viewer/ViewerConnection.h"

namespace glimra {

// A 24-bit display captured as 32 bits per pixel, little-endian, red in bits 16-23.
inline PixelFormat Format32() { return PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0); }

inline constexpr char kDefaultName[] = "Velmora Application Sharing Window";

// The sharer's end of one viewer, with a 1024 x 768 display of Format32().
class RecordingSharer : public ServerConnection {
public:
    RecordingSharer(MemoryTransport& transport, unsigned long handle);

    // Handles everything that can be handled without waiting.
    void Pump();

    void InitialisationStarted() override;
    void ColourMapRequested() override { calls.push_back("ColourMapRequested"); }
    void ClientInit(bool shared) override;
    void SetPixelFormat(const PixelFormat& format) override;
    void SetEncodings(int count, const int32_t* encodings) override;
    void FramebufferUpdateRequest(const Rect& rect, bool incremental) override;
    void KeyEvent(uint32_t key, bool down) override;
    void PointerEvent(int x, int y, int buttonMask) override;
    void ClientCutText(const char* text, size_t length) override;

    std::vector<std::string> calls;
};

// The viewer's end, recording the sharer's messages.
class RecordingViewer : public ViewerConnection {
public:
    explicit RecordingViewer(StreamTransport& transport) : ViewerConnection(transport) {}

    void SetDesktopSize(int width, int height) override;
    void SetCursor(const Point& hotspot, int width, int height, const uint8_t* pixels, const uint8_t* mask) override;
    void SetPixelFormat(const PixelFormat& format) override;
    void SetName(const char* name) override;
    void ServerInit() override;
    void FramebufferUpdateStart() override { calls.push_back("FramebufferUpdateStart"); }
    void FramebufferUpdateEnd() override { calls.push_back("FramebufferUpdateEnd"); }
    void BeginRect(const Rect& rect, int encoding) override;
    void SetColourMapEntries(int first, int count, const uint16_t* rgb) override;
    void Bell() override { calls.push_back("Bell"); }
    void ServerCutText(const char* text, size_t length) override;
    void CopyRect(const Rect& rect, int sourceX, int sourceY) override;

    std::vector<std::string> calls;
};

}  // namespace glimra
