#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstanceRecord.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace Norv::Vorerev::Engine {

// An instance is never ended while a row of it holds an open leg. When a late order of an ended
// instance's send is booked open, the instance waits Paused; its end stays on its own row (time
// and reason, the status with the reason), so a restart keeps it, and whoever books that
// instance's last open order closed gives the end back here. Any other write of the instance's
// status (a resume, the user's End) replaces the held end, and that one stands.
class HeldEnd {
public:
    HeldEnd() = delete;

    struct End {
        std::string Status;
        std::optional<Norv::Base::Instant> EndedAt;
        std::optional<std::string> EndReason;
    };

    // The end a stored row holds while it waits; none for a row that holds none.
    static std::optional<End> Of(const State::Repositories::StrategyInstanceRecord& row);

    // An ended instance moves to Paused and keeps its end; any other row is left as it is.
    static void Hold(State::Repositories::IStrategyInstancesRepository& instances, std::string_view instanceId,
                     Norv::Base::Instant now, std::stop_token token);

    // The held end back once none of the instance's order rows is open. True when it was given back.
    static bool GiveBackIfFlat(State::Repositories::IStrategyInstancesRepository& instances,
                               State::Repositories::IOrdersRepository& orders, std::string_view instanceId,
                               Norv::Base::Instant now, std::stop_token token);
};

} // namespace Norv::Vorerev::Engine
