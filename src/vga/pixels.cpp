// Pages, pixels and spans.
#include "vga/pixels.h"

#include "vga/adapter.h"

namespace vga {

namespace {
Page backBuffer = nullptr;
}

Page ScreenPage() {
    return VideoMemory();
}
Page& BackBuffer() {
    return backBuffer;
}

}  // namespace vga
