/*
 * Logs the two broker profits, their sum and the configured close conditions, at most once per
 * Interval. The time of the last written snapshot is the only state that decides whether a call
 * writes.
 */
#include "Norv/Vorerev/Engine/Runtime/CloseGateLog.h"

#include "Norv/Base/EventId.h"
#include "Norv/Base/Exceptions.h"

#include <utility>

namespace Norv::Vorerev::Engine {

using Norv::Base::Decimal;

CloseGateLog::CloseGateLog(std::shared_ptr<Norv::Base::ILogger> logger) : m_logger(std::move(logger)) {
    if (!m_logger) {
        throw Norv::Base::ArgumentNullException("logger");
    }
}

// A missing side is left out rather than counted as zero: 3 and nothing give 3, while nothing and
// nothing stay missing and print as empty text.
std::optional<Decimal> CloseGateLog::Sum(const std::optional<Decimal>& a, const std::optional<Decimal>& b) {
    if (a && b) {
        return *a + *b;
    }
    return a ? a : b;
}

bool CloseGateLog::Write(Norv::Base::Instant now, const std::string& instanceId, const std::string& setId,
                         const std::optional<Decimal>& profitA, const std::optional<Decimal>& profitB,
                         const CloseConditionsConfig& conditions) {
    // The first call writes because m_last is still empty. A refused call returns before m_last
    // moves, so frequent calls cannot push the next snapshot further away; one exactly Interval
    // later is written.
    if (m_last && now - *m_last < Interval) {
        return false;
    }
    m_last = now;
    // Missing values print as empty text; numbers in the invariant form.
    auto text = [](const std::optional<Decimal>& value) { return value ? value->ToString() : std::string(); };
    m_logger->LogInformation(
        Norv::Base::EventId{5, "CloseGateSnapshot"},
        "Close-gate snapshot for instance '{InstanceId}' set '{SetId}': brokerProfitA={ProfitA}, "
        "brokerProfitB={ProfitB}, sum={Sum}, minHoldingEnabled={MinHoldingEnabled}, "
        "minHoldingSeconds={MinHoldingSeconds}, minProfitEnabled={MinProfitEnabled}, "
        "minProfitAmount={MinProfitAmount}.",
        instanceId, setId, text(profitA), text(profitB), text(Sum(profitA, profitB)), conditions.MinHoldingEnabled,
        conditions.MinHoldingSeconds, conditions.MinProfitEnabled, conditions.MinProfitAmount.ToString());
    return true;
}

} // namespace Norv::Vorerev::Engine
