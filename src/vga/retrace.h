// The end of a frame: waiting for the vertical retrace.
#pragma once

#include "platform/clock.h"

namespace vga {

// Waits for the next vertical retrace (returns at once when frames are unpaced).
inline void WaitForRetrace() {
    platform::WaitRetrace();
}

}  // namespace vga
