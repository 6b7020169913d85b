/*
 * Works out the format of an X window's pixels. FromDevice asks for the window's visual, takes the
 * bits per pixel from the server's pixmap format of the same depth, and hands both to
 * FormatOfVisual, which turns channel masks into shifts and maxima or throws when the layout is
 * not supported. QueryWindowVisual does the lookup of visual, depth and colour map.
 */
#include "glimra/pixels/DeviceFormat.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "glimra/interface/CriticalException.h"
#include "glimra/interface/GlimraException.h"
#include "glimra/pixels/PixelFormatCheck.h"
#include "glimra/pixels/XErrorTrap.h"
#include "glimra/protocol/StreamCodes.h"
#include "WindowVisual.h"

namespace glimra {

namespace {

constexpr int kQueryCode = 21;

// Shift and maximum of one channel mask; a zero mask has neither.
void Channel(unsigned long mask, int& max, int& shift)
{
    shift = 0;
    // The early return also keeps the loop below from running on, as a zero mask has no set bit to
    // find. Mask 0xf800 gives shift 11 and maximum 31.
    if (mask == 0) {
        max = 0;
        return;
    }
    while (((mask >> shift) & 1) == 0) ++shift;
    max = static_cast<int>((mask >> shift) & 0xffff);
}

}  // namespace

WindowVisual QueryWindowVisual(Display* display, unsigned long window, int code)
{
    WindowVisual result;
    // Window 0 stands for the default screen, whose values need no request to the server.
    if (window == 0) {
        result.visual = DefaultVisual(display, DefaultScreen(display));
        result.depth = DefaultDepth(display, DefaultScreen(display));
        result.colourMap = DefaultColormap(display, DefaultScreen(display));
        return result;
    }
    XErrorTrap trap(display);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0 || trap.Failed())
        throw CriticalException(code, trap.ErrorCode());
    result.visual = attributes.visual;
    result.depth = attributes.depth;
    result.colourMap = attributes.colormap;
    return result;
}

PixelFormat FormatOfVisual(const VisualDescription& visual)
{
    // The X classes StaticGray, GrayScale, StaticColor and PseudoColor are numbered 0 to 3, so
    // this range leaves out TrueColor and DirectColor.
    const bool colourMapped = visual.visualClass >= StaticGray && visual.visualClass <= PseudoColor;
    if (colourMapped) {
        if (visual.bitsPerPixel != 8) throw GlimraException(kUnsupportedPixelDepthCategory, 0);
        PixelFormat format;
        format.trueColour = false;
        return format;
    }
    if (visual.bitsPerPixel != 16 && visual.bitsPerPixel != 32)
        throw GlimraException(kUnsupportedPixelDepthCategory, 0);
    PixelFormat format;
    format.bpp = visual.bitsPerPixel;
    format.bigEndian = visual.mostSignificantFirst;
    format.trueColour = true;
    Channel(visual.redMask, format.redMax, format.redShift);
    Channel(visual.greenMask, format.greenMax, format.greenShift);
    Channel(visual.blueMask, format.blueMax, format.blueShift);
    const unsigned long all = visual.redMask | visual.greenMask | visual.blueMask;
    // Depth counts up to the highest bit in use, not the pixel size: masks covering 0xffffff give
    // 24 in a 32-bit pixel.
    format.depth = 0;
    while (format.depth < 64 && (all >> format.depth) != 0) ++format.depth;
    if (!HasPossibleChannels(format)) throw GlimraException(kUnsupportedPixelDepthCategory, 0);
    return format;
}

PixelFormat PixelFormat::FromDevice(Display* display, unsigned long window)
{
    const WindowVisual queried = QueryWindowVisual(display, window, kQueryCode);
    const Visual* visual = queried.visual;
    VisualDescription description;
    description.visualClass = visual->c_class;
    description.redMask = visual->red_mask;
    description.greenMask = visual->green_mask;
    description.blueMask = visual->blue_mask;
    description.mostSignificantFirst = ImageByteOrder(display) == MSBFirst;
    // Stays 0 when the server lists no pixmap format of the window's depth; FormatOfVisual then
    // throws.
    description.bitsPerPixel = 0;
    int count = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
        for (int i = 0; i < count; ++i)
            if (formats[i].depth == queried.depth) description.bitsPerPixel = formats[i].bits_per_pixel;
        XFree(formats);
    }
    return FormatOfVisual(description);
}

}  // namespace glimra
