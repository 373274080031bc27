// Heap blocks against the machine's budget.
#include "platform/heap.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/machine.h"

namespace platform {

Heap::~Heap() {
    for (const auto& [block, size] : blocks_) {
        ::operator delete[](const_cast<std::uint8_t*>(block), std::align_val_t{16});
    }
}

std::uint8_t* Heap::Take(std::uint32_t size) {
    const std::uint32_t charged = Charged(size);
    if (charged > budget_ || used_ > budget_ - charged) return nullptr;
    auto* block = static_cast<std::uint8_t*>(
        ::operator new[](charged == 0 ? 16 : charged, std::align_val_t{16}));
    std::memset(block, 0, charged == 0 ? 16 : charged);
    blocks_.emplace(block, size);
    used_ += charged;
    return block;
}

bool Heap::Give(std::uint8_t* block, std::uint32_t size) {
    if (!Holds(block, size)) return false;
    const auto it = blocks_.find(block);
    used_ -= Charged(size);
    blocks_.erase(it);
    ::operator delete[](block, std::align_val_t{16});
    return true;
}

std::uint32_t Heap::BlockSize(const std::uint8_t* block) const {
    const auto it = blocks_.find(block);
    return it == blocks_.end() ? 0 : it->second;
}

bool Heap::Holds(const std::uint8_t* block, std::uint32_t size) const {
    const auto it = blocks_.find(block);
    return it != blocks_.end() && it->second == size;
}

void Heap::ForEachBlock(
    const std::function<void(const std::uint8_t*, std::uint32_t)>& visit) const {
    for (const auto& [block, size] : blocks_) visit(block, size);
}

std::uint8_t* GetMem(std::uint32_t size, CodePlace place) {
    Machine& m = Machine::Current();
    std::uint8_t* block = m.heap.Take(size);
    if (block == nullptr) RuntimeError(203, place);
    return block;
}

void FreeMem(std::uint8_t* block, std::uint32_t size, CodePlace place) {
    Machine& m = Machine::Current();
    if (!m.heap.Holds(block, size)) RuntimeError(204, place);
    // On the original machine a driver whose stop entry did nothing would play on out of freed
    // memory; here whatever stands behind the gates lets go of the block before it goes.
    if (m.gates != nullptr) m.gates->LetGoOfBlock(block, size);
    m.heap.Give(block, size);
}

}  // namespace platform
