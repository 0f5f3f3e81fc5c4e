#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Vorerev/Auth/Ws/ICreditBalanceMirror.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Norv::Vorerev::Auth::Ws {

// Holds the balance, seeded from the profile and moved by "CREDIT_UPDATED" messages. Thread-safe;
// each compare-and-store is atomic and the event is raised outside the lock.
class CreditBalanceMirror final : public ICreditBalanceMirror {
public:
    explicit CreditBalanceMirror(std::shared_ptr<Norv::Base::ILogger> logger = nullptr);

    Norv::Base::Decimal Balance() const override;
    WsEvent<CreditBalanceChangedEventArgs>& BalanceChanged() override { return m_balanceChanged; }
    QCoro::Task<void> UpdateAsync(std::optional<CreditUpdatedPayload> payload, std::stop_token token) override;
    void SeedFromMe(const std::optional<Http::Dtos::MeView>& me) override;

    // Invariant number text: white space around, a leading or trailing sign, ',' group
    // separators, one '.'; no exponent. Nothing when absent or unreadable.
    static std::optional<Norv::Base::Decimal> ParseBalance(const std::optional<std::string>& text);

private:
    void SetBalance(const Norv::Base::Decimal& value, std::optional<std::string> reason);

    std::shared_ptr<Norv::Base::ILogger> m_logger;
    mutable std::mutex m_mutex;
    Norv::Base::Decimal m_balance;
    WsEvent<CreditBalanceChangedEventArgs> m_balanceChanged;
};

} // namespace Norv::Vorerev::Auth::Ws
