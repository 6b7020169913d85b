#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "glimra/interface/CriticalException.h"
#include "glimra/pixels/PixelFormat.h"

struct _XDisplay;
struct _XImage;
struct _XGC;

namespace glimra {

// Owners of the X resources that capture and painting use. Each acquires its
// resource in its constructor, throws CriticalException with its code (and the
// system or X error number) when it cannot, and releases it in its destructor.

// Opens a connection to the X server `name` ($DISPLAY when null) that the
// process outlives: left to itself, Xlib ends the whole process when a
// connection breaks. Once broken, calls on the connection fail at once and
// DisplayLost tells; the connection is still closed with CloseDisplay. Null
// when the server cannot be reached.
_XDisplay* OpenDisplay(const char* name = nullptr);
// Closes a connection that OpenDisplay made, broken or not.
void CloseDisplay(_XDisplay* display);
// Whether the connection, made by OpenDisplay, broke (its server went away).
bool DisplayLost(_XDisplay* display);
// The error that ends the work of a lost connection (code 20, EPIPE).
CriticalException DisplayLostError();

// A connection to an X server (code 20), made by OpenDisplay.
class DisplayConnection {
public:
    // The display of $DISPLAY when `name` is null.
    explicit DisplayConnection(const char* name = nullptr);
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    _XDisplay* Get() const { return display_; }
    // The pixel format of a window of the connection (0: the root window).
    PixelFormat Format(unsigned long window = 0) const;

private:
    _XDisplay* display_;
};

// A System V shared-memory segment attached both here and in the X server
// (MIT-SHM), so that images travel without a copy through the socket (code 4:
// the memory of an image). The segment is marked for removal as soon as both
// sides have attached it, so it never outlives the process.
class SharedMemorySegment {
public:
    SharedMemorySegment(_XDisplay* display, size_t bytes);
    ~SharedMemorySegment();
    SharedMemorySegment(const SharedMemorySegment&) = delete;
    SharedMemorySegment& operator=(const SharedMemorySegment&) = delete;

    uint8_t* Address() const;
    // The XShmSegmentInfo that MIT-SHM requests name the segment by.
    void* Info() const;

private:
    struct Attachment;
    _XDisplay* display_;
    std::unique_ptr<Attachment> attachment_;
};

// A ZPixmap image with 32-bit row padding in a given pixel format, its pixels
// zeroed, in shared memory when asked for and otherwise in plain memory
// (code 4).
class PixelImage {
public:
    PixelImage(_XDisplay* display, const PixelFormat& format, int width, int height, bool shared);
    ~PixelImage();
    PixelImage(const PixelImage&) = delete;
    PixelImage& operator=(const PixelImage&) = delete;

    _XImage* Get() const { return image_.get(); }
    uint8_t* Data() const { return data_; }
    // Bytes per row.
    int Pitch() const;
    // The segment holding the pixels, none for plain memory.
    const SharedMemorySegment* Segment() const { return segment_.get(); }

private:
    std::unique_ptr<SharedMemorySegment> segment_;
    std::unique_ptr<uint8_t[]> plain_;
    std::unique_ptr<_XImage> image_;
    uint8_t* data_ = nullptr;
};

// A graphics context on a drawable (code 10).
class GraphicsContext {
public:
    GraphicsContext(_XDisplay* display, unsigned long drawable);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    _XGC* Get() const { return gc_; }

private:
    _XDisplay* display_;
    _XGC* gc_;
};

// The largest width and height of an image; larger frames are refused.
inline constexpr int kMaxImageSide = 16384;

}  // namespace glimra
