/*
 * Adds a typed, shared, read-only configuration to the event-loop base, checking it before the
 * base is constructed so that a null one starts nothing.
 */
#pragma once

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Commands/StrategyConfig.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyBase.h"

#include <concepts>
#include <memory>
#include <optional>
#include <utility>

namespace Norv::Vorerev::Engine {

// The base of a running strategy instance over its own configuration type.
template<class TConfig>
    requires std::derived_from<TConfig, StrategyConfig>
class Strategy : public StrategyBase {
public:
    const TConfig& Config() const noexcept { return *m_config; }

protected:
    // ArgumentNullException naming "config", "timeProvider" or "logger".
    Strategy(std::shared_ptr<const TConfig> config, std::shared_ptr<Norv::Base::ITimeProvider> timeProvider,
             std::shared_ptr<Norv::Base::ILogger> logger, std::optional<Norv::Base::TimeSpan> wakePeriod = std::nullopt)
        : StrategyBase((RequireConfig(config), std::move(timeProvider)), std::move(logger), wakePeriod),
          m_config(std::move(config)) {}

private:
    // Called through a comma expression in the base initializer, so with both config and
    // timeProvider null the exception names "config".
    static void RequireConfig(const std::shared_ptr<const TConfig>& config) {
        if (!config) {
            throw Norv::Base::ArgumentNullException("config");
        }
    }

    // Not null once constructed, which lets Config() dereference it unchecked; the reference
    // Config() returns must not outlive this pointer's share of ownership.
    std::shared_ptr<const TConfig> m_config;
};

} // namespace Norv::Vorerev::Engine
