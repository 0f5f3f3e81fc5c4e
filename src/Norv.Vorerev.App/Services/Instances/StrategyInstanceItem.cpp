/*
 * Keeps the shown state of one strategy instance for the screens. Setters store a value and, when
 * it differs, announce the property together with the derived ones that depend on it. Derived
 * values such as the state, basis and age texts are worked out on each read from the stored
 * fields, the translator and the moment last given to AgeTo, so a binding follows them only if a
 * setter names them. Setters that can move an age take Ages() before the write and hand it to
 * RaiseAges afterwards. Without a translator some texts use built-in wording and the age texts are
 * empty.
 */
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"

#include "../History/HistoryText.h"
#include "Norv/Vorerev/App/CountTexts.h"
#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/App/LanguageTable.h"

#include <array>

namespace Norv::Vorerev::App::Services {

using Norv::Base::Decimal;
using Norv::Base::Instant;

namespace {

// Ticks are units of 100 ns, so 10'000 of them make a millisecond and the integer division drops
// the remainder: 25'000 ticks past the Unix epoch become 2 ms.
QDateTime ToQDateTime(const Instant& instant) {
    const std::int64_t ms = (instant.UtcTicks() - Instant::UnixEpochTicks) / 10'000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

StrategyInstanceItem::StrategyInstanceItem(QObject* parent) : ObservableObject(parent) {}

// The connection's lambda uses this row. QObject would cut it only in its own destructor, after
// the members here are gone, so it is cut first.
StrategyInstanceItem::~StrategyInstanceItem() { QObject::disconnect(m_settingsConnection); }

// Writes before it announces, so a listener that reads the property back gets the new value. An
// equal value announces nothing and returns false, which callers use to skip the derived
// properties as well.
template<class T>
bool StrategyInstanceItem::Change(T& field, const T& value, const char* name) {
    if (field == value) return false;
    field = value;
    OnPropertyChanged(QString::fromLatin1(name));
    return true;
}

// Announces without comparing anything; the caller has already decided that something changed.
void StrategyInstanceItem::Announce(std::initializer_list<const char*> names) {
    for (const char* name : names) OnPropertyChanged(QString::fromLatin1(name));
}

// The offered actions are announced as one group. The setters for state, paused, parked,
// attention, resume and manual intervention call this after a change, and a new flag that decides
// an offer must do the same.
void StrategyInstanceItem::AnnounceOffers() {
    Announce({"OffersPause", "OffersRunResume", "OffersStop", "OffersParkedResume", "OffersEnd"});
}

QList<QObject*> StrategyInstanceItem::AccountObjects() const {
    QList<QObject*> list;
    list.reserve(static_cast<qsizetype>(m_accounts.size()));
    for (StrategyAccount* account : m_accounts) list.append(account);
    return list;
}

// The row becomes the Qt parent of its accounts, so they are deleted with it; Qt requires both to
// live in the same thread at that moment. Null entries are kept but not parented. Nothing is
// announced, so this suits a row that is still being built.
void StrategyInstanceItem::SetAccounts(std::vector<StrategyAccount*> accounts) {
    for (StrategyAccount* account : accounts) {
        if (account) account->setParent(this);
    }
    m_accounts = std::move(accounts);
}

QDateTime StrategyInstanceItem::StartedAtUtcValue() const { return ToQDateTime(m_startedAtUtc); }

// A row without an end gives an invalid QDateTime, not the epoch.
QDateTime StrategyInstanceItem::EndedAtUtcValue() const {
    return m_endedAtUtc ? ToQDateTime(*m_endedAtUtc) : QDateTime();
}

// The translator is held as a plain pointer and not owned, so it must outlive the row or be
// replaced here first. The old connection is cut before the new one is made; otherwise a switch of
// the old table would still re-announce this row.
void StrategyInstanceItem::SetSettings(const ITranslator* settings) {
    if (settings == m_settings) return;
    QObject::disconnect(m_settingsConnection);
    m_settingsConnection = {};
    m_settings = settings;
    // Null, or a translator that is not observable, leaves the row without a connection: its texts
    // are then announced once, below, and do not follow later language changes.
    if (const auto* notifying = dynamic_cast<const ObservableObject*>(settings)) {
        // A language switch announces every text property of the table after the language
        // itself; by then the row has re-read its texts, and a thousand rows re-announcing a
        // thousand times each would stall the switch.
        m_settingsConnection = QObject::connect(notifying, &ObservableObject::PropertyChanged, this,
                                                [this](const QString& name) {
                                                    if (!LanguageTable::Instance().IsTextProperty(name)) {
                                                        OnLocalizedDisplayChanged();
                                                    }
                                                });
    }
    OnLocalizedDisplayChanged();
}

// These are the properties whose text goes through the translator. A new translated property has
// to be listed here, or it keeps the old language on screen after a switch.
void StrategyInstanceItem::OnLocalizedDisplayChanged() {
    Announce({"StateText", "StrategyDisplayName", "LegsCountText", "BasisText", "BasisAgeText", "PnlAgeText"});
}

// An equal state returns before any derived property is announced. StartTimestamp is among them
// because it switches from the start to the end when the state becomes Ended.
void StrategyInstanceItem::SetState(StrategyInstanceState value) {
    if (!Change(m_state, value, "State")) return;
    // Listeners that mirror the row re-read on every one of these, changed or not.
    Announce({"IsHedging", "IsWaiting", "IsEnded", "IsNeedsAttention", "IsActive", "StateKind", "StateText",
              "StartLabel", "StartTimestamp"});
    AnnounceOffers();
}

void StrategyInstanceItem::SetDetailedStatus(Engine::StrategyInstanceStatus value) {
    Change(m_detailedStatus, value, "DetailedStatus");
}
void StrategyInstanceItem::SetSubLabel(const QString& value) { Change(m_subLabel, value, "SubLabel"); }
void StrategyInstanceItem::SetRuntime(const QString& value) { Change(m_runtime, value, "Runtime"); }
// StartTimestamp shows the end of an ended row, so a changed end must refresh it too.
void StrategyInstanceItem::SetEndedAt(const std::optional<QString>& value) {
    if (Change(m_endedAt, value, "EndedAt")) Announce({"StartTimestamp"});
}
void StrategyInstanceItem::SetEndedAtUtc(const std::optional<Instant>& value) {
    Change(m_endedAtUtc, value, "EndedAtUtc");
}
void StrategyInstanceItem::SetFilled(int value) {
    if (Change(m_filled, value, "Filled")) Announce({"FilledText"});
}
// Whether the old figure was known is asked before it is overwritten, so IsPnlKnown is announced
// only when the figure passes between known and unknown.
void StrategyInstanceItem::SetRealizedPnl(const Figure& value) {
    if (m_realizedPnl.SameReading(value)) return;
    const bool wasKnown = m_realizedPnl.IsKnown();
    m_realizedPnl = value;
    OnPropertyChanged(QStringLiteral("RealizedPnl"));
    if (wasKnown != value.IsKnown()) Announce({"IsPnlKnown"});
    Announce({"RealizedPnlText", "PnlText", "Pnl", "PnlIsPositive", "PnlIsNegative", "PnlIsNeutral", "CombinedPnlText"});
}
void StrategyInstanceItem::SetFloatingPnl(const Decimal& value) {
    if (Change(m_floatingPnl, value, "FloatingPnl")) {
        Announce({"FloatingPnlText", "PnlText", "Pnl", "PnlIsPositive", "PnlIsNegative", "PnlIsNeutral",
                  "CombinedPnlText"});
    }
}
void StrategyInstanceItem::SetBasisALong(const Decimal& value) {
    if (Change(m_basisALong, value, "BasisALong")) Announce({"EffectiveBasis", "EffectiveDirection", "BasisText"});
}
void StrategyInstanceItem::SetBasisAShort(const Decimal& value) {
    if (Change(m_basisAShort, value, "BasisAShort")) Announce({"EffectiveBasis", "EffectiveDirection", "BasisText"});
}
// The same pointer, two nulls, or two maps with equal content count as no change. Going from null
// to an empty map does count, as it means the brokers' values are there at all.
void StrategyInstanceItem::SetBrokerLiveProfits(std::shared_ptr<const LiveLegProfits> value) {
    const bool same = value == m_brokerLiveProfits || (value && m_brokerLiveProfits && *value == *m_brokerLiveProfits);
    if (same) return;
    m_brokerLiveProfits = std::move(value);
    OnPropertyChanged(QStringLiteral("BrokerLiveProfits"));
}
// The pointer leads into the given map and is valid only while that map lives; null means the leg
// has no entry.
const Norv::Base::Decimal* StrategyInstanceItem::FindLiveLegProfit(const LiveLegProfits& profits,
                                                                   std::string_view accountId, std::string_view ticket) {
    // Two brokers may share a ticket: the leg is found under its account and ticket.
    const auto found = profits.find(Core::AccountTicket(accountId, ticket));
    return found == profits.end() ? nullptr : &found->second;
}

// A leg without a value gives an unknown figure, never zero. A value that is found carries the
// moment of the floating reading when there is one.
Figure StrategyInstanceItem::LiveLegProfit(std::string_view accountId, std::string_view ticket) const {
    if (!m_brokerLiveProfits || ticket.empty()) return Figure();
    const Norv::Base::Decimal* profit = FindLiveLegProfit(*m_brokerLiveProfits, accountId, ticket);
    if (profit == nullptr) return Figure();
    return m_floatingReadAt ? Figure::Read(*profit, *m_floatingReadAt) : Figure::Known(*profit);
}

void StrategyInstanceItem::SetIsPaused(bool value) {
    if (Change(m_isPaused, value, "IsPaused")) AnnounceOffers();
}
void StrategyInstanceItem::SetIsParked(bool value) {
    if (Change(m_isParked, value, "IsParked")) AnnounceOffers();
}
void StrategyInstanceItem::SetIsReconciling(bool value) { Change(m_isReconciling, value, "IsReconciling"); }
void StrategyInstanceItem::SetNeedsAttention(bool value) {
    if (Change(m_needsAttention, value, "NeedsAttention")) AnnounceOffers();
}
void StrategyInstanceItem::SetCanResume(bool value) {
    if (Change(m_canResume, value, "CanResume")) AnnounceOffers();
}
void StrategyInstanceItem::SetIsLedgerUnread(bool value) { Change(m_isLedgerUnread, value, "IsLedgerUnread"); }
void StrategyInstanceItem::SetIsRuntimeManualIntervention(bool value) {
    if (Change(m_isRuntimeManualIntervention, value, "IsRuntimeManualIntervention")) AnnounceOffers();
}
void StrategyInstanceItem::SetIsEndedNoPosition(bool value) { Change(m_isEndedNoPosition, value, "IsEndedNoPosition"); }
void StrategyInstanceItem::SetIsEndedRecoverable(bool value) {
    Change(m_isEndedRecoverable, value, "IsEndedRecoverable");
}

void StrategyInstanceItem::SetIsFilledKnown(bool value) {
    if (Change(m_isFilledKnown, value, "IsFilledKnown")) Announce({"FilledText"});
}
// Does not use Change, because the ages must be taken before the flag moves: an unknown figure may
// have another age than a known one.
void StrategyInstanceItem::SetIsFloatingPnlKnown(bool value) {
    if (m_isFloatingPnlKnown == value) return;
    const AgeState was = Ages();
    m_isFloatingPnlKnown = value;
    Announce({"IsPnlKnown", "PnlText", "Pnl", "PnlIsPositive", "PnlIsNegative"});
    RaiseAges(was);
}

// The basis text depends only on whether a reading exists, so it is announced when the first
// reading arrives or the last is withdrawn. A newer reading of the same basis touches the ages
// alone.
void StrategyInstanceItem::SetBasisReadAt(const std::optional<Norv::Base::Instant>& value) {
    const AgeState was = Ages();
    const bool wasRead = m_basisReadAt.has_value();
    m_basisReadAt = value;
    RaiseAges(was);
    if (wasRead != m_basisReadAt.has_value()) Announce({"BasisText"});
}

void StrategyInstanceItem::SetFloatingPnlReadAt(const std::optional<Norv::Base::Instant>& value) {
    const AgeState was = Ages();
    m_floatingReadAt = value;
    RaiseAges(was);
}

// No quote of both legs yet (before the first, after a restart, or an ended run): not read, never 0.
Figure StrategyInstanceItem::BasisFigure() const {
    return m_basisReadAt ? Figure::Read(EffectiveBasis(), *m_basisReadAt) : Figure();
}

// The flag outranks the stored number: while it is off the figure is unknown, even though
// m_floatingPnl still holds a value.
Figure StrategyInstanceItem::FloatingPnlFigure() const {
    if (!m_isFloatingPnlKnown) return Figure();
    return m_floatingReadAt ? Figure::Read(m_floatingPnl, *m_floatingReadAt) : Figure::Known(m_floatingPnl);
}

// Empty until AgeTo has given a moment to measure against and a translator is set.
QString StrategyInstanceItem::BasisAgeText() const {
    if (!m_figuresNow || !m_settings) return {};
    return FigureFormat::StaleAge(BasisFigure(), *m_figuresNow, *m_settings);
}

QString StrategyInstanceItem::PnlAgeText() const {
    if (!m_figuresNow || !m_settings) return {};
    return FigureFormat::StaleAge(FloatingPnlFigure(), *m_figuresNow, *m_settings);
}

// Moves the moment the ages are measured against. It may be called often, as only the ages that
// really changed are announced.
void StrategyInstanceItem::AgeTo(const Norv::Base::Instant& now) {
    const AgeState was = Ages();
    m_figuresNow = now;
    RaiseAges(was);
}

StrategyInstanceItem::AgeState StrategyInstanceItem::Ages() const {
    return {IsBasisStale(), BasisAgeText(), IsPnlStale(), PnlAgeText()};
}

// The argument must be a snapshot taken before the write. One taken afterwards equals the current
// ages and nothing would be announced.
void StrategyInstanceItem::RaiseAges(const AgeState& was) {
    const AgeState now = Ages();
    if (was.BasisStale != now.BasisStale) OnPropertyChanged(QStringLiteral("IsBasisStale"));
    if (was.BasisAge != now.BasisAge) OnPropertyChanged(QStringLiteral("BasisAgeText"));
    if (was.PnlStale != now.PnlStale) OnPropertyChanged(QStringLiteral("IsPnlStale"));
    if (was.PnlAge != now.PnlAge) OnPropertyChanged(QStringLiteral("PnlAgeText"));
}

// The dash stands for a count that was not read, so a shown 0 is a real zero.
QString StrategyInstanceItem::FilledText() const {
    return m_isFilledKnown ? QString::number(m_filled) : HistoryText::Dash;
}

QString StrategyInstanceItem::PnlText() const { return IsPnlKnown() ? FormatPnl(Pnl()) : HistoryText::Dash; }

QString StrategyInstanceItem::Tr(const char* key, const char* fallback) const {
    return m_settings ? m_settings->Translate(QString::fromLatin1(key)) : QString::fromUtf8(fallback);
}

// Ended leaves the switch for the shared return, which also serves a value outside the
// enumeration.
BadgeKind StrategyInstanceItem::StateKind() const {
    switch (m_state) {
    case StrategyInstanceState::Waiting: return BadgeKind::Waiting;
    case StrategyInstanceState::Hedging: return BadgeKind::Hedging;
    case StrategyInstanceState::NeedsAttention: return BadgeKind::Failed;
    case StrategyInstanceState::Ended: break;
    }
    return BadgeKind::Ended;
}

// A state without a label key has no text at all, with or without a translator.
QString StrategyInstanceItem::StateText() const {
    const char* key = StateLabelKey(m_state);
    if (*key == '\0') return {};
    if (m_settings) return m_settings->Translate(QString::fromLatin1(key));
    switch (m_state) {
    case StrategyInstanceState::Waiting: return QStringLiteral("Waiting");
    case StrategyInstanceState::Hedging: return QStringLiteral("Hedging");
    case StrategyInstanceState::NeedsAttention: return QStringLiteral("Needs attention");
    case StrategyInstanceState::Ended: return QStringLiteral("Ended");
    }
    return {};
}

QString StrategyInstanceItem::StrategyDisplayName() const {
    if (m_settings) {
        const QString translated = m_settings->TranslateStrategyTypeName(m_typeCode);
        if (!translated.isEmpty()) return translated;
    }
    return m_name;
}

// Only an ended row that has an end text shows it; a running row, or an ended one without an end,
// shows its start.
QString StrategyInstanceItem::StartTimestamp() const {
    return m_state == StrategyInstanceState::Ended && m_endedAt ? *m_endedAt : m_startedAt;
}

// The count picks the translation key as well as filling the template. Without a translator, two
// accounts and the symbol EURUSD give "2 legs · EURUSD".
QString StrategyInstanceItem::LegsCountText() const {
    const auto count = static_cast<std::int64_t>(m_accounts.size());
    if (!m_settings) return QString::number(count) + (count == 1 ? QStringLiteral(" leg · ") : QStringLiteral(" legs · ")) + m_symbol;
    const QString format = m_settings->Translate(CountKey(u"IxRunningCardLegsCountFmt", count));
    // The byte arrays are named locals because the string views handed to FormatIn point into
    // them.
    const QByteArray formatUtf8 = format.toUtf8();
    const QByteArray symbol = m_symbol.toUtf8();
    try {
        return Utf8(Norv::Base::FormatIn(m_settings->Culture(),
                                         std::string_view(formatUtf8.constData(), formatUtf8.size()), count,
                                         std::string_view(symbol.constData(), symbol.size())));
    } catch (const Norv::Base::FormatException&) {
        return format;
    }
}

// A fixed entry direction wins. Otherwise the larger basis decides: 3 against 5 gives AShortBLong,
// and a tie gives ALongBShort.
Engine::HedgingDirection StrategyInstanceItem::EffectiveDirection() const {
    if (m_entryDirection == Engine::EntryDirection::ALongBShort) return Engine::HedgingDirection::ALongBShort;
    if (m_entryDirection == Engine::EntryDirection::AShortBLong) return Engine::HedgingDirection::AShortBLong;
    return m_basisALong < m_basisAShort ? Engine::HedgingDirection::AShortBLong : Engine::HedgingDirection::ALongBShort;
}

// Must choose the same side as EffectiveDirection, since BasisText puts the label of one beside
// the number of the other.
Decimal StrategyInstanceItem::EffectiveBasis() const {
    if (m_entryDirection == Engine::EntryDirection::ALongBShort) return m_basisALong;
    if (m_entryDirection == Engine::EntryDirection::AShortBLong) return m_basisAShort;
    return m_basisAShort > m_basisALong ? m_basisAShort : m_basisALong;
}

// The label is shown even when no basis was read, followed by a dash. A template that cannot be
// formatted is returned as it stands, so a faulty translation does not throw out of a property
// read.
QString StrategyInstanceItem::BasisText() const {
    const QString label = EffectiveDirection() == Engine::HedgingDirection::ALongBShort
                              ? Tr("IxRunningCardBasisALong", "A↑B↓")
                              : Tr("IxRunningCardBasisAShort", "B↑A↓");
    if (!BasisFigure().IsKnown()) return label + QStringLiteral(" ") + HistoryText::Dash;
    const QByteArray labelUtf8 = label.toUtf8();
    const std::string_view labelView(labelUtf8.constData(), labelUtf8.size());
    if (!m_settings) return Utf8(Norv::Base::Format("{0} {1:F0}p", labelView, EffectiveBasis()));
    const QString format = m_settings->Translate(QStringLiteral("StrConsBasisValueFmt"));
    const QByteArray formatUtf8 = format.toUtf8();
    try {
        return Utf8(Norv::Base::FormatIn(m_settings->Culture(),
                                         std::string_view(formatUtf8.constData(), formatUtf8.size()), labelView,
                                         EffectiveBasis()));
    } catch (const Norv::Base::FormatException&) {
        return format;
    }
}

QString StrategyInstanceItem::FormatPnl(const Decimal& value) {
    return FigureFormat::Money(Figure::Known(value), FigureFormat::MoneySign::Signed, "N2");
}

} // namespace Norv::Vorerev::App::Services
