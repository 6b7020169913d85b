#pragma once

#include <cstdint>
#include <span>

namespace glimra {

// One key that has a name of its own rather than a character: its X keysym,
// the Windows virtual-key code the viewer's keyboard reports for it, and
// whether it is one of the extended keys (bit 24 of a key message).
struct KeySymbolRow {
    uint32_t keysym;
    uint8_t virtualKey;
    bool extended;
};

// The 86 keys, in the order that decides which keysym a shared key code
// reports (Tab before KP_Tab, Shift_L before Shift_R, ...).
std::span<const KeySymbolRow> KeySymbolRows();

// The maps built from the rows. Each answers false when the key is absent.
bool KeysymToVirtualKey(uint32_t keysym, uint8_t& virtualKey);
bool KeysymIsExtended(uint32_t keysym, bool& extended);
// The key code is extended flag * 256 + virtual-key code.
bool KeyCodeToKeysym(uint16_t keyCode, uint32_t& keysym);

// What a viewer's keysym is injected as: KP_Space as space and KP_Equal as
// the equals sign, every other keysym as itself.
uint32_t InjectionSubstitute(uint32_t keysym);

// A Latin-1 graphic character (0x20 to 0x7e, 0xa0 to 0xff), whose keysym is
// its code.
constexpr bool IsLatin1Graphic(uint32_t keysym)
{
    return (keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff);
}

}  // namespace glimra
