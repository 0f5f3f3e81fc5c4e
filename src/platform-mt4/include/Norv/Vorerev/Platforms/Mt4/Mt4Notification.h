/*
 * Gives the adapter's observers one value type for account figures, order changes and lost links.
 * Each case is a plain value with its own time and text, and the variant joins them so that a
 * single hub can publish them all. A reader picks the case by its type, or uses the free functions
 * when only the time or a log line is needed.
 */
#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerAccountInfo.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderEvent.h"

#include <ostream>
#include <string>
#include <variant>

namespace Norv::Vorerev::Platforms::Mt4 {

// The cases published on the adapter's notification hub.

// Account figures; Info.AccountId is left unset (the platform fills it in).
struct AccountUpdated {
    Base::Instant OccurredAt{};
    Abstractions::BrokerAccountInfo Info{};

    std::string ToString() const;
    friend bool operator==(const AccountUpdated&, const AccountUpdated&) = default;
};

// An order change; OccurredAt is the event's.
struct OrderUpdated {
    Base::Instant OccurredAt{};
    Abstractions::OrderEvent Event{};

    std::string ToString() const;
    friend bool operator==(const OrderUpdated&, const OrderUpdated&) = default;
};

// A lost link, either real or declared by the platform's watchdog when quotes stay silent too
// long.
struct Disconnected {
    Base::Instant OccurredAt{};
    std::string Reason;

    std::string ToString() const;
    friend bool operator==(const Disconnected&, const Disconnected&) = default;
};

using Mt4Notification = std::variant<AccountUpdated, OrderUpdated, Disconnected>;

Base::Instant OccurredAt(const Mt4Notification& notification) noexcept;
std::string ToString(const Mt4Notification& notification);

inline std::ostream& operator<<(std::ostream& out, const AccountUpdated& value) { return out << value.ToString(); }
inline std::ostream& operator<<(std::ostream& out, const OrderUpdated& value) { return out << value.ToString(); }
inline std::ostream& operator<<(std::ostream& out, const Disconnected& value) { return out << value.ToString(); }

} // namespace Norv::Vorerev::Platforms::Mt4
