#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Engine/Hedging/CloseRuleConfig.h"

#include <memory>
#include <optional>
#include <string>

namespace Norv::Vorerev::Engine {

// The close-gate snapshot line (event 5 CloseGateSnapshot, Information), written at most once
// every 3 s however often the live profits are refreshed. Used only from the event loop.
class CloseGateLog {
public:
    static constexpr Norv::Base::TimeSpan Interval = Norv::Base::TimeSpan::FromSeconds(3);

    explicit CloseGateLog(std::shared_ptr<Norv::Base::ILogger> logger);

    // False (and nothing written) when the last line is less than 3 s old.
    bool Write(Norv::Base::Instant now, const std::string& instanceId, const std::string& setId,
               const std::optional<Norv::Base::Decimal>& profitA, const std::optional<Norv::Base::Decimal>& profitB,
               const CloseConditionsConfig& conditions);

    // The next Write logs at once (the instance was parked meanwhile).
    void Reset() noexcept { m_last.reset(); }

    // The sum when both exist, the one that exists, or none.
    static std::optional<Norv::Base::Decimal> Sum(const std::optional<Norv::Base::Decimal>& a,
                                                  const std::optional<Norv::Base::Decimal>& b);

private:
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::optional<Norv::Base::Instant> m_last;
};

} // namespace Norv::Vorerev::Engine
