/*
 * Turns one executed order set, given as a DTO and its leg rows, into the texts, figures and flags
 * that a bound view reads. The constructor copies the DTO fields, and the getters work from that
 * copy, the legs, the clock and an optional translator. Texts are built on each read, so a
 * language change only has to announce property names. Until SetSettings supplies a translator,
 * labels fall back to English. The lifecycle texts all go through LastStep, which keeps their
 * label, time and offset on the same event.
 */
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"
#include "Norv/Vorerev/App/CountTexts.h"

#include "HistoryText.h"
#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Culture.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/SystemTimeProvider.h"

#include <QStringList>

#include <array>

namespace Norv::Vorerev::App::Services {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using namespace HistoryText;

namespace {

// The function-local static is built once, on first use, and is then shared by the rows that were
// given no clock.
std::shared_ptr<const Norv::Base::ITimeProvider> SystemClock() {
    static const auto clock = std::make_shared<const Norv::Base::SystemTimeProvider>();
    return clock;
}

// The 12 spare characters cover the longest int, "-2147483648", which takes 11, so the appends
// need no second allocation. CountText(3, {}, u" legs") gives "3 legs".
QString CountText(int count, QStringView before, QStringView after) {
    QString text;
    text.reserve(before.size() + 12 + after.size());
    text += before;
    AppendInt(text, count);
    text += after;
    return text;
}

} // namespace

// The legs are kept as bare pointers and used without a null check, so each must be non-null and
// stay alive for as long as this row is read. A null clock is replaced here, which lets DateText
// use m_clock unchecked.
ExecSetRow::ExecSetRow(const ExecSetDto& dto, std::vector<ExecOrderRow*> legs,
                       std::shared_ptr<const Norv::Base::ITimeProvider> clock, QObject* parent)
    : ObservableObject(parent),
      m_strategy(SharedStrategy(dto.Strategy)),
      m_accounts(SharedAccounts(dto.Accounts)),
      m_legs(std::move(legs)),
      m_clock(clock ? std::move(clock) : SystemClock()),
      m_id(FromUtf8(dto.Id)) {
    // The strategy and account list are not copied here, since getters reach them through
    // m_strategy and m_accounts. A new DTO field must be added to this list before a getter can
    // see it.
    m_dto.Id = dto.Id;
    m_dto.Created = dto.Created;
    m_dto.Symbols = dto.Symbols;
    m_dto.Volume = dto.Volume;
    m_dto.Pnl = dto.Pnl;
    m_dto.LatencyMs = dto.LatencyMs;
    m_dto.Status = dto.Status;
    m_dto.CandidateBasisPoints = dto.CandidateBasisPoints;
    m_dto.EntryBasisPoints = dto.EntryBasisPoints;
    m_dto.ExitBasisPoints = dto.ExitBasisPoints;
    m_dto.OpenSubmittedAt = dto.OpenSubmittedAt;
    m_dto.OpenConfirmedAt = dto.OpenConfirmedAt;
    m_dto.CloseSubmittedAt = dto.CloseSubmittedAt;
    m_dto.CloseConfirmedAt = dto.CloseConfirmedAt;
    m_dto.ClosedAtBroker = dto.ClosedAtBroker;
}

// The parent is handed to the base object. A row created without one has to be deleted by whoever
// holds it.
ExecSetRow* ExecSetRow::FromDto(const ExecSetDto& dto, std::vector<ExecOrderRow*> legs,
                                std::shared_ptr<const Norv::Base::ITimeProvider> clock, QObject* parent) {
    return new ExecSetRow(dto, std::move(legs), std::move(clock), parent);
}

// The translator is stored as a bare pointer, so it must outlive the row or be replaced first;
// null brings back the English fallbacks. The legs switch before the set announces its own change,
// so a view that reads again finds both on the same translator.
void ExecSetRow::SetSettings(const ITranslator* settings) {
    m_settings = settings;
    for (ExecOrderRow* leg : m_legs) {
        leg->SetSettings(settings);
        leg->OnLanguageChanged();
    }
    OnLanguageChanged();
}

// Nothing is recomputed here: announcing a name makes its bindings call the getter again, which
// then uses the current translator. Names are matched as text, so renaming a property means
// changing its string too.
void ExecSetRow::OnLanguageChanged() {
    static const std::array<QString, 11> Names{
        QStringLiteral("StatusText"),         QStringLiteral("DateText"),
        QStringLiteral("AccountCountLabel"),  QStringLiteral("FinalStepLabel"),
        QStringLiteral("FinalStepLabelUpper"), QStringLiteral("LegsHeaderText"),
        QStringLiteral("StrategyKindDisplay"), QStringLiteral("CandidateBasisText"),
        QStringLiteral("EntryBasisText"),     QStringLiteral("ExitBasisText"),
        QStringLiteral("MetaText")};
    for (const QString& name : Names) OnPropertyChanged(name);
}

void ExecSetRow::SetIsExpanded(bool value) {
    // Setting the same value again stays silent, which stops a two-way binding from echoing its
    // own update back.
    if (m_isExpanded == value) return;
    OnPropertyChanging(QStringLiteral("IsExpanded"));
    // The value is stored between the two notifications, so a listener to the first still reads
    // the old state and a listener to the second reads the new one.
    m_isExpanded = value;
    OnPropertyChanged(QStringLiteral("IsExpanded"));
}

// Follows the same notification order as SetIsExpanded. It touches no other row, so single
// selection has to be kept by whoever owns the list.
void ExecSetRow::SetIsSelected(bool value) {
    if (m_isSelected == value) return;
    OnPropertyChanging(QStringLiteral("IsSelected"));
    m_isSelected = value;
    OnPropertyChanged(QStringLiteral("IsSelected"));
}

// Gives one chip per account, using the first leg that carries it: legs on accounts A, B, A yield
// two chips, the first and second leg. The list holds the leg rows themselves, not copies, so
// their lifetime rule applies to it as well.
QList<QObject*> ExecSetRow::AccountChipObjects() const {
    QList<QObject*> chips;
    QStringList seen;
    for (ExecOrderRow* leg : m_legs) {
        const QString account = leg->AccountId();
        if (seen.contains(account)) continue;
        seen.append(account);
        chips.append(leg);
    }
    return chips;
}

QString ExecSetRow::LegCountText() const {
    const int count = static_cast<int>(m_legs.size());
    // Without a translator the word follows the count: 1 gives "1 leg", while 0 and 2 give "0
    // legs" and "2 legs".
    return m_settings ? KeyFormat(*m_settings, CountKey(u"ExecLogAccountLegsFmt", count), Norv::Base::FormatArg(count))
                      : CountText(count, {}, count == 1 ? QStringView(u" leg") : QStringView(u" legs"));
}

// Eight characters are as many as HH:mm:ss takes, so whatever FormatTime writes after them is
// dropped.
QString ExecSetRow::CreatedText() const { return DateText() + QStringLiteral(" · ") + TimeText().left(8); }

FigureTone ExecSetRow::PnlTone() const { return FigureFormat::Tone(PnlFigure()); }

bool ExecSetRow::HasSlippageData() const {
    for (const ExecOrderRow* leg : m_legs) {
        if (leg->HasSlippage()) return true;
    }
    return false;
}

// The sum is signed, so legs offset each other: +3 and -5 points give -2. Zero can mean an exact
// offset or no data at all, which is why callers ask HasSlippageData first.
Decimal ExecSetRow::NetSlippagePoints() const {
    Decimal sum;
    for (const ExecOrderRow* leg : m_legs) {
        if (leg->HasSlippage()) sum += leg->SlipPoints();
    }
    return sum;
}

// A positive sum counts as adverse and a negative one as an improvement. Legs that cancel to zero
// set neither flag.
bool ExecSetRow::NetSlippageIsAdverse() const { return HasSlippageData() && NetSlippagePoints() > Decimal(); }
bool ExecSetRow::NetSlippageIsImprovement() const { return HasSlippageData() && NetSlippagePoints() < Decimal(); }

QString ExecSetRow::SlippageSummaryText() const {
    const bool hasData = HasSlippageData();
    return ExecOrderRow::FormatSlipInline(hasData, hasData ? NetSlippagePoints() : Decimal(), m_settings);
}

QString ExecSetRow::MetaText() const {
    // The lot comes from the first leg with role LegA, or from the first leg of all if none has
    // that role. With no legs the pointer stays null and the lot is shown as a dash.
    const ExecOrderRow* lotLeg = m_legs.empty() ? nullptr : m_legs.front();
    for (const ExecOrderRow* leg : m_legs) {
        if (leg->Role() == LegRole::LegA) {
            lotLeg = leg;
            break;
        }
    }
    const QString symbols = m_dto.Symbols.empty() ? Dash : SymbolsText();
    // The arguments below are made from views into these byte arrays. They must stay named locals
    // until FormatComposite has run, because a temporary's bytes would be gone by then.
    const QByteArray symbolsUtf8 = symbols.toUtf8();
    const QByteArray latency = LatencyText().toUtf8();
    const QByteArray dash = Dash.toUtf8();
    // The order here fixes the placeholder numbers for translators: 0 is the symbols, 1 the lot, 2
    // the latency. The lot is passed as a value rather than as text so that the F2 in the format
    // can act on it.
    const std::array<Norv::Base::FormatArg, 3> args{
        Norv::Base::FormatArg(std::string_view(symbolsUtf8.constData(), static_cast<std::size_t>(symbolsUtf8.size()))),
        lotLeg ? Norv::Base::FormatArg(lotLeg->Lot())
               : Norv::Base::FormatArg(std::string_view(dash.constData(), static_cast<std::size_t>(dash.size()))),
        Norv::Base::FormatArg(std::string_view(latency.constData(), static_cast<std::size_t>(latency.size())))};
    const QString format = Tr("PsrMetaFmt", QStringLiteral("{0} · {1:F2} lot · {2}"));
    const QByteArray formatUtf8 = format.toUtf8();
    try {
        return FromUtf8(Norv::Base::FormatComposite(
            std::string_view(formatUtf8.constData(), static_cast<std::size_t>(formatUtf8.size())), args,
            m_settings ? m_settings->Culture() : Norv::Base::Culture::Invariant()));
    } catch (const Norv::Base::FormatException&) {
        return format;  // a looked-up text that is no valid format shows as it stands
    }
}

QList<QObject*> ExecSetRow::LegObjects() const {
    QList<QObject*> legs;
    legs.reserve(static_cast<qsizetype>(m_legs.size()));
    for (ExecOrderRow* leg : m_legs) legs.append(leg);
    return legs;
}

QVariantList ExecSetRow::AccountValues() const {
    QVariantList accounts;
    accounts.reserve(static_cast<qsizetype>(m_accounts->size()));
    for (const ExecAccountRef& account : *m_accounts) accounts.append(QVariant::fromValue(account));
    return accounts;
}

// The id is held twice, as a QString for reading and as UTF-8 in the DTO copy, and both have to
// change together.
void ExecSetRow::SetId(const QString& value) {
    m_id = value;
    m_dto.Id = value.toStdString();
}

// Entries that are null or not an ExecOrderRow are dropped without notice, because qobject_cast
// returns null for them. SetSettings reaches only the legs held when it runs, so new legs keep
// their own translator until it is called again.
void ExecSetRow::SetLegObjects(const QList<QObject*>& legs) {
    std::vector<ExecOrderRow*> rows;
    rows.reserve(static_cast<std::size_t>(legs.size()));
    for (QObject* leg : legs) {
        if (auto* row = qobject_cast<ExecOrderRow*>(leg)) rows.push_back(row);
    }
    m_legs = std::move(rows);
}

// The account list is const behind a shared pointer, so a change builds a new list, and any other
// holder of the old one keeps what it had. Values that cannot convert to ExecAccountRef are
// skipped.
void ExecSetRow::SetAccountValues(const QVariantList& accounts) {
    std::vector<ExecAccountRef> refs;
    refs.reserve(static_cast<std::size_t>(accounts.size()));
    for (const QVariant& account : accounts) {
        if (account.canConvert<ExecAccountRef>()) refs.push_back(account.value<ExecAccountRef>());
    }
    m_accounts = std::make_shared<const std::vector<ExecAccountRef>>(std::move(refs));
}

// Keys pass through fromLatin1, so they must stay within Latin-1.
QString ExecSetRow::Tr(const char* key, const QString& fallback) const {
    return m_settings ? m_settings->Translate(QString::fromLatin1(key)) : fallback;
}

// A missing basis becomes a dash, while a basis of zero is still formatted as a number, so the two
// remain distinct.
QString ExecSetRow::FormatBasis(const std::optional<Decimal>& basis) const {
    return basis ? ExecOrderRow::FormatPoints(*basis, false, m_settings) : Dash;
}

// --- derived values ---

Decimal ExecSetRow::Commission() const {
    // Adds up every leg, including those without a fee breakdown, and gives zero for a set with no
    // legs. CommissionText checks HasFeeBreakdown before showing the sum.
    Decimal sum;
    for (const ExecOrderRow* leg : m_legs) sum += leg->Commission();
    return sum;
}

Decimal ExecSetRow::Swap() const {
    Decimal sum;
    for (const ExecOrderRow* leg : m_legs) sum += leg->Swap();
    return sum;
}

// The realized figure already holds the legs' commission and swap.
Figure ExecSetRow::Net() const { return m_dto.Pnl; }

BadgeKind ExecSetRow::StatusKind() const { return StatusKindOf(m_dto.Status, m_dto.ClosedAtBroker); }

BadgeKind ExecSetRow::StatusKindOf(ExecSetStatus status, bool closedAtBroker) {
    // The broker flag changes the badge only for a completed set; a failed or partial set keeps
    // its own kind even when the flag is set.
    if (closedAtBroker && status == ExecSetStatus::Completed) return BadgeKind::Neutral;
    switch (status) {
    case ExecSetStatus::Completed: return BadgeKind::Completed;
    case ExecSetStatus::Partial: return BadgeKind::Partial;
    case ExecSetStatus::Failed: return BadgeKind::Failed;
    // Running leaves the switch for the shared return, which also catches a value outside the
    // enum. Having no default label lets compilers warn when a new status is not handled.
    case ExecSetStatus::Running: break;
    }
    return BadgeKind::Running;
}

// Falls back to the creation time, so the submitted step always has an instant to show.
Instant ExecSetRow::EffectiveOpenSubmittedAt() const { return m_dto.OpenSubmittedAt.value_or(m_dto.Created); }

// A stored confirmation wins, even while the set is running. Otherwise it is derived from the
// latency: created at 10:00:00.000 with 120 ms gives 10:00:00.120. A running set, or one without a
// latency, gets no derived time.
std::optional<Instant> ExecSetRow::EffectiveOpenConfirmedAt() const {
    if (m_dto.OpenConfirmedAt) return m_dto.OpenConfirmedAt;
    if (m_dto.Status == ExecSetStatus::Running || !m_dto.LatencyMs) return std::nullopt;
    return m_dto.Created + Norv::Base::TimeSpan::FromMilliseconds(*m_dto.LatencyMs);
}

// --- texts ---

QString ExecSetRow::StrategyIdText() const { return FromUtf8(m_strategy->Id); }

QString ExecSetRow::StrategyKindDisplay() const {
    const QString kind = FromUtf8(m_strategy->Kind);
    return m_settings ? m_settings->TranslateStrategyTypeName(kind) : kind;
}

QString ExecSetRow::TimeText() const { return ExecOrderRow::FormatTime(m_dto.Created); }
// The current instant is read from the clock on each call, so the result can depend on when it is
// read. Passing a fixed clock to the constructor makes it repeatable.
QString ExecSetRow::DateText() const {
    return ExecOrderRow::FormatDate(m_dto.Created, m_settings, m_clock->GetUtcNow());
}

QString ExecSetRow::SymbolsText() const {
    QString text;
    qsizetype size = 0;
    // Counts UTF-8 bytes plus three characters for the separator. A text never needs more UTF-16
    // units than UTF-8 bytes, so the reserve is large enough: EURUSD and XAUUSD reserve 18 for a
    // result of 15.
    for (const std::string& symbol : m_dto.Symbols) size += static_cast<qsizetype>(symbol.size()) + 3;
    text.reserve(size);
    for (const std::string& symbol : m_dto.Symbols) {
        // Compares addresses, not contents, so a symbol equal to the first one still gets its
        // separator.
        if (&symbol != &m_dto.Symbols.front()) text += QStringView(u" · ");
        AppendUtf8(text, symbol);
    }
    return text;
}

QString ExecSetRow::OrderCountText() const { return QString::number(m_legs.size()); }

QString ExecSetRow::AccountCountLabel() const {
    const int count = static_cast<int>(m_accounts->size());
    return m_settings ? KeyFormat(*m_settings, CountKey(u"ExecLogAccountLegsFmt", count), Norv::Base::FormatArg(count))
                      : CountText(count, {}, QStringView(u" legs"));
}

QString ExecSetRow::LegsHeaderText() const {
    const int count = static_cast<int>(m_legs.size());
    return m_settings ? KeyFormat(*m_settings, CountKey(u"ExecLogLegsHeaderFmt", count), Norv::Base::FormatArg(count))
                      : CountText(count, QStringView(u"LEGS · "), QStringView(u" ORDERS"));
}

// A latency of zero shows as "0ms"; only an absent one gives the NotRead text.
QString ExecSetRow::LatencyText() const {
    return m_dto.LatencyMs ? CountText(*m_dto.LatencyMs, {}, QStringView(u"ms")) : FigureFormat::NotRead;
}

QString ExecSetRow::PnlText() const { return FigureFormat::Money(PnlFigure(), FigureFormat::MoneySign::Signed); }
// This flag and the next test the same tone against different values, so they cannot both be true,
// and any other tone leaves both false.
bool ExecSetRow::PnlIsPositive() const { return FigureFormat::Tone(PnlFigure()) == FigureTone::Up; }
bool ExecSetRow::PnlIsNegative() const { return FigureFormat::Tone(PnlFigure()) == FigureTone::Down; }

QString ExecSetRow::CandidateBasisText() const { return FormatBasis(m_dto.CandidateBasisPoints); }
QString ExecSetRow::EntryBasisText() const { return FormatBasis(m_dto.EntryBasisPoints); }
QString ExecSetRow::ExitBasisText() const { return FormatBasis(m_dto.ExitBasisPoints); }

// Zero counts as positive, and a missing basis makes both the positive and the negative flag
// false. The entry and exit pairs below follow the same rule.
bool ExecSetRow::CandidateBasisIsPositive() const {
    return m_dto.CandidateBasisPoints && *m_dto.CandidateBasisPoints >= Decimal();
}
bool ExecSetRow::CandidateBasisIsNegative() const {
    return m_dto.CandidateBasisPoints && *m_dto.CandidateBasisPoints < Decimal();
}
bool ExecSetRow::EntryBasisIsPositive() const { return m_dto.EntryBasisPoints && *m_dto.EntryBasisPoints >= Decimal(); }
bool ExecSetRow::EntryBasisIsNegative() const { return m_dto.EntryBasisPoints && *m_dto.EntryBasisPoints < Decimal(); }
bool ExecSetRow::ExitBasisIsPositive() const { return m_dto.ExitBasisPoints && *m_dto.ExitBasisPoints >= Decimal(); }
bool ExecSetRow::ExitBasisIsNegative() const { return m_dto.ExitBasisPoints && *m_dto.ExitBasisPoints < Decimal(); }

// StatusKindOf and StatusTextOf test the same condition, so a change to it must be made in all
// three places or the badge and its text will disagree.
bool ExecSetRow::ShowsClosedAtBroker() const {
    return m_dto.ClosedAtBroker && m_dto.Status == ExecSetStatus::Completed;
}

QString ExecSetRow::StatusText() const { return StatusTextOf(m_dto.Status, m_dto.ClosedAtBroker, m_settings); }

// Works from its arguments alone. With a null translator, Completed plus the broker flag gives
// "closed at broker", while Partial plus the flag still gives "partial".
QString ExecSetRow::StatusTextOf(ExecSetStatus status, bool closedAtBroker, const ITranslator* translator) {
    const auto say = [translator](const char* key, const char* english) {
        return translator ? translator->Translate(QString::fromLatin1(key)) : QString::fromLatin1(english);
    };
    if (closedAtBroker && status == ExecSetStatus::Completed) return say("StatusClosedAtBroker", "closed at broker");
    switch (status) {
    case ExecSetStatus::Completed: return say("ExecLogSetStatusCompleted", "completed");
    case ExecSetStatus::Partial: return say("ExecLogSetStatusPartial", "partial");
    case ExecSetStatus::Failed: return say("ExecLogSetStatusFailed", "failed");
    case ExecSetStatus::Running: break;
    }
    return say("ExecLogSetStatusRunning", "running");
}

QString ExecSetRow::SubmittedTimeText() const { return ExecOrderRow::FormatTime(EffectiveOpenSubmittedAt()); }

QString ExecSetRow::OpenConfirmedTimeText() const {
    const auto confirmed = EffectiveOpenConfirmedAt();
    return confirmed ? ExecOrderRow::FormatTime(*confirmed) : Dash;
}

// If neither open time is stored, both ends are derived from the creation time, so the offset
// equals the latency.
QString ExecSetRow::OpenConfirmedOffsetText() const {
    return FormatOffset(EffectiveOpenSubmittedAt(), EffectiveOpenConfirmedAt());
}

QString ExecSetRow::CloseSubmittedTimeText() const {
    return m_dto.CloseSubmittedAt ? ExecOrderRow::FormatTime(*m_dto.CloseSubmittedAt) : Dash;
}
// Close offsets are measured from the close's submission, which is therefore the zero point
// itself.
QString ExecSetRow::CloseSubmittedOffsetText() const {
    return m_dto.CloseSubmittedAt ? QStringLiteral("+0ms") : Dash;
}

QString ExecSetRow::FilledTimeText() const {
    return m_dto.CloseConfirmedAt ? ExecOrderRow::FormatTime(*m_dto.CloseConfirmedAt) : Dash;
}

// Measured from the close's submission, not from the open. If only the confirmation is known, it
// serves as its own starting point and shows "+0ms".
QString ExecSetRow::CloseConfirmedOffsetText() const {
    if (m_dto.CloseSubmittedAt) return FormatOffset(*m_dto.CloseSubmittedAt, m_dto.CloseConfirmedAt);
    return m_dto.CloseConfirmedAt ? QStringLiteral("+0ms") : Dash;
}

// The lifecycle's last slot tells how the set's last step ended: its close confirmed, a close
// the broker refused (the set's legs say so), a close under way, or, before any close, its open.
ExecSetRow::FinalStep ExecSetRow::LastStep() const {
    // The status is tested before any timestamp, so a failed set reports Failed even if it has a
    // close confirmation.
    if (m_dto.Status == ExecSetStatus::Running) return FinalStep::InFlight;
    if (m_dto.Status == ExecSetStatus::Failed) return FinalStep::Failed;
    if (m_dto.CloseConfirmedAt) return FinalStep::CloseConfirmed;
    // Must come before the CloseSubmittedAt test: a refused close may also have a submission time
    // and would otherwise appear to be in flight. A confirmed close has already returned above, so
    // it outranks a refused leg.
    for (const ExecOrderRow* leg : m_legs) {
        if (leg->Status() == Engine::OrderStatus::CloseFailed) return FinalStep::CloseRefused;
    }
    if (m_dto.CloseSubmittedAt) return FinalStep::InFlight;
    return FinalStep::OpenConfirmed;
}

// Steps that are unfinished or ended badly have no time to show and give a dash.
QString ExecSetRow::FinalStepTimeText() const {
    switch (LastStep()) {
    case FinalStep::InFlight:
    case FinalStep::Failed:
    case FinalStep::CloseRefused: return Dash;
    case FinalStep::CloseConfirmed: return FilledTimeText();
    case FinalStep::OpenConfirmed: return OpenConfirmedTimeText();
    }
    return Dash;
}

// Has to pick the same branch as FinalStepTimeText, so that the offset belongs to the time beside
// it. A close is counted from the close's submission and an open from the open's.
QString ExecSetRow::FinalStepOffsetText() const {
    switch (LastStep()) {
    case FinalStep::InFlight:
    case FinalStep::Failed:
    case FinalStep::CloseRefused: return Dash;
    case FinalStep::CloseConfirmed: return CloseConfirmedOffsetText();
    case FinalStep::OpenConfirmed: return OpenConfirmedOffsetText();
    }
    return Dash;
}

// The two confirmed steps share one English text but have separate keys, so a translation can tell
// an open from a close.
QString ExecSetRow::FinalStepLabel() const {
    switch (LastStep()) {
    case FinalStep::InFlight: return Tr("ExecLogStepInFlight", QStringLiteral("In flight"));
    case FinalStep::Failed: return Tr("ExecLogStepFailed", QStringLiteral("Failed"));
    case FinalStep::CloseRefused: return Tr("ExecLogStepCloseRefused", QStringLiteral("Close refused"));
    case FinalStep::CloseConfirmed: return Tr("ExecLogStepCloseConfirmed", QStringLiteral("All filled"));
    case FinalStep::OpenConfirmed: return Tr("ExecLogStepOpenConfirmed", QStringLiteral("All filled"));
    }
    return {};
}

QString ExecSetRow::FinalStepLabelUpper() const { return UpperInvariant(FinalStepLabel()); }
bool ExecSetRow::FinalStepIsFailure() const {
    const FinalStep step = LastStep();
    return step == FinalStep::Failed || step == FinalStep::CloseRefused;
}

// One leg with a breakdown is enough for the whole set to show its fee figures.
bool ExecSetRow::HasFeeBreakdown() const {
    for (const ExecOrderRow* leg : m_legs) {
        if (leg->HasFeeBreakdown()) return true;
    }
    return false;
}

QString ExecSetRow::CommissionText() const {
    // The dash marks fees that were not broken down, as opposed to a sum that came to zero.
    return HasFeeBreakdown() ? ExecOrderRow::FormatSignedDollar(Commission()) : Dash;
}
QString ExecSetRow::SwapText() const { return HasFeeBreakdown() ? ExecOrderRow::FormatSignedDollar(Swap()) : Dash; }
QString ExecSetRow::NetText() const {
    return FigureFormat::Money(Net(), FigureFormat::MoneySign::Signed);
}
// Zero counts as positive. IsKnown is tested before Value is dereferenced, so an unknown figure
// makes both flags false.
bool ExecSetRow::NetIsPositive() const { return Net().IsKnown() && *Net().Value() >= Decimal(); }
bool ExecSetRow::NetIsNegative() const { return Net().IsKnown() && *Net().Value() < Decimal(); }

QString ExecSetRow::OrderTypesText() const {
    QStringList types;
    QString text;
    for (std::size_t i = 0; i < m_legs.size(); ++i) {
        // Legs mostly share one type: an earlier leg's equal text gives the same upper case.
        const QString raw = m_legs[i]->OrderType();
        bool seen = false;
        // Comparing the raw text with earlier legs first avoids converting a repeated type to
        // upper case again.
        for (std::size_t j = 0; j < i && !seen; ++j) seen = m_legs[j]->OrderType() == raw;
        if (seen) continue;
        const QString type = UpperInvariant(raw);
        // Catches types that differ only in case, which the raw comparison lets through: "limit",
        // "Limit" and "market" give "LIMIT / MARKET".
        if (types.contains(type)) continue;
        types.append(type);
        if (types.size() > 1) text += QStringView(u" / ");
        text += type;
    }
    return text;
}

// The first leg's route stands for the whole set; the routes of later legs are not looked at.
QString ExecSetRow::Bridge() const { return m_legs.empty() ? Dash : m_legs.front()->Route(); }

} // namespace Norv::Vorerev::App::Services
