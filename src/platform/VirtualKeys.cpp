/*
 * Turns a virtual-key number into an X11 keysym, the keysym's own name, or a label for people.
 * Each of the three lookups is a pure function that tests the digit and letter codes first, then
 * the function keys, and last a constant table searched by code. Those ranges are computed because
 * their codes run without gaps, so a key added inside one of them must not go into the table: its
 * row would never be reached. The lookups share no changing state and can be called in any order.
 */
#include "platform/VirtualKeys.h"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/XF86keysym.h>
#include <X11/keysymdef.h>
#include <array>

namespace parlavox {

namespace {

// One row of the table. Two rows may share a keysym, as 0x10 and 0xA0 both give Shift_L, so a
// keysym does not lead back to a single code.
struct NamedKey
{
    int vkey;
    quint32 keysym;
    const char* keysymName; // the keysym's own name, as xkbcommon and the desktop's shortcut triggers spell it
    // The label for messages; it often differs from the keysym's name, as "Page Up" does for
    // Prior.
    const char* name;
};

// The keysym's name is made from the same token as its constant, so the two cannot drift apart.
// clang-format off
#define KEY(vkey, keysym, name) NamedKey{vkey, XK_##keysym, #keysym, name}
// The headers prefix these constants with XF86XK_ but the keysym names with XF86 alone, so
// AudioMute yields XF86XK_AudioMute and "XF86AudioMute".
#define XF86_KEY(vkey, keysym, name) NamedKey{vkey, XF86XK_##keysym, "XF86" #keysym, name}
// clang-format on

// Keys outside the digit, letter and function-key ranges.
constexpr std::array namedKeys{
    KEY(0x08, BackSpace, "Backspace"),
    KEY(0x09, Tab, "Tab"),
    KEY(0x0C, Clear, "Clear"),
    KEY(0x0D, Return, "Enter"),
    KEY(0x10, Shift_L, "Shift"),
    KEY(0x11, Control_L, "Ctrl"),
    KEY(0x12, Alt_L, "Alt"),
    KEY(0x13, Pause, "Pause"),
    KEY(0x14, Caps_Lock, "Caps Lock"),
    KEY(0x1B, Escape, "Esc"),
    KEY(0x20, space, "Space"),
    KEY(0x21, Prior, "Page Up"),
    KEY(0x22, Next, "Page Down"),
    KEY(0x23, End, "End"),
    KEY(0x24, Home, "Home"),
    KEY(0x25, Left, "Left"),
    KEY(0x26, Up, "Up"),
    KEY(0x27, Right, "Right"),
    KEY(0x28, Down, "Down"),
    KEY(0x29, Select, "Select"),
    KEY(0x2A, Print, "Print"),
    KEY(0x2B, Execute, "Execute"),
    KEY(0x2C, Print, "Print Screen"),
    KEY(0x2D, Insert, "Insert"),
    KEY(0x2E, Delete, "Delete"),
    KEY(0x2F, Help, "Help"),
    KEY(0x5B, Super_L, "Left Win"),
    KEY(0x5C, Super_R, "Right Win"),
    KEY(0x5D, Menu, "Menu"),
    KEY(0x60, KP_0, "Num 0"),
    KEY(0x61, KP_1, "Num 1"),
    KEY(0x62, KP_2, "Num 2"),
    KEY(0x63, KP_3, "Num 3"),
    KEY(0x64, KP_4, "Num 4"),
    KEY(0x65, KP_5, "Num 5"),
    KEY(0x66, KP_6, "Num 6"),
    KEY(0x67, KP_7, "Num 7"),
    KEY(0x68, KP_8, "Num 8"),
    KEY(0x69, KP_9, "Num 9"),
    KEY(0x6A, KP_Multiply, "Num *"),
    KEY(0x6B, KP_Add, "Num +"),
    KEY(0x6C, KP_Separator, "Num Separator"),
    KEY(0x6D, KP_Subtract, "Num -"),
    KEY(0x6E, KP_Decimal, "Num ."),
    KEY(0x6F, KP_Divide, "Num /"),
    KEY(0x90, Num_Lock, "Num Lock"),
    KEY(0x91, Scroll_Lock, "Scroll Lock"),
    KEY(0xA0, Shift_L, "Left Shift"),
    KEY(0xA1, Shift_R, "Right Shift"),
    KEY(0xA2, Control_L, "Left Ctrl"),
    KEY(0xA3, Control_R, "Right Ctrl"),
    KEY(0xA4, Alt_L, "Left Alt"),
    KEY(0xA5, Alt_R, "Right Alt"),
    XF86_KEY(0xA6, Back, "Browser Back"),
    XF86_KEY(0xA7, Forward, "Browser Forward"),
    XF86_KEY(0xA8, Refresh, "Browser Refresh"),
    XF86_KEY(0xA9, Stop, "Browser Stop"),
    XF86_KEY(0xAA, Search, "Browser Search"),
    XF86_KEY(0xAB, Favorites, "Browser Favorites"),
    XF86_KEY(0xAC, HomePage, "Browser Home"),
    XF86_KEY(0xAD, AudioMute, "Volume Mute"),
    XF86_KEY(0xAE, AudioLowerVolume, "Volume Down"),
    XF86_KEY(0xAF, AudioRaiseVolume, "Volume Up"),
    XF86_KEY(0xB0, AudioNext, "Next Track"),
    XF86_KEY(0xB1, AudioPrev, "Previous Track"),
    XF86_KEY(0xB2, AudioStop, "Stop"),
    XF86_KEY(0xB3, AudioPlay, "Play/Pause"),
    XF86_KEY(0xB4, Mail, "Mail"),
    // The OEM codes as they sit on a US keyboard.
    KEY(0xBA, semicolon, ";"),
    KEY(0xBB, equal, "="),
    KEY(0xBC, comma, ","),
    KEY(0xBD, minus, "-"),
    KEY(0xBE, period, "."),
    KEY(0xBF, slash, "/"),
    KEY(0xC0, grave, "`"),
    KEY(0xDB, bracketleft, "["),
    KEY(0xDC, backslash, "\\"),
    KEY(0xDD, bracketright, "]"),
    KEY(0xDE, apostrophe, "'"),
};

#undef KEY
#undef XF86_KEY

// Scans the rows in order, so the first row with a code wins. The result points into the constant
// table and stays valid for the whole run; null means no row has the code.
const NamedKey* findNamedKey(int vkey)
{
    for (const auto& key : namedKeys) {
        if (key.vkey == vkey)
            return &key;
    }
    return nullptr;
}

constexpr int vkF1 = 0x70;
constexpr int vkF24 = 0x87;

} // namespace

quint32 keysymForVirtualKey(int vkey)
{
    if (vkey >= '0' && vkey <= '9')
        return XK_0 + quint32(vkey - '0');
    // Letters grab by their lower-case keysym, the one the key carries unshifted.
    if (vkey >= 'A' && vkey <= 'Z')
        return XK_a + quint32(vkey - 'A');
    // The F1 to F24 keysyms are consecutive, so the offset carries over: 0x74 is 4 past 0x70 and
    // gives XK_F5.
    if (vkey >= vkF1 && vkey <= vkF24)
        return XK_F1 + quint32(vkey - vkF1);
    if (const auto* key = findNamedKey(vkey))
        return key->keysym;
    return 0;
}

QString keysymNameForVirtualKey(int vkey)
{
    if (vkey >= '0' && vkey <= '9')
        return QString(QChar(vkey));
    // A letter's keysym name is the letter itself, in lower case to match the keysym given for the
    // same code: 'T' gives "t".
    if (vkey >= 'A' && vkey <= 'Z')
        return QString(QChar(vkey - 'A' + 'a'));
    if (vkey >= vkF1 && vkey <= vkF24)
        return QStringLiteral("F%1").arg(vkey - vkF1 + 1);
    if (const auto* key = findNamedKey(vkey))
        return QString::fromLatin1(key->keysymName);
    return {};
}

QString virtualKeyName(int vkey)
{
    // Letters stay upper case here, as printed on the keys, unlike in the keysym name.
    if ((vkey >= '0' && vkey <= '9') || (vkey >= 'A' && vkey <= 'Z'))
        return QString(QChar(vkey));
    if (vkey >= vkF1 && vkey <= vkF24)
        return QStringLiteral("F%1").arg(vkey - vkF1 + 1);
    if (const auto* key = findNamedKey(vkey))
        return QString::fromUtf8(key->name);
    // Never empty, so a message can still identify an unknown code by its decimal number: 0x07
    // gives "key 7".
    return QStringLiteral("key %1").arg(vkey);
}

} // namespace parlavox
