#pragma once

namespace parlavox {

// The desktop's warning sound.
void systemBeep();

} // namespace parlavox
