// Far calls: a gate runs its native operation; any other target does nothing and is traced.
#include "platform/cpu.h"

#include <atomic>
#include <bit>
#include <string>

#include "platform/machine.h"

namespace platform {

// Turns gate records into bytes and back, and carries out far calls by decoding the record at the
// target and handing it to the machine's gate handler. Decoding reads through the shared accessors
// below, which reduce any address to atomic operations on aligned 16-bit words. FarCall traces
// every call, whether or not a gate was found.
void EncodeGate(const Gate& gate, std::uint8_t* out) {
    out[0] = kGateMagic0;
    out[1] = kGateMagic1;
    out[2] = gate.operation;
    out[3] = static_cast<std::uint8_t>(gate.operation ^ 0xFF);
    out[4] = static_cast<std::uint8_t>(gate.operand & 0xFF);
    out[5] = static_cast<std::uint8_t>(gate.operand >> 8);
}

bool DecodeGate(const std::uint8_t* block, std::size_t blockSize, std::size_t offset, Gate& gate) {
    // Testing the offset first keeps the unsigned subtraction from wrapping. A block size of 0,
    // which the heap reports for an unknown block, also fails here.
    if (block == nullptr || offset > blockSize || blockSize - offset < kGateSize) return false;
    std::uint8_t record[kGateSize];
    for (std::size_t i = 0; i < kGateSize; ++i) record[i] = LoadSharedByte(block + offset + i);
    if (record[0] != kGateMagic0 || record[1] != kGateMagic1) return false;
    if ((record[2] ^ record[3]) != 0xFF) return false;
    gate.operation = record[2];
    gate.operand = static_cast<std::uint16_t>(record[4] | (record[5] << 8));
    return true;
}

namespace {

static_assert(std::endian::native == std::endian::little,
              "shared words are the original machine's little-endian words");

std::atomic_ref<std::uint16_t> AlignedWord(const std::uint8_t* at) {
    // The aligned word is a whole object of the block; the other side reaches it the same way.
    return std::atomic_ref<std::uint16_t>(
        *reinterpret_cast<std::uint16_t*>(const_cast<std::uint8_t*>(at)));
}

// Replaces the byte of the aligned word at `word` that `mask` selects, keeping the other one as
// whoever else wrote it last.
void StoreIntoAlignedWord(std::uint8_t* word, std::uint16_t mask, std::uint16_t bits) {
    const std::atomic_ref<std::uint16_t> shared = AlignedWord(word);
    std::uint16_t old = shared.load(std::memory_order_relaxed);
    // A failed exchange reloads `old` with the word's current value, so each retry merges `bits`
    // with the newest neighbouring byte.
    while (!shared.compare_exchange_weak(old, static_cast<std::uint16_t>((old & ~mask) | bits),
                                         std::memory_order_relaxed)) {
    }
}

bool Aligned(const std::uint8_t* at) {
    return reinterpret_cast<std::uintptr_t>(at) % 2 == 0;
}

}  // namespace

std::uint8_t LoadSharedByte(const std::uint8_t* at) {
    const std::uint16_t word =
        AlignedWord(Aligned(at) ? at : at - 1).load(std::memory_order_relaxed);
    // An odd address is the high half of the word that starts one byte lower.
    return static_cast<std::uint8_t>(Aligned(at) ? word & 0xFF : word >> 8);
}

std::uint16_t LoadSharedWord(const std::uint8_t* at) {
    if (Aligned(at)) return AlignedWord(at).load(std::memory_order_relaxed);
    const std::uint16_t low = AlignedWord(at - 1).load(std::memory_order_relaxed);
    const std::uint16_t high = AlignedWord(at + 1).load(std::memory_order_relaxed);
    // With bytes 34h, 12h at an odd address, `low` holds 34h in its high half and `high` holds 12h
    // in its low half, giving 1234h. The two loads are separate, so the halves may come from
    // different moments.
    return static_cast<std::uint16_t>((low >> 8) | (high << 8));
}

void StoreSharedWord(std::uint8_t* at, std::uint16_t value) {
    if (Aligned(at)) {
        AlignedWord(at).store(value, std::memory_order_relaxed);
        return;
    }
    StoreIntoAlignedWord(at - 1, 0xFF00, static_cast<std::uint16_t>(value << 8));
    StoreIntoAlignedWord(at + 1, 0x00FF, static_cast<std::uint16_t>(value >> 8));
}

void FarCall(std::uint8_t* codeSegment, std::uint16_t offset, Registers& regs, int entry) {
    Machine& m = Machine::Current();
    const std::size_t blockSize = m.heap.BlockSize(codeSegment);
    Gate gate;
    const bool isGate = DecodeGate(codeSegment, blockSize, offset, gate);
    std::string name;
    // Copied before the gate runs, because the handler may change `regs`. The text ends at a zero
    // byte or at `pointerLimit`.
    if (entry == 2 && regs.pointer != nullptr) {
        for (std::size_t i = 0; i < regs.pointerLimit && regs.pointer[i] != 0; ++i) {
            name += static_cast<char>(regs.pointer[i]);
        }
    }
    if (isGate && m.gates != nullptr) m.gates->RunGate(gate, regs, codeSegment, blockSize);
    // Traced last, so carry and ax show what the gate left; without a gate they are the caller's
    // own values.
    m.Trace(DriverCallEvent{entry, offset, isGate, name, regs.carry, regs.ax});
}

}  // namespace platform
