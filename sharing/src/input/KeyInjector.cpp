#include "glimra/input/KeyInjector.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

#include "glimra/input/KeySymbolTable.h"

namespace glimra {

namespace {

// The local keys that produce one of the keysyms and are held down now, as
// the keymap and the server's key state tell.
std::vector<KeyCode> HeldKeys(Display* display, const char (&keys)[32], std::initializer_list<KeySym> keysyms)
{
    std::vector<KeyCode> held;
    for (KeySym keysym : keysyms) {
        const KeyCode code = XKeysymToKeycode(display, keysym);
        if (code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0) held.push_back(code);
    }
    return held;
}

void Key(Display* display, KeyCode code, bool down)
{
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
}

}  // namespace

void KeyInjector::Inject(uint32_t keysym, bool down)
{
    keysym = InjectionSubstitute(keysym);
    if (!IsLatin1Graphic(keysym)) {
        uint8_t virtualKey = 0;
        if (!KeysymToVirtualKey(keysym, virtualKey)) return;
        const KeyCode code = XKeysymToKeycode(display_, keysym);
        if (code == 0) return;
        Key(display_, code, down);
        XFlush(display_);
        return;
    }

    const KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code == 0) return;
    if (!down) {
        Key(display_, code, false);
        XFlush(display_);
        return;
    }
    // The level of the first group where the character sits on its key: 0
    // plain, 1 with Shift, 2 and 3 the same with the third-level shift.
    int level = 0;
    while (level < 4 && XkbKeycodeToKeysym(display_, code, 0, level) != keysym) ++level;
    if (level == 4) level = 0;
    const bool shiftNeeded = (level & 1) != 0, thirdNeeded = level >= 2;

    char keys[32];
    XQueryKeymap(display_, keys);
    const std::vector<KeyCode> shiftsHeld = HeldKeys(display_, keys, {XK_Shift_L, XK_Shift_R});
    const bool thirdHeld = !HeldKeys(display_, keys, {XK_ISO_Level3_Shift, XK_Mode_switch}).empty();

    KeyCode thirdPressed = 0, shiftPressed = 0;
    if (thirdNeeded && !thirdHeld) {
        thirdPressed = XKeysymToKeycode(display_, XK_ISO_Level3_Shift);
        if (thirdPressed == 0) thirdPressed = XKeysymToKeycode(display_, XK_Mode_switch);
        if (thirdPressed != 0) Key(display_, thirdPressed, true);
    }
    const bool releaseShifts = !shiftNeeded && !shiftsHeld.empty();
    if (shiftNeeded && shiftsHeld.empty()) {
        shiftPressed = XKeysymToKeycode(display_, XK_Shift_L);
        if (shiftPressed != 0) Key(display_, shiftPressed, true);
    }
    if (releaseShifts) {
        for (KeyCode shift : shiftsHeld) Key(display_, shift, false);
    }

    Key(display_, code, true);

    // Put back what was changed, Shift first.
    if (shiftPressed != 0) Key(display_, shiftPressed, false);
    if (releaseShifts) {
        for (KeyCode shift : shiftsHeld) Key(display_, shift, true);
    }
    if (thirdPressed != 0) Key(display_, thirdPressed, false);
    XFlush(display_);
}

}  // namespace glimra
