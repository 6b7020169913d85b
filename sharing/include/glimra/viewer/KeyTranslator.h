#pragma once

#include <cstdint>
#include <map>

struct _XDisplay;

namespace glimra {

class ClientMessageWriter;

// Turns the viewer window's key presses and releases into key events for the
// sharer. It remembers, per key code, the keysym each held key was sent as, so
// that a release sends what the press sent even when the modifiers changed
// in between.
class KeyTranslator {
public:
    // The keysym a key event is sent as: the keysym of the key in the event's
    // modifier state with Control and Mod1 taken out (so that Ctrl+C sends
    // "c", not a control character); 0 for a dead key or a key without one.
    static uint32_t KeysymOf(_XDisplay* display, unsigned keycode, unsigned state);

    // A key went down giving `keysym` (0 sends nothing). A key held down with
    // another keysym is released first.
    void Press(ClientMessageWriter& writer, unsigned keycode, uint32_t keysym);
    // A key went up: its recorded keysym is released; an unknown key sends
    // nothing.
    void Release(ClientMessageWriter& writer, unsigned keycode);
    // Releases every held key, in ascending key-code order.
    void ReleaseAll(ClientMessageWriter& writer);

    bool HoldsKeys() const { return !pressed_.empty(); }

private:
    std::map<unsigned, uint32_t> pressed_;
};

}  // namespace glimra
