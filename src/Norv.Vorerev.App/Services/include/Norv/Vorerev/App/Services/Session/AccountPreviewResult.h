#pragma once

#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerAccountInfo.h"

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::App::Services {

// What a test connection of an unsaved account form found.
struct AccountPreviewResult {
    Platforms::Abstractions::BrokerAccountInfo Info;
    // The round-trip time measured when the connected address was chosen.
    std::optional<Norv::Base::TimeSpan> NetworkRtt;

    std::string ToString() const;
    friend bool operator==(const AccountPreviewResult&, const AccountPreviewResult&) = default;
    friend std::ostream& operator<<(std::ostream& out, const AccountPreviewResult& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::App::Services
