// Our music driver file with its entry table or its plain body damaged, for tests and fuzzers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "driver_file.h"
#include "music/driver_format.h"

namespace testing_support {

using DriverTable = std::array<std::uint16_t, music::kDriverEntries>;
using DriverDamage = std::function<void(DriverTable& table, std::vector<std::uint8_t>& body)>;

// Where our driver file puts entry k: the gate of operation k for entries 0-5, the status block
// for entry 6.
constexpr std::uint16_t DriverEntry(std::size_t k) {
    return k < 6 ? static_cast<std::uint16_t>(mkdata::kFirstGateOffset + k * mkdata::kGateSpacing)
                 : mkdata::kStatusBlockOffset;
}

// Our driver file, its entry table and plain body changed by `damage` before the body is
// scrambled.
inline std::vector<std::uint8_t> DamagedDriverFile(const DriverDamage& damage) {
    DriverTable table{};
    for (std::size_t k = 0; k < table.size(); ++k) table[k] = DriverEntry(k);
    std::vector<std::uint8_t> body = mkdata::MakeDriverBody();
    damage(table, body);
    std::vector<std::uint8_t> file;
    for (const std::uint16_t offset : table) {
        file.push_back(static_cast<std::uint8_t>(offset & 0xFF));
        file.push_back(static_cast<std::uint8_t>(offset >> 8));
    }
    const std::vector<std::uint8_t> scrambled = mkdata::ScrambleBody(body);
    file.insert(file.end(), scrambled.begin(), scrambled.end());
    return file;
}

}  // namespace testing_support
