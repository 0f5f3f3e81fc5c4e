#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::App::Services {

// What every screen says about a leg, from its ledger status: History's order and leg rows,
// Home's set legs, the instance view's positions and the toasts all ask here. Each answer is
// one switch over the order status, so a new status is a compile error until it is named.
// A close the broker refused leaves the leg open; a state the platform could not tell is
// unconfirmed at the broker, not pending; only a close the broker confirmed reads closed.
namespace LegStatus {

using Engine::OrderStatus;

// The stored status text; a text that names no status reads as Unknown: nothing says the leg
// is flat, as the one open-status list counts it.
OrderStatus FromStored(std::string_view stored);
OrderStatus FromStored(const std::string& stored);
OrderStatus FromStored(const std::optional<std::string>& stored);

// The leg may still hold a position at its broker (the engine's one list).
constexpr bool IsOpen(OrderStatus status) noexcept { return Engine::IsOpenOrderStatus(status); }

// The broker filled the leg at some point: it has a fill price and may carry a profit.
bool HasFilled(OrderStatus status) noexcept;

// Filled and no longer open: the leg is worth its realised figures, unknown until its broker gives them.
bool IsRealised(OrderStatus status) noexcept;

// The leg's own Close may be offered: it may be open at its broker and no close is under way.
// Only a leg with a broker ticket can be closed, so the caller says whether it has one.
bool CanCloseFromRow(OrderStatus status, bool hasTicket) noexcept;

// A close of the leg was sent: History shows its close step (under way, refused or confirmed).
bool HasCloseStep(OrderStatus status) noexcept;

// The leg needs someone to look at it: a refused close or modify, or a state nobody confirmed.
bool NeedsAttention(OrderStatus status) noexcept;

// The badge colour of the leg's status.
BadgeKind Badge(OrderStatus status) noexcept;

// The language table key of the leg's status ("open · close refused").
const char* TextKey(OrderStatus status) noexcept;

// The status as the screens write it, in the translator's language: the broker's own reason
// follows a refusal ("open · close refused · Market is closed"), and a leg its broker stopped
// listing reads "closed at broker". Without a translator the English text.
QString Text(OrderStatus status, const std::optional<std::string>& brokerReason, bool closedAtBroker,
             const ITranslator* translator);

// The status in a narrow badge ("close refused"); the row's full text says the rest.
QString BadgeText(OrderStatus status, bool closedAtBroker, const ITranslator* translator);

// The last step of a leg's lifecycle as History shows it ("Open confirmed", "Close refused"),
// and whether that step is a failure (drawn in the danger colour).
QString FinalStepText(OrderStatus status, const ITranslator* translator);
bool FinalStepIsFailure(OrderStatus status) noexcept;

// The broker's own words for the first refused close among the legs, trimmed; empty without one.
QString CloseRefusal(const std::vector<State::Repositories::OrderRecord>& legs);

// A pop-up's text with the broker's words before it ("The broker said: Market is closed.").
QString WithBrokerReason(const QString& body, const QString& brokerReason, const ITranslator& translator);

} // namespace LegStatus

} // namespace Norv::Vorerev::App::Services
