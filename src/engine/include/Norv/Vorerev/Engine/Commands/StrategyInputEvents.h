#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderEvent.h"
#include "Norv/Vorerev/Platforms/Abstractions/QuoteTick.h"

#include <ostream>
#include <string>
#include <variant>

// The inputs a running strategy reads from its quote, order-event and connection queues. Each
// record starts with At, the moment the input stands for; records print At first.
namespace Norv::Vorerev::Engine {

// A quote of one of the instance's accounts; Tick.Time and At are the host's receive time.
struct QuoteTickEvent {
    Norv::Base::Instant At;
    Core::AccountId AccountId;
    Platforms::Abstractions::QuoteTick Tick;

    bool operator==(const QuoteTickEvent&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const QuoteTickEvent& value) { return out << value.ToString(); }
};

// An order event of one of the instance's accounts; At is the event's OccurredAt.
struct OrderEventReceived {
    Norv::Base::Instant At;
    Core::AccountId AccountId;
    Platforms::Abstractions::OrderEvent Event;

    bool operator==(const OrderEventReceived&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const OrderEventReceived& value) {
        return out << value.ToString();
    }
};

// The account's connection entered Connected.
struct AccountConnected {
    Norv::Base::Instant At;
    Core::AccountId AccountId;
    Norv::Base::Instant OccurredAt;

    bool operator==(const AccountConnected&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const AccountConnected& value) {
        return out << value.ToString();
    }
};

// The account's connection left Connected; Reason is the name of the new state ("Reconnecting").
struct AccountDisconnectedEvent {
    Norv::Base::Instant At;
    Core::AccountId AccountId;
    std::string Reason;
    Norv::Base::Instant OccurredAt;

    bool operator==(const AccountDisconnectedEvent&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const AccountDisconnectedEvent& value) {
        return out << value.ToString();
    }
};

// One item of the connection-event queue; the case is part of equality.
using StrategyConnectionEvent = std::variant<AccountConnected, AccountDisconnectedEvent>;

inline const Norv::Base::Instant& AtOf(const StrategyConnectionEvent& value) noexcept {
    return std::visit([](const auto& e) noexcept -> const Norv::Base::Instant& { return e.At; }, value);
}

inline const Core::AccountId& AccountOf(const StrategyConnectionEvent& value) noexcept {
    return std::visit([](const auto& e) noexcept -> const Core::AccountId& { return e.AccountId; }, value);
}

std::string ToString(const StrategyConnectionEvent& value);

} // namespace Norv::Vorerev::Engine
