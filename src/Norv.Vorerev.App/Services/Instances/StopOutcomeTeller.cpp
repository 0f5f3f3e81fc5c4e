/*
 * Reports what a stop left behind in the execution sets of an instance. OpenSets gives the ids of
 * sets with open orders, ReadLeft looks up how the legs of given sets stand now, and Texts words
 * the result, which Tell shows as toasts. The ids pass through the caller, as the object keeps no
 * state between calls beyond its services. Failed reads are logged and carried on as "not read",
 * so they can still lead to a message.
 */
#include "Norv/Vorerev/App/Services/Instances/StopOutcomeTeller.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Vorerev/App/Services/LegStatus.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

namespace Norv::Vorerev::App::Services::Instances {

namespace {

// The two overloads convert in opposite directions, chosen by the argument type.
QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string Utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A format that cannot be filled in falls back to the translated text as it stands, so a faulty
// translation does not suppress the message.
QString Format(const ITranslator& translator, const char* key, std::string first, std::string second) {
    const QString text = translator.Translate(QString::fromLatin1(key));
    const std::string format = Utf8(text);
    const std::array<Norv::Base::FormatArg, 2> args{Norv::Base::FormatArg(std::move(first)),
                                                    Norv::Base::FormatArg(std::move(second))};
    try {
        return Utf8(Norv::Base::FormatComposite(format, std::span<const Norv::Base::FormatArg>(args.data(), args.size()),
                                                translator.Culture()));
    } catch (const Norv::Base::FormatException&) {
        return text;
    }
}

} // namespace

// Orders, events and toasts may be null, and the methods test for that before use. A null logger
// is replaced, so logging needs no test.
StopOutcomeTeller::StopOutcomeTeller(std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                                     std::shared_ptr<State::Repositories::IStrategyEventsRepository> events,
                                     std::shared_ptr<IToastService> toasts, std::shared_ptr<Norv::Base::ILogger> logger)
    : m_orders(std::move(orders)),
      m_events(std::move(events)),
      m_toasts(std::move(toasts)),
      m_logger(logger ? std::move(logger) : Norv::Base::NullLogger()) {}

// Being a std::set, the result holds an id once even if several legs of that set are open.
std::set<std::string> StopOutcomeTeller::OpenSets(const std::string& instanceId) const {
    std::set<std::string> ids;
    if (!m_orders) return ids;
    try {
        for (const auto& order : m_orders->ListByInstance(instanceId)) {
            if (Engine::IsOpenOrderStatus(order.Status)) ids.insert(order.ExecutionSetId);
        }
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (const std::exception& error) {
        m_logger->LogWarning("Sets of instance {InstanceId} could not be read for a request: {Error}", instanceId,
                             error.what());
        // Drops ids gathered before the failure, so the caller gets either the full answer or an
        // empty set. Empty can therefore also mean that the read failed.
        ids.clear();
    }
    return ids;
}

// Adds one entry for each id it gets through, also when the read failed, and Read tells the two
// apart. Without an orders repository the legs are empty and Read stays false.
std::vector<StopOutcomeTeller::LeftSet> StopOutcomeTeller::ReadLeft(const std::set<std::string>& setIds) const {
    using Engine::OrderStatus;
    std::vector<LeftSet> sets;
    for (const auto& setId : setIds) {
        LeftSet set;
        set.SetId = setId;
        try {
            const auto legs = m_orders ? m_orders->ListByExecutionSet(setId)
                                       : std::vector<State::Repositories::OrderRecord>{};
            std::vector<State::Repositories::StrategyEventRecord> log;
            if (m_events) {
                // Has its own try because events only improve the wording: losing them must not
                // mark the legs as unread.
                try {
                    log = m_events->ListByExecutionSet(setId);
                } catch (const std::exception& error) {
                    // The reasons fall back to the orders' own.
                    m_logger->LogWarning("Events of set {SetId} could not be read: {Error}", setId, error.what());
                }
            }
            set.Read = m_orders != nullptr;
            for (const auto& leg : legs) {
                const OrderStatus status = LegStatus::FromStored(leg.Status);
                // Tested before IsOpen, so a leg whose close failed is reported with its reason
                // and does not set StillOpen.
                if (status == OrderStatus::CloseFailed) {
                    set.CloseRefused.push_back({RoleLetter(leg.Role), FailureReason(leg, log, {"order.close_failed"})});
                } else if (LegStatus::IsOpen(status)) {
                    set.StillOpen = true;
                }
            }
        } catch (const Norv::Base::OperationCanceledException&) {
            throw;
        } catch (const std::exception& error) {
            m_logger->LogWarning("Legs of set {SetId} could not be read: {Error}", setId, error.what());
            // Refusals found before the error stay in the set and are still told.
            set.Read = false;
        }
        sets.push_back(std::move(set));
    }
    return sets;
}

// Each set with refused closes gets its own text. The general text about a leg left open is used
// only when there is no such text. With S1 refused and S2 still open, only S1 is told; with S2
// alone, the general text appears. Sets that were read and have nothing open give no text.
std::vector<QString> StopOutcomeTeller::Texts(const std::vector<LeftSet>& sets, const ITranslator& translator) {
    std::vector<QString> texts;
    // No sets at all counts as left open, since an empty list does not show that the legs were
    // closed.
    bool leftOpen = sets.empty();
    for (const auto& set : sets) {
        if (!set.CloseRefused.empty()) {
            texts.push_back(Format(translator, "ToastSetNeedsAttentionFmt", set.SetId,
                                   Utf8(LegReasons(set.CloseRefused, translator))));
        } else if (set.StillOpen || !set.Read) {
            leftOpen = true;
        }
    }
    if (texts.empty() && leftOpen) texts.push_back(translator.Translate(QStringLiteral("ToastStopLeftLegOpen")));
    return texts;
}

void StopOutcomeTeller::Tell(const std::vector<LeftSet>& sets, const ITranslator& translator) const {
    if (!m_toasts) return;
    for (const QString& text : Texts(sets, translator)) m_toasts->Show(StatusKind::Danger, text);
}

// Tries sources from most to least telling: the order's own message, the event payload, the
// failure code, and last the stored status, so there is a fallback even without events.
std::string StopOutcomeTeller::FailureReason(const State::Repositories::OrderRecord& leg,
                                             const std::vector<State::Repositories::StrategyEventRecord>& events,
                                             std::initializer_list<std::string_view> kinds) {
    if (leg.FailureMessage && !leg.FailureMessage->empty()) return *leg.FailureMessage;
    // Walks from the back, so the last matching event in the list wins. The loop ends at that
    // event even when its payload has no usable text; earlier events are not consulted.
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (it->OrderId != leg.Id || std::find(kinds.begin(), kinds.end(), it->Kind) == kinds.end()) continue;
        if (!it->PayloadJson) break;
        const auto payload = QJsonDocument::fromJson(QByteArray::fromStdString(*it->PayloadJson)).object();
        // Unreadable JSON gives an empty object, and a missing or non-string field gives an empty
        // text, so neither needs its own check. A payload with a blank message and status
        // "Rejected" gives "Rejected".
        for (const char* field : {"message", "status"}) {
            const QString text = payload.value(QLatin1String(field)).toString().trimmed();
            if (!text.isEmpty()) return text.toStdString();
        }
        break;
    }
    return leg.FailureCode && !leg.FailureCode->empty() ? *leg.FailureCode : leg.Status;
}

// "LegA" becomes "A"; a role without the prefix is returned unchanged.
std::string StopOutcomeTeller::RoleLetter(const std::string& role) {
    return role.starts_with("Leg") ? role.substr(3) : role;
}

QString StopOutcomeTeller::LegReasons(const std::vector<Refusal>& legs, const ITranslator& translator) {
    QStringList parts;
    for (const auto& [role, reason] : legs) parts.push_back(Format(translator, "ToastLegReasonFmt", role, reason));
    return parts.join(QStringLiteral(" · "));
}

} // namespace Norv::Vorerev::App::Services::Instances
