#pragma once

#include <QString>

namespace parlavox {

// Windows virtual-key codes, as the hot keys are configured, mapped to X11 keysyms.
// Returns 0 for a code with no key on this platform.
quint32 keysymForVirtualKey(int vkey);

// The keysym's name for the key ("1", "t", "F5", "Scroll_Lock"), as shortcut triggers spell it;
// empty for a code with no key.
QString keysymNameForVirtualKey(int vkey);

// A short readable name of the key ("1", "T", "F5", "Scroll Lock"); for messages.
QString virtualKeyName(int vkey);

} // namespace parlavox
