// The program's heap: a fixed budget of real, 16-byte aligned blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

#include "platform/process.h"

namespace platform {

constexpr std::uint32_t kDefaultHeapBytes = 256000;

class Heap {
  public:
    explicit Heap(std::uint32_t budget = kDefaultHeapBytes) : budget_(budget) {}
    ~Heap();
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    // Returns nullptr when the budget cannot hold the block. New blocks are zero-filled so that
    // runs are repeatable (a DOS heap would hand out whatever the memory held).
    std::uint8_t* Take(std::uint32_t size);
    // False when `block` is not a live block of exactly that size.
    bool Give(std::uint8_t* block, std::uint32_t size);
    // The size of the live block starting at `block`, 0 if there is none.
    std::uint32_t BlockSize(const std::uint8_t* block) const;
    // True when `block` is a live block of exactly that size (what Give takes back).
    bool Holds(const std::uint8_t* block, std::uint32_t size) const;
    // Every live block, in address order.
    void ForEachBlock(const std::function<void(const std::uint8_t*, std::uint32_t)>& visit) const;

    void SetBudget(std::uint32_t budget) { budget_ = budget; }
    std::uint32_t Budget() const { return budget_; }
    std::uint32_t Used() const { return used_; }
    std::size_t Blocks() const { return blocks_.size(); }

  private:
    static std::uint32_t Charged(std::uint32_t size) { return (size + 15U) & ~15U; }
    std::uint32_t budget_;
    std::uint32_t used_ = 0;
    std::map<const std::uint8_t*, std::uint32_t> blocks_;
};

// The heap services the intro calls; a failure is a run-time error stop at `place`
// (203 heap exhausted, 204 a block given back that was not taken). FreeMem tells what stands behind
// far calls first, so that nothing of it touches the block once it is gone.
std::uint8_t* GetMem(std::uint32_t size, CodePlace place);
void FreeMem(std::uint8_t* block, std::uint32_t size, CodePlace place);

}  // namespace platform
