/*
 * Maps the status of an order leg to what the user reads and may do: full text, badge, final step,
 * and yes/no rules such as whether the row can be closed. FromStored turns stored text into a
 * status first, and the other functions work from that. Wording is chosen as a Words pair, which
 * Say turns into a translation or the built-in English. The switches have no default case, so a
 * compiler that warns about unhandled enumerators points here when a status is added; the return
 * after each one covers values outside the cases.
 */
#include "Norv/Vorerev/App/Services/LegStatus.h"

namespace Norv::Vorerev::App::Services::LegStatus {

namespace {

// Both pointers refer to string literals, so a pair can be copied freely and owns nothing.
struct Words {
    const char* Key;
    const char* English;
};

Words StatusWords(OrderStatus status) noexcept {
    switch (status) {
    case OrderStatus::Pending: return {"ExecLogOrderStatusPending", "pending"};
    case OrderStatus::Submitted: return {"LegStateSubmitted", "sent"};
    case OrderStatus::Opened: return {"LegStateOpen", "open"};
    case OrderStatus::PartiallyFilled: return {"LegStatePartlyOpen", "partly open"};
    case OrderStatus::Closing: return {"LegStateClosing", "closing"};
    case OrderStatus::Closed: return {"LegStateClosed", "closed"};
    // A refused or pending change, like a refused close further down, keeps "open" in its words
    // because the position still stands.
    case OrderStatus::ModifyTpSlPending: return {"LegStateModifyPending", "open · changing TP/SL"};
    case OrderStatus::ModifyTpSlFailed: return {"LegStateModifyRefused", "open · TP/SL change refused"};
    case OrderStatus::OpenFailed: return {"ExecLogOrderStatusRejected", "rejected"};
    case OrderStatus::CloseFailed: return {"LegStateCloseRefused", "open · close refused"};
    case OrderStatus::Unknown: return {"LegStateUnconfirmed", "unconfirmed at broker"};
    }
    return {"LegStateUnconfirmed", "unconfirmed at broker"};
}

// A refusal carries the broker's own words.
bool CarriesBrokerReason(OrderStatus status) noexcept {
    switch (status) {
    case OrderStatus::OpenFailed:
    case OrderStatus::CloseFailed:
    case OrderStatus::ModifyTpSlFailed: return true;
    case OrderStatus::Pending:
    case OrderStatus::Submitted:
    case OrderStatus::Opened:
    case OrderStatus::PartiallyFilled:
    case OrderStatus::Closing:
    case OrderStatus::Closed:
    case OrderStatus::ModifyTpSlPending:
    case OrderStatus::Unknown: return false;
    }
    return false;
}

QString Say(const Words& words, const ITranslator* translator) {
    // English is decoded as UTF-8 because some of the words contain "·"; the keys are plain ASCII.
    return translator != nullptr ? translator->Translate(QString::fromLatin1(words.Key))
                                 : QString::fromUtf8(words.English);
}

} // namespace

OrderStatus FromStored(std::string_view stored) {
    // Text that matches no known name becomes Unknown, so a bad record is shown as unconfirmed
    // instead of failing the caller.
    return Engine::OrderStatusNames.TryParse(stored).value_or(OrderStatus::Unknown);
}

// Without this overload a std::string would convert equally well to the string_view and to the
// optional version, and the call would be ambiguous.
OrderStatus FromStored(const std::string& stored) { return FromStored(std::string_view(stored)); }

OrderStatus FromStored(const std::optional<std::string>& stored) {
    // A missing status is treated like an unreadable one.
    return stored ? FromStored(std::string_view(*stored)) : OrderStatus::Unknown;
}

// Tells whether the leg has, or may have, had a position. Unknown counts as filled because the
// broker may have executed it without confirming.
bool HasFilled(OrderStatus status) noexcept {
    switch (status) {
    case OrderStatus::Pending:
    case OrderStatus::Submitted:
    case OrderStatus::OpenFailed: return false;
    case OrderStatus::Opened:
    case OrderStatus::PartiallyFilled:
    case OrderStatus::Closing:
    case OrderStatus::Closed:
    case OrderStatus::ModifyTpSlPending:
    case OrderStatus::ModifyTpSlFailed:
    case OrderStatus::CloseFailed:
    case OrderStatus::Unknown: return true;
    }
    return false;
}

// The HasFilled test keeps out legs that never had a position: a refused open is not open, yet it
// has realised nothing.
bool IsRealised(OrderStatus status) noexcept { return HasFilled(status) && !IsOpen(status); }

// The status says whether a position may exist, and the ticket then decides, because a close has
// to name the position at the broker. An Unknown leg with a ticket can therefore be closed, while
// one without a ticket cannot.
bool CanCloseFromRow(OrderStatus status, bool hasTicket) noexcept {
    switch (status) {
    case OrderStatus::Opened:
    case OrderStatus::PartiallyFilled:
    case OrderStatus::ModifyTpSlPending:
    case OrderStatus::ModifyTpSlFailed:
    case OrderStatus::CloseFailed:
    case OrderStatus::Unknown:
    // Its broker answered with a ticket while the other leg's send is still out: the position is there.
    case OrderStatus::Submitted: return hasTicket;
    // Not at the broker yet, a close under way, or nothing left to close.
    case OrderStatus::Pending:
    case OrderStatus::Closing:
    case OrderStatus::Closed:
    case OrderStatus::OpenFailed: return false;
    }
    return false;
}

bool HasCloseStep(OrderStatus status) noexcept {
    switch (status) {
    case OrderStatus::Closing:
    case OrderStatus::Closed:
    // A refused close still counts, since the step was attempted and has an outcome to show.
    case OrderStatus::CloseFailed: return true;
    // An unconfirmed leg may be an open or a close nobody answered: no close step is known.
    case OrderStatus::Pending:
    case OrderStatus::Submitted:
    case OrderStatus::Opened:
    case OrderStatus::PartiallyFilled:
    case OrderStatus::ModifyTpSlPending:
    case OrderStatus::ModifyTpSlFailed:
    case OrderStatus::OpenFailed:
    case OrderStatus::Unknown: return false;
    }
    return false;
}

// Picks the legs whose position may need the user to act. A refused open is left out because it
// leaves no position behind.
bool NeedsAttention(OrderStatus status) noexcept {
    switch (status) {
    case OrderStatus::ModifyTpSlFailed:
    case OrderStatus::CloseFailed:
    case OrderStatus::Unknown: return true;
    case OrderStatus::Pending:
    case OrderStatus::Submitted:
    case OrderStatus::Opened:
    case OrderStatus::PartiallyFilled:
    case OrderStatus::Closing:
    case OrderStatus::Closed:
    case OrderStatus::ModifyTpSlPending:
    case OrderStatus::OpenFailed: return false;
    }
    // An unrecognised value is flagged instead of being passed over in silence.
    return true;
}

// Coarser than the words: a leg changing its TP/SL keeps the Filled badge, while a refused change
// and an unconfirmed leg share Partial with a partly filled one. The two refusals differ, Rejected
// for an open and Failed for a close.
BadgeKind Badge(OrderStatus status) noexcept {
    switch (status) {
    case OrderStatus::Pending:
    case OrderStatus::Submitted:
    case OrderStatus::Closing: return BadgeKind::Pending;
    case OrderStatus::Opened:
    case OrderStatus::ModifyTpSlPending: return BadgeKind::Filled;
    case OrderStatus::PartiallyFilled:
    case OrderStatus::ModifyTpSlFailed:
    case OrderStatus::Unknown: return BadgeKind::Partial;
    case OrderStatus::Closed: return BadgeKind::Completed;
    case OrderStatus::OpenFailed: return BadgeKind::Rejected;
    case OrderStatus::CloseFailed: return BadgeKind::Failed;
    }
    return BadgeKind::Partial;
}

// Gives the key of the full status text, not of the badge or the closed-at-broker wording, which
// Text and BadgeText choose themselves. The pointer stays valid for the life of the program.
const char* TextKey(OrderStatus status) noexcept { return StatusWords(status).Key; }

QString Text(OrderStatus status, const std::optional<std::string>& brokerReason, bool closedAtBroker,
             const ITranslator* translator) {
    // The flag matters only once the leg is Closed; with any other status it is ignored and the
    // usual words apply.
    if (closedAtBroker && status == OrderStatus::Closed) {
        return Say({"StatusClosedAtBroker", "closed at broker"}, translator);
    }
    QString text = Say(StatusWords(status), translator);
    const QString reason = brokerReason ? QString::fromStdString(*brokerReason).trimmed() : QString();
    // A blank reason leaves no dangling separator. In English, OpenFailed with the reason " No
    // money " reads "rejected · No money", while the same reason on an Opened leg is dropped.
    if (CarriesBrokerReason(status) && !reason.isEmpty()) text += QStringLiteral(" · ") + reason;
    return text;
}

namespace {

Words FinalStepWords(OrderStatus status) noexcept {
    switch (status) {
    case OrderStatus::Pending:
    case OrderStatus::Submitted: return {"ExecLogStepPendingFinal", "Pending"};
    case OrderStatus::Opened:
    case OrderStatus::PartiallyFilled:
    case OrderStatus::ModifyTpSlPending:
    // A refused TP/SL change does not undo the opening, so the last confirmed step is still the
    // open.
    case OrderStatus::ModifyTpSlFailed: return {"ExecLogStepOpenConfirmed", "Open confirmed"};
    case OrderStatus::Closing: return {"ExecLogStepClosing", "Closing"};
    case OrderStatus::Closed: return {"ExecLogStepCloseConfirmed", "Close confirmed"};
    case OrderStatus::OpenFailed: return {"ExecLogStepRejected", "Rejected"};
    case OrderStatus::CloseFailed: return {"ExecLogStepCloseRefused", "Close refused"};
    case OrderStatus::Unknown: return {"ExecLogStepUnconfirmed", "Unconfirmed"};
    }
    return {"ExecLogStepUnconfirmed", "Unconfirmed"};
}

} // namespace

namespace {

// The words of a narrow badge: what needs the user, without what every open leg shares.
Words BadgeWords(OrderStatus status) noexcept {
    switch (status) {
    case OrderStatus::ModifyTpSlPending: return {"LegBadgeModifyPending", "changing TP/SL"};
    case OrderStatus::ModifyTpSlFailed: return {"LegBadgeModifyRefused", "TP/SL refused"};
    case OrderStatus::CloseFailed: return {"LegBadgeCloseRefused", "close refused"};
    case OrderStatus::Unknown: return {"LegBadgeUnconfirmed", "unconfirmed"};
    case OrderStatus::Pending:
    case OrderStatus::Submitted:
    case OrderStatus::Opened:
    case OrderStatus::PartiallyFilled:
    case OrderStatus::Closing:
    case OrderStatus::Closed:
    // These full texts are already short enough, so the badge and the row use the same key.
    case OrderStatus::OpenFailed: return StatusWords(status);
    }
    return StatusWords(status);
}

} // namespace

QString BadgeText(OrderStatus status, bool closedAtBroker, const ITranslator* translator) {
    // The same override as in Text, so that badge and full text agree on a leg the broker closed.
    if (closedAtBroker && status == OrderStatus::Closed) {
        return Say({"StatusClosedAtBroker", "closed at broker"}, translator);
    }
    return Say(BadgeWords(status), translator);
}

QString FinalStepText(OrderStatus status, const ITranslator* translator) {
    return Say(FinalStepWords(status), translator);
}

// Judges the step that FinalStepText names, not the leg as a whole. ModifyTpSlFailed is therefore
// no failure here although NeedsAttention reports it, and OpenFailed is one here although
// NeedsAttention does not.
bool FinalStepIsFailure(OrderStatus status) noexcept {
    switch (status) {
    case OrderStatus::OpenFailed:
    case OrderStatus::CloseFailed:
    case OrderStatus::Unknown: return true;
    case OrderStatus::Pending:
    case OrderStatus::Submitted:
    case OrderStatus::Opened:
    case OrderStatus::PartiallyFilled:
    case OrderStatus::Closing:
    case OrderStatus::Closed:
    case OrderStatus::ModifyTpSlPending:
    case OrderStatus::ModifyTpSlFailed: return false;
    }
    return true;
}

// Returns the words of the first leg, in list order, whose close was refused with a message that
// is not blank. A blank message moves on to the next leg, and the result is empty when none
// qualifies.
QString CloseRefusal(const std::vector<State::Repositories::OrderRecord>& legs) {
    for (const auto& leg : legs) {
        if (FromStored(leg.Status) != OrderStatus::CloseFailed || !leg.FailureMessage) continue;
        const QString words = QString::fromStdString(*leg.FailureMessage).trimmed();
        if (!words.isEmpty()) return words;
    }
    return {};
}

QString WithBrokerReason(const QString& body, const QString& brokerReason, const ITranslator& translator) {
    // The reason is tested as given, without trimming, so callers pass it already trimmed, as
    // CloseRefusal returns it.
    if (brokerReason.isEmpty()) return body;
    // Plain replacement leaves braces in the broker's text alone, where a composite format could
    // trip over a translated pattern. The reason sentence comes first, then a space and the body.
    return translator.Translate(QStringLiteral("RuntimeManualInterventionReasonFmt")).replace(QStringLiteral("{0}"), brokerReason) +
           QStringLiteral(" ") + body;
}

} // namespace Norv::Vorerev::App::Services::LegStatus
