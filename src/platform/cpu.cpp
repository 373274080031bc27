// Far calls: a gate runs its native operation; any other target does nothing and is traced.
#include "platform/cpu.h"

#include <string>

#include "platform/machine.h"

namespace platform {

void EncodeGate(const Gate& gate, std::uint8_t* out) {
    out[0] = kGateMagic0;
    out[1] = kGateMagic1;
    out[2] = gate.operation;
    out[3] = static_cast<std::uint8_t>(gate.operation ^ 0xFF);
    out[4] = static_cast<std::uint8_t>(gate.operand & 0xFF);
    out[5] = static_cast<std::uint8_t>(gate.operand >> 8);
}

bool DecodeGate(const std::uint8_t* block, std::size_t blockSize, std::size_t offset, Gate& gate) {
    if (block == nullptr || offset > blockSize || blockSize - offset < kGateSize) return false;
    const std::uint8_t* record = block + offset;
    if (record[0] != kGateMagic0 || record[1] != kGateMagic1) return false;
    if ((record[2] ^ record[3]) != 0xFF) return false;
    gate.operation = record[2];
    gate.operand = static_cast<std::uint16_t>(record[4] | (record[5] << 8));
    return true;
}

void FarCall(std::uint8_t* codeSegment, std::uint16_t offset, Registers& regs, int entry) {
    Machine& m = Machine::Current();
    const std::size_t blockSize = m.heap.BlockSize(codeSegment);
    Gate gate;
    const bool isGate = DecodeGate(codeSegment, blockSize, offset, gate);
    std::string name;
    if (entry == 2 && regs.pointer != nullptr) {
        for (std::size_t i = 0; i < regs.pointerLimit && regs.pointer[i] != 0; ++i) {
            name += static_cast<char>(regs.pointer[i]);
        }
    }
    if (isGate && m.gates != nullptr) m.gates->RunGate(gate, regs, codeSegment, blockSize);
    m.Trace(DriverCallEvent{entry, offset, isGate, name, regs.carry, regs.ax});
}

}  // namespace platform
