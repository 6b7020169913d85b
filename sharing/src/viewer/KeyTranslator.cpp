/*
 * Turns X11 keycodes into keysyms and sends their presses and releases through a
 * ClientMessageWriter. KeysymOf gives 0 for a key with nothing to send, which Press ignores. Press
 * records in pressed_ the keysym it sent for a keycode, and Release and ReleaseAll send that
 * recorded one, whatever the modifiers are by then.
 */
#include "glimra/viewer/KeyTranslator.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "glimra/protocol/ClientMessageWriter.h"

namespace glimra {

namespace {

// The dead keysyms (dead_grave .. dead_greek and the rest of their block):
// they only change the next key and are never sent.
constexpr uint32_t kFirstDeadKeysym = 0xfe50;
constexpr uint32_t kLastDeadKeysym = 0xfe8f;

}  // namespace

uint32_t KeyTranslator::KeysymOf(_XDisplay* display, unsigned keycode, unsigned state)
{
    XKeyEvent event{};
    event.type = KeyPress;
    event.display = display;
    event.keycode = keycode;
    // Control and Mod1 are masked out, so Ctrl+C is looked up as a plain c; Shift stays and still
    // chooses the keysym.
    event.state = state & ~(ControlMask | Mod1Mask);
    KeySym keysym = NoSymbol;
    char text[8];
    XLookupString(&event, text, sizeof text, &keysym, nullptr);
    if (keysym == NoSymbol) return 0;
    if (keysym >= kFirstDeadKeysym && keysym <= kLastDeadKeysym) return 0;
    return static_cast<uint32_t>(keysym);
}

void KeyTranslator::Press(ClientMessageWriter& writer, unsigned keycode, uint32_t keysym)
{
    if (keysym == 0) return;
    auto held = pressed_.find(keycode);
    // A held key that repeats as A (0x41) after a (0x61) first releases 0x61, since the map keeps
    // one keysym per keycode.
    if (held != pressed_.end() && held->second != keysym) writer.WriteKeyEvent(held->second, false);
    writer.WriteKeyEvent(keysym, true);
    pressed_[keycode] = keysym;
}

void KeyTranslator::Release(ClientMessageWriter& writer, unsigned keycode)
{
    auto held = pressed_.find(keycode);
    if (held == pressed_.end()) return;
    const uint32_t keysym = held->second;
    pressed_.erase(held);
    writer.WriteKeyEvent(keysym, false);
}

void KeyTranslator::ReleaseAll(ClientMessageWriter& writer)
{
    while (!pressed_.empty()) {
        auto first = pressed_.begin();
        const uint32_t keysym = first->second;
        pressed_.erase(first);
        writer.WriteKeyEvent(keysym, false);
    }
}

}  // namespace glimra
