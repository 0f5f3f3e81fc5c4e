#pragma once

#include <cstdint>
#include <string>

namespace Norv::Vorerev::State {

// The data folder holds less free space than the ledger's working room (its write-ahead log's
// working length and room for the start-up copy): the window names the folder and the figures
// before any instance starts, as every ledger write may then meet a full disk.
struct StateStorageShortfall {
    std::string Directory;
    std::int64_t FreeBytes = 0;
    std::int64_t NeededBytes = 0;

    friend bool operator==(const StateStorageShortfall&, const StateStorageShortfall&) = default;
};

} // namespace Norv::Vorerev::State
