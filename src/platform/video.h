// The video services as the intro reaches them: the BIOS's interrupt 10h, the DAC ports and video
// memory at segment A000h, and the retrace.
#pragma once

#include <cstdint>

#include "platform/registers.h"

namespace platform {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kVideoBytes = kScreenWidth * kScreenHeight;
constexpr std::uint8_t kModeText40 = 0x01;
constexpr std::uint8_t kModeText80Grey = 0x02;
constexpr std::uint8_t kModeText80 = 0x03;
constexpr std::uint8_t kModeGraphics = 0x13;

// Interrupt 10h: AH 00h mode set, AH 0Eh teletype, AX 1010h one DAC entry, AX 1012h a block.
void VideoInterrupt(Registers& regs);
void OutPort(std::uint16_t port, std::uint8_t value);
std::uint8_t InPort(std::uint16_t port);
// The 64000 bytes of mode 13h's screen.
std::uint8_t* VideoMemory();

}  // namespace platform
