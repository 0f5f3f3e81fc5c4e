/*
 * Builds the hosted form of the hedging strategy that the host starts, queries and disposes. The
 * factory function copies what the host puts in the build context into a service bundle, lets the
 * builder make and wire the strategy, and wraps the result in an adapter. The adapter forwards
 * requests to the strategy and disposal to the wired whole, so both go on sharing one strategy
 * object.
 */
#include "Norv/Vorerev/Engine/Host/StrategyFactory.h"
#include "Norv/Vorerev/Engine/Runtime/ActiveInstance.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyBuilder.h"

#include <utility>

namespace Norv::Vorerev::Engine {

namespace {

// The hedging strategy with everything wired around it, as the host drives it.
class HedgingHostedInstance final : public IHostedInstance {
public:
    // The initializer copies the strategy pointer before the body moves wired.Strategy out; read
    // after that move, it would be empty and the forwarding methods would go through null.
    HedgingHostedInstance(std::string instanceId, HedgingConfig config, WiredStrategy wired)
        : m_hedging(wired.Strategy) {
        m_instance.InstanceId = std::move(instanceId);
        m_instance.Config = std::move(config);
        m_instance.Strategy = std::move(wired.Strategy);
        m_instance.Tracker = std::move(wired.Tracker);
        m_instance.Subscriptions = std::move(wired.Subscriptions);
    }

    StrategyBase& Strategy() override { return *m_hedging; }

    void SetReattachSeed(ReattachSeed seed) override { m_hedging->SetReattachSeed(std::move(seed)); }

    ManualOpenResult ForceOpenManual(HedgingDirection direction, std::stop_token token) override {
        return m_hedging->ForceOpenManual(direction, std::move(token));
    }
    ManualCloseResult ForceCloseManual(std::stop_token token) override {
        return m_hedging->ForceCloseManual(std::move(token));
    }
    Norv::Base::Decimal QueryFloatingPnl(std::stop_token token) override {
        return m_hedging->QueryFloatingPnl(std::move(token));
    }
    std::shared_ptr<const LiveLegProfits> GetCurrentLiveLegProfits() override {
        return m_hedging->GetCurrentLiveLegProfits();
    }

    // Goes through the wired whole rather than the strategy alone, since the tracker and
    // subscriptions belong to it too. m_hedging still holds the strategy object afterwards, so the
    // reference from Strategy() stays valid.
    void Dispose() override { m_instance.Dispose(); }

private:
    std::shared_ptr<Hedging::HedgingStrategy> m_hedging;
    ActiveInstance m_instance;
};

} // namespace

StrategyFactory DefaultStrategyFactory() {
    return [](const StrategyBuildContext& context) -> std::shared_ptr<IHostedInstance> {
        StrategyHostServices services;
        services.Instances = context.Instances;
        services.Events = context.Events;
        services.ExecutionSets = context.ExecutionSets;
        services.Orders = context.Orders;
        services.Publisher = context.Publisher;
        services.Clock = context.Time;
        // The host's clock is the program's clock: the strategy's own instants come from it too.
        services.WallClock = context.Time;
        services.KeptWrites = context.KeptWrites;
        services.Loggers = context.LoggerFactory;
        services.HostLogger = context.HostLogger;
        auto wired = StrategyBuilder::BuildStrategyAndWire(context.InstanceId, context.Config, context.Accounts, services);
        return std::make_shared<HedgingHostedInstance>(context.InstanceId, context.Config, std::move(wired));
    };
}

} // namespace Norv::Vorerev::Engine
