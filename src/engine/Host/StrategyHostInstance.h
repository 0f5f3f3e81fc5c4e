#pragma once

#include "Norv/Base/Completion.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/Engine/Host/StrategyHost.h"

#include <atomic>
#include <memory>
#include <stop_token>
#include <string>

namespace Norv::Vorerev::Engine {

// The host's record of the current instance.
struct StrategyHost::Instance {
    std::string InstanceId;
    HedgingConfig Config;
    // Id and configuration again, as the one snapshot CurrentInstanceInfo hands out.
    std::shared_ptr<const ActiveInstanceInfo> Info;
    std::shared_ptr<IHostedInstance> Hosted;
    // Stopped once the loop has ended or the instance is released: ends the waits of manual requests.
    std::stop_source Ended;
    std::atomic<bool> DetachRequested{false};
    // Set by the watcher before its verdict when the loop ended with a leg left to the user.
    std::atomic<bool> LeftToUser{false};
    // Set when the strategy's status stream completes, which it does when the loop ends for any reason.
    std::shared_ptr<Norv::Base::Completion<void>> LoopEnded = std::make_shared<Norv::Base::Completion<void>>();
    // Set by the watcher once it has judged the end; faulted with the loop's failure.
    std::shared_ptr<Norv::Base::Completion<void>> Verdict = std::make_shared<Norv::Base::Completion<void>>();
    Norv::Base::Subscription LoopEndSubscription;  // last, so it goes before the strategy it observes
};

} // namespace Norv::Vorerev::Engine
