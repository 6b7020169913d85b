#pragma once

#include <cstdint>

struct _XDisplay;

namespace glimra {

// Presses and releases local keys as a viewer's key events say, through XTest
// on the connection its owner gives it (the sharer thread's).
//
// A Latin-1 character goes to the key that carries it in the local keymap;
// when pressed, Shift (and the third-level shift for a character on level 3
// or 4) is brought into the state the character needs for the key's press
// and put back right after. A named key of the key table is pressed or
// released as it is. Any other keysym, and a character the keymap lacks,
// is dropped.
class KeyInjector {
public:
    explicit KeyInjector(_XDisplay* display) : display_(display) {}

    void Inject(uint32_t keysym, bool down);

private:
    _XDisplay* display_;
};

}  // namespace glimra
