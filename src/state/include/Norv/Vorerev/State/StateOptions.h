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
    // "state.db" is copied to "state.db.bak" before a connection is opened.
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
