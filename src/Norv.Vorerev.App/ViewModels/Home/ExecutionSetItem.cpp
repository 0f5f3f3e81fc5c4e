/*
 * Presents one executed set and the legs it holds as display text. Values of its own are formatted
 * directly, while slippage, leg count and account chips are worked out from the legs on each call
 * and not cached. The settings pointer supplies language and culture; it is handed down to the
 * legs, and a language change makes the item announce its translated texts again. Without settings
 * the texts fall back to fixed English or raw values.
 */
#include "Norv/Vorerev/App/ViewModels/Home/ExecutionSetItem.h"
#include "Norv/Vorerev/App/CountTexts.h"

#include "RowTexts.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Culture.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"

#include <QSet>

namespace Norv::Vorerev::App::ViewModels::Home {

using Norv::Base::Decimal;


ExecutionSetItem::~ExecutionSetItem() { QObject::disconnect(m_languageConnection); }

void ExecutionSetItem::SetSettings(AppSettingsViewModel* settings) {
    // Setting the same object again must not add a second LanguageChanged connection. For a new
    // one the old connection is dropped first, so the previous settings can no longer trigger
    // updates here.
    if (m_settings == settings) return;
    QObject::disconnect(m_languageConnection);
    m_languageConnection = {};
    m_settings = settings;
    for (OrderLeg* leg : m_orders) leg->SetSettings(settings);
    if (settings != nullptr) {
        m_languageConnection = connect(settings, &AppSettingsViewModel::LanguageChanged, this,
                                       &ExecutionSetItem::RaiseTranslatedTexts);
    }
    RaiseTranslatedTexts();
}

void ExecutionSetItem::RaiseTranslatedTexts() {
    // Created depends on the language only when it is built from a wall clock time; a preset text
    // stays as it is.
    if (m_createdWallClock) OnPropertyChanged(QStringLiteral("Created"));
    OnPropertyChanged(QStringLiteral("StrategyKindDisplay"));
    OnPropertyChanged(QStringLiteral("SlippageSummaryText"));
    OnPropertyChanged(QStringLiteral("LegCountText"));
    OnPropertyChanged(QStringLiteral("StatusText"));
}

QString ExecutionSetItem::Created() const {
    if (!m_createdWallClock) return m_created;
    using Norv::Base::TimeSpan;
    const Norv::Base::Instant& created = *m_createdWallClock;
    // Whole-day numbers are compared, not elapsed time. Created at 23:50 on day 100 and seen at
    // 00:05 on day 101 gives 100 == 101 - 1, so "Yesterday" after only 15 minutes. Both instants
    // must therefore be in the same wall clock.
    const std::int64_t day = created.UtcTicks() / TimeSpan::TicksPerDay;
    const std::int64_t today = m_wallClockNow.UtcTicks() / TimeSpan::TicksPerDay;
    const auto translated = [this](const char* key, const char* fallback) {
        return m_settings != nullptr ? m_settings->Translate(QString::fromLatin1(key)) : QString::fromLatin1(fallback);
    };
    QString label;
    if (day == today) {
        label = translated("ExecLogDateToday", "Today");
    } else if (day == today - 1) {
        label = translated("ExecLogDateYesterday", "Yesterday");
    } else {
        const auto& names = m_settings != nullptr ? m_settings->Culture().DateNames()
                                                  : Norv::Base::Culture::Invariant().DateNames();
        // Any other day, a future one included, shows month and day, with month names from the
        // settings' culture or the invariant one.
        label = QString::fromStdString(created.ToString("MMM d", names));
    }
    return label + QStringLiteral(" · ") + QString::fromStdString(created.ToString("HH:mm:ss"));
}

// Now is stored along with the creation time, so "Today" and "Yesterday" are judged as of this
// call and do not move on at midnight by themselves.
void ExecutionSetItem::SetCreatedWallClock(const Norv::Base::Instant& created, const Norv::Base::Instant& now) {
    m_createdWallClock = created;
    m_wallClockNow = now;
}

void ExecutionSetItem::SetStrategy(StrategyDescriptor* value) {
    m_strategy = value;
    // Only a descriptor without a parent is adopted, which ties its lifetime to this item. One
    // that has an owner already is just referenced.
    if (value != nullptr && value->parent() == nullptr) value->setParent(this);
}

// Null legs are dropped here, so the loops over m_orders can dereference without a check. Legs
// without a parent are adopted, and each gets the current settings, whichever of SetOrders and
// SetSettings comes first.
void ExecutionSetItem::SetOrders(const QList<OrderLeg*>& orders) {
    QList<OrderLeg*> kept;
    kept.reserve(orders.size());
    for (OrderLeg* leg : orders) {
        if (leg == nullptr) continue;
        if (leg->parent() == nullptr) leg->setParent(this);
        leg->SetSettings(m_settings);
        kept.append(leg);
    }
    m_orders = std::move(kept);
}

QList<QObject*> ExecutionSetItem::OrderObjects() const {
    QList<QObject*> list;
    list.reserve(m_orders.size());
    for (OrderLeg* leg : m_orders) list.append(leg);
    return list;
}

void ExecutionSetItem::SetOrderObjects(const QList<QObject*>& orders) {
    QList<OrderLeg*> legs;
    for (QObject* object : orders) {
        // The cast gives null for a null entry or an object of another type, and such entries are
        // left out.
        if (auto* leg = qobject_cast<OrderLeg*>(object)) legs.append(leg);
    }
    SetOrders(legs);
}

QString ExecutionSetItem::StrategyKindDisplay() const {
    const QString kind = m_strategy != nullptr ? m_strategy->Kind() : QString();
    return m_settings != nullptr ? m_settings->TranslateStrategyTypeName(kind) : kind;
}

QString ExecutionSetItem::SymbolsText() const { return m_symbols.join(QStringLiteral(" · ")); }

// Gives the first leg of each account in leg order: legs on accounts X, Y, X give two chips, the
// first X leg and the Y leg.
QList<OrderLeg*> ExecutionSetItem::AccountChips() const {
    QList<OrderLeg*> chips;
    QSet<QString> seen;
    for (OrderLeg* leg : m_orders) {
        if (seen.contains(leg->AccountId())) continue;
        seen.insert(leg->AccountId());
        chips.append(leg);
    }
    return chips;
}

QList<QObject*> ExecutionSetItem::AccountChipObjects() const {
    QList<QObject*> list;
    for (OrderLeg* leg : AccountChips()) list.append(leg);
    return list;
}

QString ExecutionSetItem::OrderCountText() const { return QString::number(m_orders.size()); }

QString ExecutionSetItem::LegCountText() const {
    const auto count = static_cast<long long>(m_orders.size());
    if (m_settings == nullptr) return QString::number(count) + (count == 1 ? QStringLiteral(" leg") : QStringLiteral(" legs"));
    const std::string format = m_settings->Translate(CountKey(u"ExecLogAccountLegsFmt", count)).toStdString();
    return QString::fromStdString(Norv::Base::FormatIn(m_settings->Culture(), format, count));
}

QString ExecutionSetItem::LatencyText() const {
    return m_latencyMs ? QString::number(*m_latencyMs) + QStringLiteral("ms") : FigureFormat::NotRead;
}

QString ExecutionSetItem::PnlText() const { return FigureFormat::Money(m_pnl, FigureFormat::MoneySign::Signed); }

FigureTone ExecutionSetItem::PnlTone() const { return FigureFormat::Tone(m_pnl); }
bool ExecutionSetItem::PnlIsUp() const { return PnlTone() == FigureTone::Up; }
bool ExecutionSetItem::PnlIsDown() const { return PnlTone() == FigureTone::Down; }

bool ExecutionSetItem::HasSlippageData() const {
    for (const OrderLeg* leg : m_orders) {
        if (leg->HasSlippage()) return true;
    }
    return false;
}

// Sums signed points over the legs that have slippage, so opposite signs cancel: 5 and -2 net to
// 3, which is adverse. A zero sum may mean no data or a full cancel, hence the separate
// HasSlippageData checks in the callers.
Decimal ExecutionSetItem::NetSlippagePoints() const {
    Decimal sum;
    for (const OrderLeg* leg : m_orders) {
        if (leg->HasSlippage()) sum += leg->SlippagePoints();
    }
    return sum;
}

bool ExecutionSetItem::NetSlippageIsAdverse() const { return HasSlippageData() && NetSlippagePoints() > Decimal(); }

bool ExecutionSetItem::NetSlippageIsImprovement() const {
    return HasSlippageData() && NetSlippagePoints() < Decimal();
}

QString ExecutionSetItem::SlippageSummaryText() const {
    const bool hasData = HasSlippageData();
    return Detail::FormatSlippage(hasData, hasData ? NetSlippagePoints() : Decimal(), m_settings.data());
}

bool ExecutionSetItem::ShowsClosedAtBroker() const {
    return m_closedAtBroker && m_status == Services::ExecSetStatus::Completed;
}

// Home says what History says.
BadgeKind ExecutionSetItem::StatusKind() const { return Services::ExecSetRow::StatusKindOf(m_status, m_closedAtBroker); }

QString ExecutionSetItem::StatusText() const {
    return Services::ExecSetRow::StatusTextOf(m_status, m_closedAtBroker, m_settings.data());
}

} // namespace Norv::Vorerev::App::ViewModels::Home
