// The table of named keys and the maps built from it.

#include <gtest/gtest.h>

#include <set>

#include "glimra/input/KeySymbolTable.h"

namespace glimra {

namespace {

TEST(KeySymbolTable, HoldsEightySixKeysWithUniqueKeysyms)
{
    const auto rows = KeySymbolRows();
    ASSERT_EQ(rows.size(), 86u);
    std::set<uint32_t> keysyms;
    for (const KeySymbolRow& row : rows) EXPECT_TRUE(keysyms.insert(row.keysym).second) << std::hex << row.keysym;
    // The ranges written as one line each.
    uint8_t vk = 0;
    ASSERT_TRUE(KeysymToVirtualKey(0xffd5, vk));  // F24
    EXPECT_EQ(vk, 0x87);
    ASSERT_TRUE(KeysymToVirtualKey(0xffb9, vk));  // KP_9
    EXPECT_EQ(vk, 0x69);
    ASSERT_TRUE(KeysymToVirtualKey(0xff94, vk));  // KP_F4
    EXPECT_EQ(vk, 0x73);
}

TEST(KeySymbolTable, KeysymMapsGiveVirtualKeyAndExtendedFlag)
{
    struct Case {
        uint32_t keysym;
        uint8_t vk;
        bool extended;
    } const cases[] = {
        {0xff08, 0x08, false},  // BackSpace
        {0xffff, 0x2e, true},   // Delete
        {0xff9f, 0x2e, false},  // KP_Delete
        {0xff8d, 0x0d, true},   // KP_Enter
        {0xff0d, 0x0d, false},  // Return
        {0xffe4, 0x11, true},   // Control_R
        {0xffe3, 0x11, false},  // Control_L
        {0xff6b, 0x03, true},   // Break
        {0xffaf, 0x6f, true},   // KP_Divide
        {0xff2e, 0x15, false},  // Kana_Shift
    };
    for (const Case& c : cases) {
        uint8_t vk = 0;
        bool extended = !c.extended;
        ASSERT_TRUE(KeysymToVirtualKey(c.keysym, vk)) << std::hex << c.keysym;
        ASSERT_TRUE(KeysymIsExtended(c.keysym, extended));
        EXPECT_EQ(vk, c.vk) << std::hex << c.keysym;
        EXPECT_EQ(extended, c.extended) << std::hex << c.keysym;
    }
    uint8_t vk = 0;
    bool extended = false;
    EXPECT_FALSE(KeysymToVirtualKey(0x41, vk));
    EXPECT_FALSE(KeysymToVirtualKey(0x20ac, vk));
    EXPECT_FALSE(KeysymIsExtended(0xff80, extended));
}

TEST(KeySymbolTable, SharedKeyCodeAnswersTheFirstKeysym)
{
    struct Case {
        uint16_t keyCode;
        uint32_t keysym;
    } const cases[] = {
        {0x009, 0xff09},  // Tab, not KP_Tab
        {0x00c, 0xff0b},  // Clear, not KP_Begin
        {0x070, 0xffbe},  // F1, not KP_F1
        {0x073, 0xffc1},  // F4, not KP_F4
        {0x010, 0xffe1},  // Shift_L, not Shift_R
        {0x12e, 0xffff},  // extended: Delete
        {0x02e, 0xff9f},  // not extended: KP_Delete
        {0x10d, 0xff8d},  // extended Return: KP_Enter
        {0x111, 0xffe4},  // Control_R
        {0x112, 0xffea},  // Alt_R
    };
    for (const Case& c : cases) {
        uint32_t keysym = 0;
        ASSERT_TRUE(KeyCodeToKeysym(c.keyCode, keysym)) << std::hex << c.keyCode;
        EXPECT_EQ(keysym, c.keysym) << std::hex << c.keyCode;
    }
    uint32_t keysym = 0;
    EXPECT_FALSE(KeyCodeToKeysym(0x41, keysym));
    EXPECT_FALSE(KeyCodeToKeysym(0x109, keysym));  // no extended Tab
}

TEST(KeySymbolTable, InjectionSubstitutesKeypadSpaceAndEqualOnly)
{
    EXPECT_EQ(InjectionSubstitute(0xff80), 0x20u);
    EXPECT_EQ(InjectionSubstitute(0xffbd), 0x3du);
    EXPECT_EQ(InjectionSubstitute(0xffb0), 0xffb0u);
    EXPECT_EQ(InjectionSubstitute(0x41), 0x41u);
    EXPECT_TRUE(IsLatin1Graphic(0x20));
    EXPECT_TRUE(IsLatin1Graphic(0xff));
    EXPECT_FALSE(IsLatin1Graphic(0x7f));
    EXPECT_FALSE(IsLatin1Graphic(0x9f));
    EXPECT_FALSE(IsLatin1Graphic(0x20ac));
}

}  // namespace

}  // namespace glimra
