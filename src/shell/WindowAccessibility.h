#pragma once

namespace parlavox {

// Lets screen readers see the program's own top-level windows as windows (role "frame" on
// AT-SPI) rather than as the anonymous panels Qt makes of a plain top-level QWidget.
// Call once after the QApplication exists.
void installWindowAccessibility();

} // namespace parlavox
