#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/IDisposable.h"
#include "Norv/Vorerev/Engine/Commands/ManualCloseResult.h"
#include "Norv/Vorerev/Engine/Commands/ManualOpenResult.h"
#include "Norv/Vorerev/Engine/Deciders/HedgingDirection.h"
#include "Norv/Vorerev/Engine/Resume/ReattachSeed.h"
#include "Norv/Vorerev/Engine/Runtime/LiveLegProfits.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyBase.h"

#include <map>
#include <memory>
#include <stop_token>
#include <string>

namespace Norv::Vorerev::Engine {

// One built and wired strategy instance, as the host drives it: the strategy's loop, status and
// lifecycle commands, the requests that reach the strategy from outside its loop, and the
// disposal of everything wired around it.
class IHostedInstance : public Norv::Base::IDisposable {
public:
    using LiveLegProfits = Engine::LiveLegProfits;

    // The strategy's loop, status and lifecycle commands.
    virtual StrategyBase& Strategy() = 0;

    // Before the loop starts: where a re-attached instance resumes.
    virtual void SetReattachSeed(ReattachSeed seed) = 0;

    // Each waits for the strategy's answer; a stop of the token ends the wait with
    // OperationCanceledException.
    virtual ManualOpenResult ForceOpenManual(HedgingDirection direction, std::stop_token token) = 0;
    virtual ManualCloseResult ForceCloseManual(std::stop_token token) = 0;
    virtual Norv::Base::Decimal QueryFloatingPnl(std::stop_token token) = 0;
    // Account and ticket to live profit of the active set's legs; a shared empty map without one.
    virtual std::shared_ptr<const LiveLegProfits> GetCurrentLiveLegProfits() = 0;

    // Releases the subscriptions first, then cancels and drains the pending queue writes (at most
    // 5 s), then shuts the strategy's loop down, then the tracker. A failure of the loop is rethrown.
    void Dispose() override = 0;
};

} // namespace Norv::Vorerev::Engine
