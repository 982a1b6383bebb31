/*
 * Checks the translation between Qt key strokes and the numeric key codes of the runtime, in both
 * directions. One table drives two tests: the first turns strokes into codes, the second turns
 * codes back into strokes and compares by translating them once more. The remaining tests pin the
 * named constants and helper functions to literal numbers, and cover input that has no key or
 * consists of a modifier alone.
 */
#include "platform/xbp/appevent.h"
#include "platform/xbp/keys.h"

#include <gtest/gtest.h>

#include <Qt>

namespace xb::xbp {
namespace {

// One stroke and the code it must give. The name serves only to tell in a failure message which
// row was wrong.
struct KeyCase {
    const char* name;
    int qtKey;
    int mods;
    // The character the stroke types, or 0 where it types none. Ctrl+A has 0 here, while Alt+A
    // still carries its letter.
    char32_t ch;
    // Modifiers are added to the key's own code: 131072 for Shift, 262144 for Alt, 524288 for
    // Ctrl. End is 65571, so Shift+End is 196643 and Ctrl+End 589859. Alt with a letter or digit
    // also adds 65536 and uses the capital: Alt+A is 65536 + 262144 + 65 = 327745. Ctrl with a
    // letter is its place in the alphabet instead, so Ctrl+S is 19. Ctrl+Backspace builds on 127,
    // not on Backspace's 8: 524288 + 127 = 524415.
    int code;
};

// Held as int because KeyCase keeps its modifiers as int.
constexpr int S = Qt::ShiftModifier, A = Qt::AltModifier, C = Qt::ControlModifier;

// Every key code the program stores or compares (profiles, shortcuts, key tables).
const KeyCase kKeys[] = {
    {"a", Qt::Key_A, 0, U'a', 97},
    {"A", Qt::Key_A, S, U'A', 65},
    {"digit", Qt::Key_1, 0, U'1', 49},
    {"umlaut", Qt::Key_Adiaeresis, 0, U'ä', 228},
    {"space", Qt::Key_Space, 0, U' ', 32},
    {"Backspace", Qt::Key_Backspace, 0, 0, 8},
    {"Tab", Qt::Key_Tab, 0, 0, 9},
    {"Shift+Tab", Qt::Key_Backtab, S, 0, 131081},
    {"Ctrl+Enter", Qt::Key_Return, C, 0, 10},
    {"Enter", Qt::Key_Return, 0, 0, 13},
    {"keypad Enter", Qt::Key_Enter, 0, 0, 13},
    {"Esc", Qt::Key_Escape, 0, 0, 27},
    {"Ctrl+A", Qt::Key_A, C, 0, 1},
    {"Ctrl+C", Qt::Key_C, C, 0, 3},
    {"Ctrl+S", Qt::Key_S, C, 0, 19},
    {"Ctrl+Z", Qt::Key_Z, C, 0, 26},
    {"Ctrl+Backspace", Qt::Key_Backspace, C, 0, 524415},
    {"Shift", Qt::Key_Shift, S, 0, 65552 + 131072},
    {"PgUp", Qt::Key_PageUp, 0, 0, 65569},
    {"PgDn", Qt::Key_PageDown, 0, 0, 65570},
    {"End", Qt::Key_End, 0, 0, 65571},
    {"Home", Qt::Key_Home, 0, 0, 65572},
    {"Left", Qt::Key_Left, 0, 0, 65573},
    {"Up", Qt::Key_Up, 0, 0, 65574},
    {"Right", Qt::Key_Right, 0, 0, 65575},
    {"Down", Qt::Key_Down, 0, 0, 65576},
    {"Insert", Qt::Key_Insert, 0, 0, 65581},
    {"Delete", Qt::Key_Delete, 0, 0, 65582},
    {"F1", Qt::Key_F1, 0, 0, 65648},
    {"F2", Qt::Key_F2, 0, 0, 65649},
    {"F3", Qt::Key_F3, 0, 0, 65650},
    {"F10", Qt::Key_F10, 0, 0, 65657},
    {"F12", Qt::Key_F12, 0, 0, 65659},
    {"Shift+End", Qt::Key_End, S, 0, 196643},
    {"Shift+Home", Qt::Key_Home, S, 0, 196644},
    {"Shift+Left", Qt::Key_Left, S, 0, 196645},
    {"Shift+Up", Qt::Key_Up, S, 0, 196646},
    {"Shift+Right", Qt::Key_Right, S, 0, 196647},
    {"Shift+Down", Qt::Key_Down, S, 0, 196648},
    {"Shift+Insert", Qt::Key_Insert, S, 0, 196653},
    {"Shift+Delete", Qt::Key_Delete, S, 0, 196654},
    {"Alt+1", Qt::Key_1, A, U'1', 327729},
    {"Alt+5", Qt::Key_5, A, U'5', 327733},
    {"Alt+Down", Qt::Key_Down, A, 0, 327720},
    {"Alt+A", Qt::Key_A, A, U'a', 327745},
    {"Alt+D", Qt::Key_D, A, U'd', 327748},
    {"Alt+F", Qt::Key_F, A, U'f', 327750},
    {"Alt+H", Qt::Key_H, A, U'h', 327752},
    {"Alt+I", Qt::Key_I, A, U'i', 327753},
    {"Alt+L", Qt::Key_L, A, U'l', 327756},
    {"Alt+M", Qt::Key_M, A, U'm', 327757},
    {"Alt+N", Qt::Key_N, A, U'n', 327758},
    {"Alt+O", Qt::Key_O, A, U'o', 327759},
    {"Alt+S", Qt::Key_S, A, U's', 327763},
    {"Alt+T", Qt::Key_T, A, U't', 327764},
    {"Alt+U", Qt::Key_U, A, U'u', 327765},
    {"Alt+Z", Qt::Key_Z, A, U'z', 327770},
    {"Alt+F1", Qt::Key_F1, A, 0, 327792},
    {"Alt+F2", Qt::Key_F2, A, 0, 327793},
    {"Alt+F3", Qt::Key_F3, A, 0, 327794},
    {"Alt+F4", Qt::Key_F4, A, 0, 327795},
    {"Alt+F12", Qt::Key_F12, A, 0, 327803},
    {"Ctrl+PgUp", Qt::Key_PageUp, C, 0, 589857},
    {"Ctrl+PgDn", Qt::Key_PageDown, C, 0, 589858},
    {"Ctrl+End", Qt::Key_End, C, 0, 589859},
    {"Ctrl+Home", Qt::Key_Home, C, 0, 589860},
    {"Ctrl+Left", Qt::Key_Left, C, 0, 589861},
    {"Ctrl+Up", Qt::Key_Up, C, 0, 589862},
    {"Ctrl+Right", Qt::Key_Right, C, 0, 589863},
    {"Ctrl+Down", Qt::Key_Down, C, 0, 589864},
    {"Ctrl+Insert", Qt::Key_Insert, C, 0, 589869},
    {"Ctrl+F1", Qt::Key_F1, C, 0, 589936},
    {"Ctrl+F3", Qt::Key_F3, C, 0, 589938},
    {"Ctrl+F12", Qt::Key_F12, C, 0, 589947},
};

TEST(Keys, QtKeysGiveTheRuntimesCodes)
{
    // EXPECT lets the loop run on, so one run reports all the rows that are wrong.
    for (const auto& k : kKeys)
        EXPECT_EQ(keyCodeFromQt({k.qtKey, k.mods, k.ch}), k.code) << k.name;
}

TEST(Keys, EveryCodeTurnsBackIntoAKeyWithTheSameCode)
{
    for (const auto& k : kKeys) {
        QtKeyStroke ks;
        ASSERT_TRUE(qtFromKeyCode(k.code, ks)) << k.name;
        // Codes are compared, not strokes, because several strokes can share a code: Enter and
        // keypad Enter are both 13, and the way back can give only one of them.
        EXPECT_EQ(keyCodeFromQt(ks), k.code) << k.name;
    }
}

TEST(Keys, NamedConstantsMatchTheNumbers)
{
    // Literal numbers on the right, because a comparison of one constant with another would not
    // notice both of them changing.
    EXPECT_EQ(xbe::K_SH_TAB, 131081);
    EXPECT_EQ(xbe::K_CTRL_BS, 524415);
    EXPECT_EQ(xbe::K_F1, 65648);
    EXPECT_EQ(xbe::fkey(10), 65657);
    // Either case of the letter gives the capital's code: 'n' counts as 78, and 327680 + 78 =
    // 327758; 'U' is 85 and gives 327765.
    EXPECT_EQ(xbe::altLetter('n'), 327758);
    EXPECT_EQ(xbe::altLetter('U'), 327765);
    // The helpers can be nested: F2 is 65649, and Alt adds 262144 to make 327793.
    EXPECT_EQ(xbe::alt(xbe::fkey(2)), 327793);
    EXPECT_EQ(xbe::ctrl(xbe::K_LEFT), 589861);
    EXPECT_EQ(xbe::ctrlLetter('s'), 19);
    EXPECT_EQ(xbe::P_Keyboard, 1048580);
    EXPECT_EQ(xbe::P_Activate, 1048609);
    EXPECT_EQ(xbe::P_Close, 1048632);
    EXPECT_EQ(xbe::P_Resize, 1048625);
    EXPECT_EQ(xbe::P_Paint, 1048626);
    EXPECT_EQ(xbe::M_Motion, 1048598);
    EXPECT_EQ(xbe::P_ComboSelect, 1048850);
    EXPECT_EQ(xbe::U_BrowseEnd, 134267730);
    EXPECT_EQ(xbe::U_TaskEnd, 134267733);
    EXPECT_EQ(xbe::U_WakeUp, 134267737);
}

TEST(Keys, LoneModifiersAndUnknownCodesGiveNothing)
{
    QtKeyStroke ks;
    EXPECT_EQ(keyCodeFromQt({Qt::Key_unknown, 0, 0}), 0);
    // Zero is also what keyCodeFromQt returns for a key it does not know, so it must not turn back
    // into a stroke.
    EXPECT_FALSE(qtFromKeyCode(0, ks));
    EXPECT_FALSE(qtFromKeyCode(-5, ks));
    EXPECT_FALSE(qtFromKeyCode(xbe::vk(0xFF), ks));
    // Shift, Ctrl and Alt on their own, also with another of them held, are told from the keys they modify.
    for (auto [key, mods] : {std::pair{Qt::Key_Shift, 0}, {Qt::Key_Control, 0}, {Qt::Key_Alt, 0},
                             {Qt::Key_Shift, int(Qt::ControlModifier)}})
        EXPECT_TRUE(isLoneModifier(keyCodeFromQt({key, mods, 0}))) << key;
    // The counterexamples are a plain letter, Enter, keys with Shift or Alt already added in, the
    // code of Ctrl+A, and zero. A modifier bit in a code is therefore not enough to make it a lone
    // modifier.
    for (int code : {int('A'), xbe::K_ENTER, xbe::shift(xbe::K_HOME), xbe::alt(xbe::vk('J')), 1, 0})
        EXPECT_FALSE(isLoneModifier(code)) << code;
}

}  // namespace
}  // namespace xb::xbp
