// What every fuzzer shares: the input written as a data file, run on a fresh machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/test_host.h"

namespace fuzzing {

// Writes `data` as `name` (and any `extra` files) into a data folder kept for the whole fuzzing
// run, then runs `body` on a fresh machine over that folder. The process end of a run-time error
// stop is an expected outcome for most inputs and is caught.
inline void RunWithFile(
    const std::string& name, const std::uint8_t* data, std::size_t size,
    const std::function<void(testing_support::Rig&)>& body,
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& extra = {}) {
    static testing_support::DataFolder folder;
    static bool extrasWritten = false;
    if (!extrasWritten) {
        for (const auto& [extraName, bytes] : extra) folder.Write(extraName, bytes);
        extrasWritten = true;
    }
    folder.Write(name, std::vector<std::uint8_t>(data, data + size));
    testing_support::Rig rig(folder.Path());
    rig.host.maxRetraces = 10'000;
    rig.Run([&] { body(rig); });
}

}  // namespace fuzzing
