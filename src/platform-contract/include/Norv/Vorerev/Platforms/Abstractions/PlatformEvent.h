#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerAccountInfo.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderEvent.h"
#include "Norv/Vorerev/Platforms/Abstractions/QuoteTick.h"

#include <ostream>
#include <string>
#include <variant>

namespace Norv::Vorerev::Platforms::Abstractions {

// Something a platform object reports spontaneously on its Events stream. One of four cases;
// two events are equal when they are the same case with equal members.
class PlatformEvent {
public:
    // Fresh account figures.
    struct AccountUpdate {
        Core::AccountId AccountId{};
        Base::Instant OccurredAt{};
        BrokerAccountInfo Info{};

        std::string ToString() const;
        friend bool operator==(const AccountUpdate&, const AccountUpdate&) = default;
    };

    // An order event; the adapter gives it the order event's OccurredAt.
    struct Order {
        Core::AccountId AccountId{};
        Base::Instant OccurredAt{};
        OrderEvent Event{};

        std::string ToString() const;
        friend bool operator==(const Order&, const Order&) = default;
    };

    // A quote delivered to a quote subscriber; OccurredAt is the tick's Time.
    struct Quote {
        Core::AccountId AccountId{};
        Base::Instant OccurredAt{};
        QuoteTick Tick{};

        std::string ToString() const;
        friend bool operator==(const Quote&, const Quote&) = default;
    };

    // A forced close by the broker. Only a closed order event with the liquidation reason makes one.
    class Liquidation {
    public:
        static constexpr const char* InvalidEventMessage =
            "Liquidation events must be closed order events with liquidation reason.";

        // ArgumentException (parameter "event") unless the event's Kind is Closed and its Reason
        // is Liquidation. OccurredAt is taken from the order event.
        Liquidation(Core::AccountId accountId, OrderEvent event);

        const Core::AccountId& AccountId() const noexcept { return m_accountId; }
        const Base::Instant& OccurredAt() const noexcept { return m_event.OccurredAt; }
        const OrderEvent& Event() const noexcept { return m_event; }

        std::string ToString() const;
        friend bool operator==(const Liquidation&, const Liquidation&) = default;

    private:
        Core::AccountId m_accountId;
        OrderEvent m_event;
    };

    using Case = std::variant<AccountUpdate, Order, Quote, Liquidation>;

    PlatformEvent(AccountUpdate value) : m_case(std::move(value)) {}
    PlatformEvent(Order value) : m_case(std::move(value)) {}
    PlatformEvent(Quote value) : m_case(std::move(value)) {}
    PlatformEvent(Liquidation value) : m_case(std::move(value)) {}

    const Case& Get() const noexcept { return m_case; }
    template<class T>
    bool Is() const noexcept { return std::holds_alternative<T>(m_case); }
    // The case, or nullptr when the event is another case.
    template<class T>
    const T* As() const noexcept { return std::get_if<T>(&m_case); }

    const Core::AccountId& AccountId() const noexcept;
    const Base::Instant& OccurredAt() const noexcept;

    std::string ToString() const;

    friend bool operator==(const PlatformEvent&, const PlatformEvent&) = default;
    friend std::ostream& operator<<(std::ostream& out, const PlatformEvent& value) { return out << value.ToString(); }

private:
    Case m_case;
};

} // namespace Norv::Vorerev::Platforms::Abstractions
