#pragma once

// Both ends of a sharing stream over memory, recording every handler call as
// a line of text, and a helper to write expected bytes as hex.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/CriticalException.h"
#include "interface/GlimraException.h"
#include "pixels/PixelFormat.h"
#include "protocol/InterfaceInStream.h"
#include "protocol/InterfaceOutStream.h"
#include "protocol/ServerConnection.h"
#include "testing/MemoryTransport.h"
#include "viewer/ViewerConnection.h"

// "04 00 ff" -> {4, 0, 255}; spaces are ignored.
std::vector<uint8_t> Hex(const std::string& text);
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b);
std::vector<uint8_t> Text(const std::string& text);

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
    explicit RecordingViewer(MemoryTransport& transport) : ViewerConnection(transport) {}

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

// What a call raised: category * 1000 + code of a GlimraException, -code of a
// CriticalException, 0 when it returned.
template <typename Call>
int ErrorOf(Call call)
{
    try {
        call();
    } catch (const GlimraException& e) {
        return e.Category() * 1000 + e.Code();
    } catch (const CriticalException& e) {
        return -e.Code();
    }
    return 0;
}

std::string Describe(const PixelFormat& format);
std::string Describe(const Rect& rect);
