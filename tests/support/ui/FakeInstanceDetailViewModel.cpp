/*
 * Stands in for the detail screen of a trading instance, with quotes, positions and commands
 * driven by hand. Setters and the lower-case methods change the state and emit Changed, after
 * which the text getters work out their results anew from flags and rows. Commands place no
 * orders: they record the request, emit sent and, while answers are held, wait for answer(). Time
 * stands still until advance() moves the manual clock, drains the UI queue and ages the rows.
 */
#include "Norv/Testing/Ui/FakeInstanceDetailViewModel.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/NumberFormat.h"
#include "Norv/Testing/ManualUiQueue.h"
#include "Norv/Vorerev/App/Controls/ControlFallbackSettings.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/ManualEntryPanel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PositionRow.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/QuoteRow.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/TwoStepConfirm.h"

#include <QCoroSignal>

namespace Norv::Testing::Ui {

using Norv::Base::Decimal;
using Norv::Base::TimeSpan;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::CommandBase;
using Norv::Vorerev::App::LegRole;
using Norv::Vorerev::App::RowListModel;
using Norv::Vorerev::Engine::HedgingDirection;
using namespace Norv::Vorerev::App::ViewModels::Strategies;

namespace {
// One price step shared by quotes, basis and slippage, so that all of them count in the same unit.
const Decimal PointSize = Decimal::Parse("0.01");
// The fallback is used only for an invalid variant, which is what the map lookup gives for a
// missing key. An empty string counts as given and goes to Parse as it is.
Decimal DecimalOf(const QVariant& value, const char* fallback) {
    const QString text = value.isValid() ? value.toString() : QString::fromLatin1(fallback);
    return Decimal::Parse(text.toStdString());
}
// Picked by index modulo 3 in setAccounts, so a fourth quote would reuse the first account.
// addPosition repeats the ids of the first two, which keeps positions and quotes on matching
// accounts.
const QuoteRow::Account SampleAccounts[] = {
    {"acc-ic", "5512093", "ICMarkets-Live07", "IC Markets", "#2563EB"},
    {"acc-pp", "880214", "Pepperstone-Edge", "Pepperstone", "#0E9F6E"},
    {"acc-ex", "3090771", "", "Exness", "#B97800"},
};
} // namespace

// The clock starts at a fixed moment, so ages and times come out the same on every run. Clock and
// queue are created in the initializer list because both confirm objects built in the body take
// them.
FakeInstanceDetailViewModel::FakeInstanceDetailViewModel(QObject* parent)
    : QObject(parent),
      m_clock(std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2025, 3, 1, 9, 30))),
      m_ui(std::make_shared<Norv::Testing::ManualUiQueue>()),
      m_quotes(new RowListModel(QuoteRow::staticMetaObject, this)),
      m_positions(new RowListModel(PositionRow::staticMetaObject, this)) {
    // Needs no target, so the run and check callbacks ignore theirs. The check reads the hosted
    // flag and the hedging state, which is why OnAvailabilityChanged has to revalidate this
    // object.
    m_forceClose = new TwoStepConfirm(
        m_clock, m_ui, [this](QPointer<QObject>) { return ForceCloseAsync(); },
        [this](QObject*) { return m_hosted && IsHedging(); },
        [this](QObject*, bool armed) {
            // Stored before the signal, so listeners that read the button text and hint on Changed
            // already get the armed wording.
            m_forceCloseArmed = armed;
            emit Changed();
        },
        TwoStepConfirm::Options{TimeSpan::FromSeconds(3), std::nullopt, this}, this);
    // Here the target is the position row to close, and the armed state lives on that row instead
    // of on this object.
    m_closePosition = new TwoStepConfirm(
        m_clock, m_ui, [this](QPointer<QObject> row) { return CloseAsync(row); },
        [](QObject* target) {
            // The cast gives null for a missing target or an object of another type, and both
            // count as not closable.
            auto* row = qobject_cast<PositionRow*>(target);
            return row && row->CanCloseAtBroker();
        },
        [](QObject* target, bool armed) { static_cast<PositionRow*>(target)->SetIsCloseArmed(armed); },
        TwoStepConfirm::Options{}, this);
    m_retry = new Norv::Vorerev::App::RelayCommand(
        [this] {
            ++m_retries;
            emit sent();
        },
        {}, this);
    // The net figure and HoldsOpenLegs are derived from the rows, so a changed row count has to
    // announce them too.
    connect(m_positions, &RowListModel::CountChanged, this, &FakeInstanceDetailViewModel::Changed);
}

FakeInstanceDetailViewModel::~FakeInstanceDetailViewModel() = default;

// The old object is disconnected first; otherwise its language changes would still emit Changed
// here. Quote rows, position rows and the entry panel receive the settings when they are built and
// are not given the new ones here, so set them before adding accounts or positions.
void FakeInstanceDetailViewModel::SetSettings(AppSettingsViewModel* value) {
    if (m_settings == value) return;
    if (m_settings) disconnect(m_settings, nullptr, this, nullptr);
    m_settings = value;
    if (m_settings) connect(m_settings, &AppSettingsViewModel::LanguageChanged, this, &FakeInstanceDetailViewModel::Changed);
    emit SettingsChanged();
    emit Changed();
}

// Lets the text getters work before any settings are set, or after they were set to null, by using
// the shared fallback.
const AppSettingsViewModel& FakeInstanceDetailViewModel::Texts() const {
    return m_settings ? *m_settings : *Norv::Vorerev::App::Controls::ControlFallbackSettings::Instance();
}

QString FakeInstanceDetailViewModel::Key(const char* key) const { return Texts().Translate(QString::fromLatin1(key)); }

QString FakeInstanceDetailViewModel::ModePill() const {
    return Key(m_autoExecute ? "InModePillAuto" : "InModePillManual");
}

// The target is a fixed sample of 25 USD, formatted in the culture of the current settings. With
// auto-close off there is no amount to show, so the plain manual text is returned.
QString FakeInstanceDetailViewModel::ExitTargetPill() const {
    if (!m_autoClose) return Key("InExitManualPill");
    return QString::fromStdString(Norv::Base::FormatIn(Texts().Culture(), Key("InExitTargetPillFmt").toStdString(),
                                                       Decimal::Parse("25"), std::string("USD")));
}

QString FakeInstanceDetailViewModel::AutoBannerText() const {
    return QString::fromStdString(Norv::Base::FormatIn(Texts().Culture(), Key("InAutoBannerFmt").toStdString(),
                                                       ("8–15 " + Key("InPointUnit")).toStdString()));
}

QString FakeInstanceDetailViewModel::ManualWaitingText() const {
    return QString::fromStdString(Norv::Base::FormatIn(Texts().Culture(), Key("InManualWaitingFmt").toStdString(),
                                                       Decimal::Parse("12.6"), ("8–15 " + Key("InPointUnit")).toStdString()));
}

QString FakeInstanceDetailViewModel::ForceCloseButtonText() const {
    return Key(m_forceCloseArmed ? "InForceCloseHedgeConfirm" : "InForceCloseHedge");
}

// The armed state wins over the auto-close choice: once the first press has armed the button, the
// hint speaks of confirming in either mode.
QString FakeInstanceDetailViewModel::ForceCloseButtonHint() const {
    if (m_forceCloseArmed) return Key("InForceCloseHedgeConfirmHint");
    return Key(m_autoClose ? "InForceCloseHedgeHint" : "InForceCloseHedgeManualHint");
}

CommandBase* FakeInstanceDetailViewModel::ForceCloseCommand() const { return m_forceClose->Command(); }
CommandBase* FakeInstanceDetailViewModel::ClosePositionCommand() const { return m_closePosition->Command(); }
QObject* FakeInstanceDetailViewModel::ManualEntry() const { return m_manualEntry; }

// The sign is chosen from the sum and the digits from its absolute value, so the minus stands
// before the dollar sign: 12.50 and -20.00 add up to -7.50 and show as "-$7.50". No rows, or a sum
// of zero, take the plus sign. A failed read shows a dash instead of a sum.
QString FakeInstanceDetailViewModel::PositionsNetText() const {
    if (m_positionsReadFailed) return QStringLiteral("\u2014");
    Decimal net;
    // A row without a profit figure counts as zero, so it does not blank the total.
    for (QObject* row : m_positions->Rows()) net += static_cast<PositionRow*>(row)->Pnl().ValueOr(Decimal());
    return (net < Decimal() ? QStringLiteral("-$") : QStringLiteral("+$")) +
           QString::fromStdString(Norv::Base::FormatNumber(Decimal::Abs(net), "F2"));
}

// Gives the age of the first stale row in list order, which need not be the oldest, and an empty
// text when no row is stale.
QString FakeInstanceDetailViewModel::PositionsNetAgeText() const {
    for (QObject* row : m_positions->Rows()) {
        const auto* position = static_cast<PositionRow*>(row);
        if (position->IsStale()) return position->AgeText();
    }
    return {};
}

// Judged by the leading minus of the text, so zero counts as positive. The dash of a failed read
// is another character and would count as positive too, which is why PositionsNetTone tests the
// failure first.
bool FakeInstanceDetailViewModel::PositionsNetIsPositive() const { return !PositionsNetText().startsWith('-'); }

Norv::Vorerev::App::FigureTone FakeInstanceDetailViewModel::PositionsNetTone() const {
    using Norv::Vorerev::App::FigureTone;
    if (m_positionsReadFailed) return FigureTone::Neutral;
    return PositionsNetIsPositive() ? FigureTone::Up : FigureTone::Down;
}

void FakeInstanceDetailViewModel::SetPositionsReadFailed(bool value) {
    if (m_positionsReadFailed == value) return;
    m_positionsReadFailed = value;
    emit Changed();
}

bool FakeInstanceDetailViewModel::HoldsOpenLegs() const { return m_positions->Count() > 0; }

void FakeInstanceDetailViewModel::SetStatus(const QString& value) {
    if (m_status == value) return;
    m_status = value;
    OnAvailabilityChanged();
}

void FakeInstanceDetailViewModel::SetHosted(bool value) {
    if (m_hosted == value) return;
    m_hosted = value;
    OnAvailabilityChanged();
}

void FakeInstanceDetailViewModel::SetAutoExecute(bool value) {
    m_autoExecute = value;
    emit Changed();
}

void FakeInstanceDetailViewModel::SetAutoClose(bool value) {
    m_autoClose = value;
    emit Changed();
}

// Run after a change of status or hosting, since the conditions of the entry panel and the
// force-close button depend on them. The close command is left out because its condition looks
// only at the row.
void FakeInstanceDetailViewModel::OnAvailabilityChanged() {
    emit Changed();
    if (m_manualEntry) m_manualEntry->OnAvailabilityChanged();
    m_forceClose->Revalidate();
}

// Starts afresh on each call: old quotes and the entry panel are destroyed at once, so pointers to
// them must not be kept. The row list is copied before Clear empties the model, and the rows are
// deleted only after they have left it. From the third quote on, the role stays LegC.
void FakeInstanceDetailViewModel::setAccounts(int count) {
    const QList<QObject*> old = m_quotes->Rows();
    m_quotes->Clear();
    qDeleteAll(old);
    delete m_manualEntry;
    m_manualEntry = nullptr;
    for (int i = 0; i < count; ++i) {
        const LegRole role = i == 0 ? LegRole::LegA : i == 1 ? LegRole::LegB : LegRole::LegC;
        m_quotes->Append(new QuoteRow(role, SampleAccounts[i % 3], 2, this, m_settings.data()));
    }
    // Manual entry exists for exactly two accounts; with one or three, m_manualEntry stays null
    // and other methods must test it. Opening is allowed only while hosted and in the status
    // WaitingEntry.
    if (count == 2) {
        m_manualEntry = new ManualEntryPanel(
            m_settings, [this](HedgingDirection direction) { return OpenAsync(static_cast<int>(direction)); },
            [this] { return m_hosted && m_status == QLatin1String("WaitingEntry"); }, this);
    }
    emit Changed();
}

// The row takes the new prices before the basis is worked out from the first two quotes, so the
// panel never lags a tick behind. A leg for which the model gives no quote row is ignored.
void FakeInstanceDetailViewModel::tick(int leg, const QString& bid, const QString& ask) {
    auto* row = qobject_cast<QuoteRow*>(m_quotes->At(leg));
    if (!row) return;
    row->ApplyTick(Decimal::Parse(bid.toStdString()), Decimal::Parse(ask.toStdString()), PointSize,
                   m_clock->GetUtcNow());
    auto* a = qobject_cast<QuoteRow*>(m_quotes->At(0));
    auto* b = qobject_cast<QuoteRow*>(m_quotes->At(1));
    if (m_manualEntry && a && b) m_manualEntry->UpdateBasis(*a, *b, PointSize);
}

// Missing keys fall back to a filled BUY on the first sample account, and only role 2 switches to
// the second. The row is complete before it enters the model, so listeners to the insertion see
// finished values. A negative index appends.
QObject* FakeInstanceDetailViewModel::addPosition(const QVariantMap& values, int index) {
    const int role = values.value("role", 1).toInt();
    PositionRow::Account account{true, "acc-ic", "5512093", values.value("server", "ICMarkets-Live07").toString(),
                                 values.value("broker", "IC Markets").toString(), "mt4", "#2563EB"};
    if (role == 2) {
        account = {true, "acc-pp", "880214", values.value("server", "Pepperstone-Edge").toString(),
                   values.value("broker", "Pepperstone").toString(), "mt4", "#0E9F6E"};
    }
    auto* row = new PositionRow(account,
                                {static_cast<LegRole>(role), "XAUUSD", values.value("side", "BUY").toString(), 2},
                                m_settings, this);
    row->SetTicket(values.value("ticket", 0).toLongLong());
    // A ticket of 0 stands for a leg without a broker order and leaves the id empty, while 7001
    // gives "7001".
    row->SetBrokerOrderId(values.value("ticket", 0).toLongLong() > 0 ? values.value("ticket").toString() : QString());
    row->SetStatus(values.value("status", "Opened").toString());
    // "staleSeconds": the leg's figures were read that long before the clock's time now.
    const auto now = m_clock->GetUtcNow();
    // With the clock at 09:30:00 and staleSeconds 40, the reading time is 09:29:20. Without the
    // key there is no reading time, and the profit below is a known figure instead of a read one.
    const std::optional<Norv::Base::Instant> readAt =
        values.contains("staleSeconds") ? std::optional(now - TimeSpan::FromSeconds(values.value("staleSeconds").toInt()))
                                        : std::nullopt;
    // An unfilled leg gets no entry, current price or slippage, but its profit is still set below.
    if (values.value("filled", true).toBool()) {
        row->SetFill(DecimalOf(values.value("entry"), "2315.4"), DecimalOf(values.value("lot"), "0.1"));
        row->SetCurrentPrice(DecimalOf(values.value("current"), "2316.1"), readAt);
        row->SetSlippage(DecimalOf(values.value("slip"), "0"), PointSize);
    }
    const Decimal pnl = DecimalOf(values.value("pnl"), "0");
    row->SetPnl(readAt ? Norv::Vorerev::App::Figure::Read(pnl, *readAt) : Norv::Vorerev::App::Figure::Known(pnl));
    // Ages the row right away, so a stale one shows as stale without waiting for advance().
    row->AgeTo(now);
    m_positions->Insert(index < 0 ? m_positions->Count() : index, row);
    emit Changed();
    return row;
}

// The row is destroyed only if the model held it, and only once control returns to the event loop,
// so a caller working with it can finish first.
void FakeInstanceDetailViewModel::removePosition(QObject* row) {
    if (m_positions->Remove(row)) row->deleteLater();
    emit Changed();
}

// One call resumes every request waiting at that moment. The answer is not stored, so it is lost
// if nothing waits yet.
void FakeInstanceDetailViewModel::answer(bool accepted) { emit answered(accepted); }

// The clock moves before the queue is drained, so callbacks posted by that move run within the
// same call. Rows age next, and the panel's stale flag comes last because it is read from the
// first two quotes.
void FakeInstanceDetailViewModel::advance(int milliseconds) {
    m_clock->Advance(TimeSpan::FromMilliseconds(milliseconds));
    m_ui->Drain();
    // The live figures are judged at the clock's new time, as the real screen's beat does.
    const auto now = m_clock->GetUtcNow();
    for (QObject* row : m_quotes->Rows()) static_cast<QuoteRow*>(row)->AgeTo(now);
    for (QObject* row : m_positions->Rows()) static_cast<PositionRow*>(row)->AgeTo(now);
    auto* a = m_quotes->Count() >= 2 ? static_cast<QuoteRow*>(m_quotes->At(0)) : nullptr;
    auto* b = m_quotes->Count() >= 2 ? static_cast<QuoteRow*>(m_quotes->At(1)) : nullptr;
    if (m_manualEntry && a && b) m_manualEntry->SetStale(a->IsStale() || b->IsStale());
    emit Changed();
}

// The direction is recorded before sent, so a listener can read it at once. The wait starts only
// after sent has been delivered, so answer() must not be called from a direct handler of that
// signal.
QCoro::Task<bool> FakeInstanceDetailViewModel::OpenAsync(int direction) {
    m_opens.append(direction);
    emit sent();
    if (!m_holdAnswers) co_return true;
    const bool accepted = co_await qCoro(this, &FakeInstanceDetailViewModel::answered);
    co_return accepted;
}

// The row may be gone by the time this runs; an empty variant is then recorded, so each run still
// adds one entry. The ticket is read before the wait, after which the row is not used again.
QCoro::Task<void> FakeInstanceDetailViewModel::CloseAsync(QPointer<QObject> row) {
    auto* position = qobject_cast<PositionRow*>(row.data());
    m_closes.append(position ? QVariant(static_cast<int>(position->Ticket())) : QVariant());
    emit sent();
    if (m_holdAnswers) co_await qCoro(this, &FakeInstanceDetailViewModel::answered);
}

// Counts the run and then waits like CloseAsync. Either answer ends the wait, since its value is
// not used.
QCoro::Task<void> FakeInstanceDetailViewModel::ForceCloseAsync() {
    ++m_forceCloses;
    emit sent();
    if (m_holdAnswers) co_await qCoro(this, &FakeInstanceDetailViewModel::answered);
}

} // namespace Norv::Testing::Ui
