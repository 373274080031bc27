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
// there.
bool DecodeGate(const std::uint8_t* block, std::size_t blockSize, std::size_t offset, Gate& gate);

// What stands behind the gates: the music driver's player.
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
