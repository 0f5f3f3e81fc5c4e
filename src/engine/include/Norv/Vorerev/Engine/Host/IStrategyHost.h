#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/IDisposable.h"
#include "Norv/Vorerev/Engine/Commands/ManualCloseResult.h"
#include "Norv/Vorerev/Engine/Commands/ManualOpenResult.h"
#include "Norv/Vorerev/Engine/Commands/ReattachHedgingRequest.h"
#include "Norv/Vorerev/Engine/Commands/StartHedgingRequest.h"
#include "Norv/Vorerev/Engine/Commands/StopReason.h"
#include "Norv/Vorerev/Engine/Deciders/HedgingDirection.h"
#include "Norv/Vorerev/Engine/Host/ActiveInstanceInfo.h"
#include "Norv/Vorerev/Engine/Resume/ReconstructedRuntimeState.h"
#include "Norv/Vorerev/Engine/Runtime/LiveLegProfits.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceStatus.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace Norv::Vorerev::Engine {

// How the host's stop ended: the instance ended (or none ran), or its loop ended with a leg its
// closes could not reach still open at a broker, the instance's row left parked for the user.
enum class StopOutcome : std::uint8_t { Ended, LeftToUser };

// The one entry to the strategy engine: starts, steers, ends and re-attaches the one running
// instance. Every operation blocks its caller; Dispose detaches a running instance, never stops it.
class IStrategyHost : public Norv::Base::IDisposable {
public:
    using LiveLegProfits = Engine::LiveLegProfits;

    // A current instance exists and its event loop runs. Takes no lock.
    virtual bool IsRunning() const = 0;
    // The current instance's status; none without one. Takes no lock.
    virtual std::optional<StrategyInstanceStatus> CurrentStatus() const = 0;
    // The current instance's id and configuration, read together; null without one. Takes no
    // lock, so a start or release racing with it is seen either wholly or not at all.
    virtual std::shared_ptr<const ActiveInstanceInfo> CurrentInstanceInfo() const = 0;

    // The new instance id ("SI-yyMMdd-NNNN").
    virtual std::string StartHedging(const StartHedgingRequest& request, std::stop_token token = {}) = 0;
    virtual StopOutcome Stop(StopReason reason, std::stop_token token = {}) = 0;
    virtual void Detach(std::stop_token token = {}) = 0;
    virtual void Pause(std::stop_token token = {}) = 0;
    virtual void Resume(std::stop_token token = {}) = 0;

    virtual void ConfirmEntry(std::stop_token token = {}) = 0;
    virtual ManualOpenResult ForceOpenManual(HedgingDirection direction, std::stop_token token = {}) = 0;
    virtual ManualCloseResult ForceCloseManual(std::stop_token token = {}) = 0;
    virtual Norv::Base::Decimal QueryFloatingPnl(std::stop_token token = {}) = 0;
    virtual std::shared_ptr<const LiveLegProfits> GetCurrentLiveLegProfits(std::stop_token token = {}) = 0;

    virtual void Reattach(const ReattachHedgingRequest& request, const ReconstructedRuntimeState& reconstructed,
                          std::stop_token token = {}) = 0;
};

} // namespace Norv::Vorerev::Engine
