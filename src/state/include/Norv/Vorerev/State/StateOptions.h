#pragma once

#include "Norv/Base/Configuration.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::State {

// The "State" configuration section.
struct StateOptions {
    static constexpr const char* SectionName = "State";

    // A file database is switched to write-ahead logging whenever a connection is set up.
    bool EnableWal = true;
    // A sound "state.db" is copied online to "state.db.bak" when a connection is opened, the
    // previous copy kept as "state.db.bak.1".
    bool BackupOnStartup = true;

    // The defaults, overwritten by the keys of the section (matched without regard to case);
    // a value that is not a boolean throws InvalidOperationException.
    static StateOptions Bind(const Norv::Base::Configuration& section);

    std::string ToString() const;

    friend bool operator==(const StateOptions&, const StateOptions&) = default;
    friend std::ostream& operator<<(std::ostream& out, const StateOptions& options) {
        return out << options.ToString();
    }
};

} // namespace Norv::Vorerev::State
