#pragma once

#include "Norv/Base/Instant.h"

#include <cstdint>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

// What the log budget plan reads of one file of the logs folder.
struct LogFileFacts {
    std::string FullPath;
    std::string FileName;
    std::int64_t Length = 0;
    Norv::Base::Instant LastWriteUtc;

    friend bool operator==(const LogFileFacts&, const LogFileFacts&) = default;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
