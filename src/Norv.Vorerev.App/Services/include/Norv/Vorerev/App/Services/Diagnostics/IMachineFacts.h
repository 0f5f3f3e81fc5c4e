#pragma once

#include "Norv/Vorerev/App/Services/Diagnostics/MachineFacts.h"

namespace Norv::Vorerev::App::Services::Diagnostics {

class IMachineFacts {
public:
    virtual ~IMachineFacts() = default;
    // Read afresh at every call; a fact that cannot be read is empty or 0.
    virtual MachineFacts Read() const = 0;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
