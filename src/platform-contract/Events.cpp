/*
 * Gives the two event types their text, and PlatformEvent one way to read account and time
 * whatever it carries. Both hold a variant of cases, so the outer methods visit the active case
 * and forward to it. Liquidation stands apart from the other cases: it is read through accessors
 * and checks its event on construction, where the others expose plain members.
 */
#include "Norv/Vorerev/Platforms/Abstractions/AccountsChangedEvent.h"
#include "Norv/Vorerev/Platforms/Abstractions/IPlatformApi.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformEvent.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Platforms::Abstractions {

using Core::RecordPrinter;

std::string PlatformEvent::AccountUpdate::ToString() const {
    return RecordPrinter("AccountUpdate").Add("AccountId", AccountId).Add("OccurredAt", OccurredAt).Add("Info", Info).Finish();
}

std::string PlatformEvent::Order::ToString() const {
    return RecordPrinter("Order").Add("AccountId", AccountId).Add("OccurredAt", OccurredAt).Add("Event", Event).Finish();
}

std::string PlatformEvent::Quote::ToString() const {
    return RecordPrinter("Quote").Add("AccountId", AccountId).Add("OccurredAt", OccurredAt).Add("Tick", Tick).Finish();
}

PlatformEvent::Liquidation::Liquidation(Core::AccountId accountId, OrderEvent event)
    : m_accountId(std::move(accountId)), m_event(std::move(event)) {
    // Both parts must match: a Closed event with another reason throws, and so does any other kind
    // with the Liquidation reason. The test reads m_event because the parameter has already been
    // moved from.
    if (m_event.Kind != OrderEventKind::Closed || m_event.Reason != OrderCloseReason::Liquidation) {
        throw Base::ArgumentException(InvalidEventMessage, "event");
    }
}

std::string PlatformEvent::Liquidation::ToString() const {
    return RecordPrinter("Liquidation")
        .Add("AccountId", AccountId())
        .Add("OccurredAt", OccurredAt())
        .Add("Event", Event())
        .Finish();
}

const Core::AccountId& PlatformEvent::AccountId() const noexcept {
    // The explicit reference return type matters: a deduced one would copy the id and leave this
    // method returning a reference to a temporary.
    return std::visit(
        [](const auto& value) -> const Core::AccountId& {
            // Only the matching branch is compiled for each case, since AccountId is a method on
            // Liquidation and a field elsewhere. Without decay_t the deduced type is a const
            // reference and would never equal Liquidation.
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, Liquidation>) {
                return value.AccountId();
            } else {
                return value.AccountId;
            }
        },
        m_case);
}

// Dispatches as AccountId() does; the reference points into this event and must not outlive it.
const Base::Instant& PlatformEvent::OccurredAt() const noexcept {
    return std::visit(
        [](const auto& value) -> const Base::Instant& {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, Liquidation>) {
                return value.OccurredAt();
            } else {
                return value.OccurredAt;
            }
        },
        m_case);
}

std::string PlatformEvent::ToString() const {
    return std::visit([](const auto& value) { return value.ToString(); }, m_case);
}

std::string AccountsChangedEvent::Added::ToString() const {
    // The platform object prints as the account it serves.
    RecordPrinter printer("Added");
    // Account is null in a default-made Added, so the id is asked for only behind this test.
    if (Account) {
        printer.Add("Account", Account->AccountId());
    } else {
        printer.Add("Account", std::string_view());
    }
    return printer.Finish();
}

std::string AccountsChangedEvent::Removed::ToString() const {
    return RecordPrinter("Removed").Add("AccountId", AccountId).Finish();
}

std::string AccountsChangedEvent::ToString() const {
    return std::visit([](const auto& value) { return value.ToString(); }, m_case);
}

} // namespace Norv::Vorerev::Platforms::Abstractions
