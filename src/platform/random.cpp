// Seeding and drawing from the machine's random source.
#include "platform/random.h"

#include "platform/machine.h"

namespace platform {

void Randomize() {
    Machine& m = Machine::Current();
    m.random.seed = m.fixedSeed ? *m.fixedSeed : static_cast<std::uint32_t>(TimeOfDayUs() / 10000U);
}

std::uint16_t Random(std::uint16_t n) {
    return static_cast<std::uint16_t>(Machine::Current().random.Next(n));
}

}  // namespace platform
