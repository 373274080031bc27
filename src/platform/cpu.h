// Far calls into loaded code. Our processor runs one kind of code: a gate, a short signed record
// that names a native operation and carries an operand. Anything else is not run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/registers.h"

namespace platform {

// A gate record: 'Z' 'G', operation, operation XOR FFh, operand (16-bit little-endian).
constexpr std::size_t kGateSize = 6;
constexpr std::uint8_t kGateMagic0 = 'Z';
constexpr std::uint8_t kGateMagic1 = 'G';

struct Gate {
    std::uint8_t operation = 0;
    std::uint16_t operand = 0;
};

// Writes a gate record into `out` (kGateSize bytes).
void EncodeGate(const Gate& gate, std::uint8_t* out);
// Reads a gate at `offset` of a block of `blockSize` bytes; false when there is no valid gate
// there. The record is read through LoadSharedByte: an entry may point into words that what stands
// behind the gates is writing.
bool DecodeGate(const std::uint8_t* block, std::size_t blockSize, std::size_t offset, Gate& gate);

// A loaded block is shared with what stands behind its gates, which reads and writes whole aligned
// 16-bit words of it from its own thread (the music driver's status block). Once gates run in a
// block the machine's side reaches it only through these, at any address of a heap block (they
// start on a 16-byte boundary): each goes through the aligned words that hold the bytes, as one
// atomic access of each, so no access races with the other side and none differs from its accesses
// in size. An odd word is two aligned words, and a store into one changes only its own byte of each
// (a compare-exchange), so the other side's byte is never lost. Words are little-endian, as the
// original machine's.
std::uint8_t LoadSharedByte(const std::uint8_t* at);
std::uint16_t LoadSharedWord(const std::uint8_t* at);
void StoreSharedWord(std::uint8_t* at, std::uint16_t value);

// What stands behind the gates: the music driver.
class GateHandler {
  public:
    virtual ~GateHandler() = default;
    // Runs `gate` with `regs`; `block` is the code segment (the loaded block) of `blockSize` bytes.
    virtual void RunGate(const Gate& gate, Registers& regs, std::uint8_t* block,
                         std::size_t blockSize) = 0;
    // `block` goes back to the heap once this returns (FreeMem, or the machine ends): nothing may
    // touch it any more, whatever the gates were last asked to do. Called on the machine's thread
    // for every block given back; most are no block that gates ran in.
    virtual void LetGoOfBlock(const std::uint8_t* /*block*/, std::size_t /*blockSize*/) {}
};

// A far call to `codeSegment:offset`, where `codeSegment` is the first byte of a heap block.
// `entry` is the number of the entry the caller means, for the trace only.
void FarCall(std::uint8_t* codeSegment, std::uint16_t offset, Registers& regs, int entry);

}  // namespace platform
