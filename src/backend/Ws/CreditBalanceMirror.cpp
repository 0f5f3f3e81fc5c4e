/*
 * Holds a local copy of the credit balance and tells subscribers when its value changes. The value
 * arrives either from pushed payloads through UpdateAsync or from the account view through
 * SeedFromMe. Both parse text with ParseBalance and end in SetBalance, which compares and stores
 * under the mutex. A pushed payload that can't be used leaves the old balance in place, whereas an
 * unusable seed sets zero.
 */
#include "Norv/Vorerev/Auth/Ws/CreditBalanceMirror.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"

#include <algorithm>

namespace Norv::Vorerev::Auth::Ws {

using Norv::Base::Decimal;
using Norv::Base::EventId;

namespace {

const EventId CreditPayloadParseFailed{6301, "LogCreditPayloadParseFailed"};
const EventId UnexpectedCreditCurrency{6302, "LogUnexpectedCreditCurrency"};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has. Only ASCII letters are folded.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
               return lower(x) == lower(y);
           });
}

} // namespace

CreditBalanceMirror::CreditBalanceMirror(std::shared_ptr<Norv::Base::ILogger> logger) : m_logger(std::move(logger)) {}

Decimal CreditBalanceMirror::Balance() const {
    std::lock_guard guard(m_mutex);
    return m_balance;
}

std::optional<Decimal> CreditBalanceMirror::ParseBalance(const std::optional<std::string>& text) {
    // Exponent notation is turned away before parsing: "1e3" gives no value here, while "12.50"
    // goes on to TryParse.
    if (!text || text->find_first_of("eE") != std::string::npos) {
        return std::nullopt;
    }
    return Decimal::TryParse(*text);
}

QCoro::Task<void> CreditBalanceMirror::UpdateAsync(std::optional<CreditUpdatedPayload> payload, std::stop_token token) {
    if (!payload) {
        throw Norv::Base::ArgumentNullException("payload");
    }
    // Cancellation is checked once, before anything is read or stored. No wait follows, so an
    // update that gets past this point runs to its end.
    Norv::Base::ThrowIfCancellationRequested(token);
    // A missing currency is treated like a foreign one. The comparison ignores case, so "credits"
    // is accepted.
    if (!payload->Currency || !EqualsIgnoringCase(*payload->Currency, "CREDITS")) {
        if (m_logger) {
            m_logger->LogWarning(UnexpectedCreditCurrency,
                                 "Ignoring CREDIT_UPDATED payload for unexpected currency '{Currency}'.",
                                 payload->Currency.value_or("(null)"));
        }
        co_return;
    }
    const auto balance = ParseBalance(payload->Balance);
    if (!balance) {
        if (m_logger) {
            m_logger->LogWarning(CreditPayloadParseFailed, "Failed to parse CREDIT_UPDATED balance '{Balance}'.",
                                 payload->Balance.value_or("(null)"));
        }
        co_return;
    }
    SetBalance(*balance, payload->Reason);
}

void CreditBalanceMirror::SeedFromMe(const std::optional<Http::Dtos::MeView>& me) {
    std::optional<std::string> credits;
    if (me && me->Entitlements) {
        credits = me->Entitlements->Credits;
    }
    SetBalance(ParseBalance(credits).value_or(Decimal::Zero()), std::string("seed"));
}

void CreditBalanceMirror::SetBalance(const Decimal& value, std::optional<std::string> reason) {
    {
        std::lock_guard guard(m_mutex);
        // An equal value raises no event, so a repeated push stays silent and its reason is
        // dropped.
        if (value == m_balance) {
            return;
        }
        m_balance = value;
    }
    // Raised after the mutex is released, so a handler can call Balance without deadlock.
    m_balanceChanged.Raise(CreditBalanceChangedEventArgs{value, std::move(reason)});
}

} // namespace Norv::Vorerev::Auth::Ws
