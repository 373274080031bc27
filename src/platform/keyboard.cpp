// Key reads with the BIOS semantics: held-back scan codes, waiting reads, Ctrl-Break.
#include "platform/keyboard.h"

#include "platform/machine.h"

namespace platform {

std::uint8_t Keyboard::TakeCharacter() {
    if (heldScanCode_) {
        const std::uint8_t scan = *heldScanCode_;
        heldScanCode_.reset();
        return scan;
    }
    const Key key = queue_.front();
    queue_.pop_front();
    if (key.character == 0) heldScanCode_ = key.scanCode;
    return key.character;
}

bool KeyPressed() {
    return Machine::Current().keyboard.KeyWaiting();
}

std::uint8_t ReadKey() {
    Machine& m = Machine::Current();
    if (m.keyboard.breakPending) BreakStop();
    // Waiting for a key lets machine time run on, a retrace at a time, so the host can deliver one.
    while (!m.keyboard.KeyWaiting()) {
        m.host.WaitingForKey();
        if (m.keyboard.KeyWaiting()) break;
        m.clock.AdvanceToNextRetrace(m.host);
    }
    if (m.keyboard.breakPending) BreakStop();
    const std::uint8_t character = m.keyboard.TakeCharacter();
    m.Trace(KeyReadEvent{character});
    return character;
}

}  // namespace platform
