#include "glimra/input/KeySymbolTable.h"

#include <array>
#include <map>

namespace glimra {

namespace {

constexpr uint8_t VK_F1 = 0x70, VK_NUMPAD0 = 0x60;

constexpr std::array<KeySymbolRow, 86> BuildRows()
{
    std::array<KeySymbolRow, 86> rows{};
    size_t n = 0;
    auto add = [&](uint32_t keysym, uint8_t vk, bool extended) { rows[n++] = {keysym, vk, extended}; };
    add(0xff08, 0x08, false);  // BackSpace
    add(0xff09, 0x09, false);  // Tab
    add(0xff0b, 0x0c, false);  // Clear
    add(0xff0d, 0x0d, false);  // Return
    add(0xff13, 0x13, false);  // Pause
    add(0xff1b, 0x1b, false);  // Escape
    add(0xffff, 0x2e, true);   // Delete
    add(0xff50, 0x24, true);   // Home
    add(0xff51, 0x25, true);   // Left
    add(0xff52, 0x26, true);   // Up
    add(0xff53, 0x27, true);   // Right
    add(0xff54, 0x28, true);   // Down
    add(0xff55, 0x21, true);   // Page_Up
    add(0xff56, 0x22, true);   // Page_Down
    add(0xff57, 0x23, true);   // End
    add(0xff60, 0x29, false);  // Select
    add(0xff61, 0x2c, false);  // Print
    add(0xff62, 0x2b, false);  // Execute
    add(0xff63, 0x2d, true);   // Insert
    add(0xff6a, 0x2f, false);  // Help
    add(0xff6b, 0x03, true);   // Break
    for (uint32_t i = 0; i < 24; ++i) add(0xffbe + i, uint8_t(VK_F1 + i), false);  // F1 to F24
    add(0xff89, 0x09, false);  // KP_Tab
    add(0xff8d, 0x0d, true);   // KP_Enter
    for (uint32_t i = 0; i < 4; ++i) add(0xff91 + i, uint8_t(VK_F1 + i), false);  // KP_F1 to KP_F4
    add(0xff95, 0x24, false);  // KP_Home
    add(0xff96, 0x25, false);  // KP_Left
    add(0xff97, 0x26, false);  // KP_Up
    add(0xff98, 0x27, false);  // KP_Right
    add(0xff99, 0x28, false);  // KP_Down
    add(0xff9c, 0x23, false);  // KP_End
    add(0xff9a, 0x21, false);  // KP_Page_Up
    add(0xff9b, 0x22, false);  // KP_Page_Down
    add(0xff9d, 0x0c, false);  // KP_Begin
    add(0xff9e, 0x2d, false);  // KP_Insert
    add(0xff9f, 0x2e, false);  // KP_Delete
    add(0xffaa, 0x6a, false);  // KP_Multiply
    add(0xffab, 0x6b, false);  // KP_Add
    add(0xffac, 0x6c, false);  // KP_Separator
    add(0xffad, 0x6d, false);  // KP_Subtract
    add(0xffae, 0x6e, false);  // KP_Decimal
    add(0xffaf, 0x6f, true);   // KP_Divide
    for (uint32_t i = 0; i < 10; ++i) add(0xffb0 + i, uint8_t(VK_NUMPAD0 + i), false);  // KP_0 to KP_9
    add(0xffe1, 0x10, false);  // Shift_L
    add(0xffe2, 0x10, false);  // Shift_R
    add(0xffe3, 0x11, false);  // Control_L
    add(0xffe4, 0x11, true);   // Control_R
    add(0xffe9, 0x12, false);  // Alt_L
    add(0xffea, 0x12, true);   // Alt_R
    add(0xff21, 0x19, false);  // Kanji
    add(0xff2e, 0x15, false);  // Kana_Shift
    // A row too many or too few fails the build here.
    if (n != rows.size()) throw "key table size";
    return rows;
}

constexpr std::array<KeySymbolRow, 86> kRows = BuildRows();

struct Maps {
    std::map<uint32_t, const KeySymbolRow*> byKeysym;
    std::map<uint16_t, uint32_t> byKeyCode;

    Maps()
    {
        for (const KeySymbolRow& row : kRows) {
            byKeysym.emplace(row.keysym, &row);
            // emplace keeps the first keysym of a key code.
            byKeyCode.emplace(uint16_t((row.extended ? 256 : 0) + row.virtualKey), row.keysym);
        }
    }
};

// Built when the library is loaded, only read afterwards.
const Maps kMaps;

}  // namespace

std::span<const KeySymbolRow> KeySymbolRows()
{
    return kRows;
}

bool KeysymToVirtualKey(uint32_t keysym, uint8_t& virtualKey)
{
    auto it = kMaps.byKeysym.find(keysym);
    if (it == kMaps.byKeysym.end()) return false;
    virtualKey = it->second->virtualKey;
    return true;
}

bool KeysymIsExtended(uint32_t keysym, bool& extended)
{
    auto it = kMaps.byKeysym.find(keysym);
    if (it == kMaps.byKeysym.end()) return false;
    extended = it->second->extended;
    return true;
}

bool KeyCodeToKeysym(uint16_t keyCode, uint32_t& keysym)
{
    auto it = kMaps.byKeyCode.find(keyCode);
    if (it == kMaps.byKeyCode.end()) return false;
    keysym = it->second;
    return true;
}

uint32_t InjectionSubstitute(uint32_t keysym)
{
    switch (keysym) {
    case 0xff80: return 0x20;  // KP_Space
    case 0xffbd: return 0x3d;  // KP_Equal
    default: return keysym;
    }
}

}  // namespace glimra
