// The BIOS keyboard queue with held-back scan codes and the Ctrl-Break flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace platform {

struct Key {
    std::uint8_t character = 0;  // 0 for a key without a character (cursor keys, F1...)
    std::uint8_t scanCode = 0;
};

// The BIOS keyboard buffer holds 15 keys; a key typed into a full buffer is dropped (the PC
// beeped).
constexpr std::size_t kKeyBufferKeys = 15;

class Keyboard {
  public:
    void Press(Key key) {
        if (queue_.size() < kKeyBufferKeys) queue_.push_back(key);
    }
    // Ctrl-Break always gets through: it queues a key with neither code and raises the break flag.
    void PressCtrlBreak() {
        queue_.push_back(Key{});
        breakPending = true;
    }
    bool KeyWaiting() const { return heldScanCode_.has_value() || !queue_.empty(); }
    bool QueueEmpty() const { return queue_.empty(); }
    std::size_t QueuedKeys() const { return queue_.size(); }

    // Takes the next character: a key without a character yields 0 and holds its scan code back.
    std::uint8_t TakeCharacter();

    bool breakPending = false;

  private:
    std::deque<Key> queue_;
    std::optional<std::uint8_t> heldScanCode_;
};

// The keyboard services the intro calls.
bool KeyPressed();       // a key (or a held-back scan code) is waiting; takes nothing
std::uint8_t ReadKey();  // waits for a key and returns its character (0, then the scan code)

}  // namespace platform
