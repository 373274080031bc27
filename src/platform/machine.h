// The one object that holds the whole modelled PC; the intro reaches it through the platform's
// services.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/vga_adapter.h"

namespace platform {

struct MachineOptions {
    std::string dataFolder = ".";
    std::uint32_t heapBytes = kDefaultHeapBytes;
    std::optional<std::uint32_t> seed;  // empty: seeded from the time of day
    bool paced = true;
    std::uint64_t timeOfDayUs = 0;  // wall clock when switched on
};

class Machine {
  public:
    Machine(Host& host, const MachineOptions& options);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine the intro's services act on. Exactly one is current while the intro runs.
    static Machine& Current();
    static bool HasCurrent();

    Host& host;
    VgaAdapter vga;
    Clock clock;
    Keyboard keyboard;
    FileSystem files;
    Heap heap;
    RandomSource random;
    std::optional<std::uint32_t> fixedSeed;
    // What stands behind far calls (the music driver); may be null. Told of every block the heap
    // gives back, also as the machine ends: it outlives the machine, or is cleared first.
    GateHandler* gates = nullptr;
    std::uint8_t textAttribute = 0x07;

    // Draws the DOS screen the intro is started from: the prompt and the command line.
    void ShowDosPrompt(std::string_view command);
    // The program has returned to DOS: DOS writes its prompt on a new line under what the program
    // left, in either mode (in mode 13h over the picture, in the BIOS's 8x8 glyphs).
    void ReturnToDos();

    // Sends one trace event to the host, stamped with the current retrace number.
    void Trace(const TraceData& what);

  private:
    Machine* previous_;
};

}  // namespace platform
