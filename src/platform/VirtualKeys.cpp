/*
 * Translates Windows virtual-key codes into X11 keysyms and into names for messages. Both
 * functions handle digits, letters and function keys by arithmetic and look other codes up in one
 * shared table, so a further key needs only a new row there. An unknown code gives keysym 0, which
 * the X11 backend turns into a refusal, while its name falls back to the number. The two XK_
 * macros must be defined before keysymdef.h is included, because they select the keysym groups it
 * defines.
 */
#include "platform/VirtualKeys.h"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/XF86keysym.h>
#include <X11/keysymdef.h>
#include <array>

namespace parlavox {

namespace {

// One table row. Codes are distinct but keysyms may repeat: 0x10 and 0xA0 both give XK_Shift_L,
// and 0x2A and 0x2C both give XK_Print, so the table cannot be read backwards from keysym to code.
struct NamedKey
{
    int vkey;
    quint32 keysym;
    const char* name;
};

// Keys outside the digit, letter and function-key ranges.
constexpr std::array namedKeys{
    NamedKey{0x08, XK_BackSpace, "Backspace"},
    NamedKey{0x09, XK_Tab, "Tab"},
    NamedKey{0x0C, XK_Clear, "Clear"},
    NamedKey{0x0D, XK_Return, "Enter"},
    NamedKey{0x10, XK_Shift_L, "Shift"},
    NamedKey{0x11, XK_Control_L, "Ctrl"},
    NamedKey{0x12, XK_Alt_L, "Alt"},
    NamedKey{0x13, XK_Pause, "Pause"},
    NamedKey{0x14, XK_Caps_Lock, "Caps Lock"},
    NamedKey{0x1B, XK_Escape, "Esc"},
    NamedKey{0x20, XK_space, "Space"},
    NamedKey{0x21, XK_Prior, "Page Up"},
    NamedKey{0x22, XK_Next, "Page Down"},
    NamedKey{0x23, XK_End, "End"},
    NamedKey{0x24, XK_Home, "Home"},
    NamedKey{0x25, XK_Left, "Left"},
    NamedKey{0x26, XK_Up, "Up"},
    NamedKey{0x27, XK_Right, "Right"},
    NamedKey{0x28, XK_Down, "Down"},
    NamedKey{0x29, XK_Select, "Select"},
    NamedKey{0x2A, XK_Print, "Print"},
    NamedKey{0x2B, XK_Execute, "Execute"},
    NamedKey{0x2C, XK_Print, "Print Screen"},
    NamedKey{0x2D, XK_Insert, "Insert"},
    NamedKey{0x2E, XK_Delete, "Delete"},
    NamedKey{0x2F, XK_Help, "Help"},
    NamedKey{0x5B, XK_Super_L, "Left Win"},
    NamedKey{0x5C, XK_Super_R, "Right Win"},
    NamedKey{0x5D, XK_Menu, "Menu"},
    NamedKey{0x60, XK_KP_0, "Num 0"},
    NamedKey{0x61, XK_KP_1, "Num 1"},
    NamedKey{0x62, XK_KP_2, "Num 2"},
    NamedKey{0x63, XK_KP_3, "Num 3"},
    NamedKey{0x64, XK_KP_4, "Num 4"},
    NamedKey{0x65, XK_KP_5, "Num 5"},
    NamedKey{0x66, XK_KP_6, "Num 6"},
    NamedKey{0x67, XK_KP_7, "Num 7"},
    NamedKey{0x68, XK_KP_8, "Num 8"},
    NamedKey{0x69, XK_KP_9, "Num 9"},
    NamedKey{0x6A, XK_KP_Multiply, "Num *"},
    NamedKey{0x6B, XK_KP_Add, "Num +"},
    NamedKey{0x6C, XK_KP_Separator, "Num Separator"},
    NamedKey{0x6D, XK_KP_Subtract, "Num -"},
    NamedKey{0x6E, XK_KP_Decimal, "Num ."},
    NamedKey{0x6F, XK_KP_Divide, "Num /"},
    NamedKey{0x90, XK_Num_Lock, "Num Lock"},
    NamedKey{0x91, XK_Scroll_Lock, "Scroll Lock"},
    NamedKey{0xA0, XK_Shift_L, "Left Shift"},
    NamedKey{0xA1, XK_Shift_R, "Right Shift"},
    NamedKey{0xA2, XK_Control_L, "Left Ctrl"},
    NamedKey{0xA3, XK_Control_R, "Right Ctrl"},
    NamedKey{0xA4, XK_Alt_L, "Left Alt"},
    NamedKey{0xA5, XK_Alt_R, "Right Alt"},
    NamedKey{0xA6, XF86XK_Back, "Browser Back"},
    NamedKey{0xA7, XF86XK_Forward, "Browser Forward"},
    NamedKey{0xA8, XF86XK_Refresh, "Browser Refresh"},
    NamedKey{0xA9, XF86XK_Stop, "Browser Stop"},
    NamedKey{0xAA, XF86XK_Search, "Browser Search"},
    NamedKey{0xAB, XF86XK_Favorites, "Browser Favorites"},
    NamedKey{0xAC, XF86XK_HomePage, "Browser Home"},
    NamedKey{0xAD, XF86XK_AudioMute, "Volume Mute"},
    NamedKey{0xAE, XF86XK_AudioLowerVolume, "Volume Down"},
    NamedKey{0xAF, XF86XK_AudioRaiseVolume, "Volume Up"},
    NamedKey{0xB0, XF86XK_AudioNext, "Next Track"},
    NamedKey{0xB1, XF86XK_AudioPrev, "Previous Track"},
    NamedKey{0xB2, XF86XK_AudioStop, "Stop"},
    NamedKey{0xB3, XF86XK_AudioPlay, "Play/Pause"},
    NamedKey{0xB4, XF86XK_Mail, "Mail"},
    // The OEM codes as they sit on a US keyboard.
    NamedKey{0xBA, XK_semicolon, ";"},
    NamedKey{0xBB, XK_equal, "="},
    NamedKey{0xBC, XK_comma, ","},
    NamedKey{0xBD, XK_minus, "-"},
    NamedKey{0xBE, XK_period, "."},
    NamedKey{0xBF, XK_slash, "/"},
    NamedKey{0xC0, XK_grave, "`"},
    NamedKey{0xDB, XK_bracketleft, "["},
    NamedKey{0xDC, XK_backslash, "\\"},
    NamedKey{0xDD, XK_bracketright, "]"},
    NamedKey{0xDE, XK_apostrophe, "'"},
};

// Scans the rows in order and returns a pointer into the static table, which stays valid for the
// whole run, or null for a code not listed.
const NamedKey* findNamedKey(int vkey)
{
    for (const auto& key : namedKeys) {
        if (key.vkey == vkey)
            return &key;
    }
    return nullptr;
}

// The 24 codes 0x70 to 0x87 are consecutive, as are the keysyms XK_F1 to XK_F24, so an offset
// converts one into the other.
constexpr int vkF1 = 0x70;
constexpr int vkF24 = 0x87;

} // namespace

quint32 keysymForVirtualKey(int vkey)
{
    // Digit and letter codes equal the ASCII digits and capitals. Lower-case characters are not
    // letter codes: 'a' is 0x61, which the table lists as Num 1.
    if (vkey >= '0' && vkey <= '9')
        return XK_0 + quint32(vkey - '0');
    // Letters grab by their lower-case keysym, the one the key carries unshifted.
    if (vkey >= 'A' && vkey <= 'Z')
        return XK_a + quint32(vkey - 'A');
    // Code 0x74 is 4 past vkF1 and gives XK_F1 + 4, which is XK_F5.
    if (vkey >= vkF1 && vkey <= vkF24)
        return XK_F1 + quint32(vkey - vkF1);
    if (const auto* key = findNamedKey(vkey))
        return key->keysym;
    // X11 reserves 0 for "no symbol", so it cannot be mistaken for a real key.
    return 0;
}

QString virtualKeyName(int vkey)
{
    // The code is itself the character to show: 84 becomes "T".
    if ((vkey >= '0' && vkey <= '9') || (vkey >= 'A' && vkey <= 'Z'))
        return QString(QChar(vkey));
    // The 1 is added because the first code is F1, not F0: 0x74 - 0x70 + 1 gives "F5".
    if (vkey >= vkF1 && vkey <= vkF24)
        return QStringLiteral("F%1").arg(vkey - vkF1 + 1);
    if (const auto* key = findNamedKey(vkey))
        return QString::fromUtf8(key->name);
    // Code 7, for example, gives "key 7", so a message can still point at the wrong setting.
    return QStringLiteral("key %1").arg(vkey);
}

} // namespace parlavox
