/*
 * Feeds a terminal screen in UI tests with execution sets and strategy instances given by the
 * test. Sets enter through setAccountSets or fillSampleSets and reach the views by way of
 * ApplySetStatusFilter, which also carries expansion and selection over. Instances enter through
 * addInstance, and RefreshActiveStrategies rebuilds the active list whenever one is added, removed
 * or changes state. Settings come from the QML host or from an explicit call; AdoptSettings passes
 * them to the instances and rewrites the sample texts. Run counters let a test see how often the
 * lists were rebuilt.
 */
#include "Norv/Testing/Ui/FakeTerminalViewModel.h"

#include "FoundationQmlHost.h"
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Testing/Ui/FakeExecutionSetItem.h"
#include "Norv/Testing/Ui/FakeOrderLeg.h"
#include "Norv/Vorerev/App/CountTexts.h"
#include "Norv/Vorerev/App/Figure.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"

#include <QColor>
#include <QQmlEngine>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <array>
#include <vector>

namespace Norv::Testing::Ui {

using Norv::Base::Decimal;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::BadgeKind;
using Norv::Vorerev::App::CommandBase;
using Norv::Vorerev::App::RelayCommand;
using Norv::Vorerev::App::RowListModel;
using Norv::Vorerev::App::Services::StrategyAccount;
using Norv::Vorerev::App::Services::StrategyInstanceItem;
using Norv::Vorerev::App::Services::StrategyInstanceState;

// What the sample rows keep of their codes, so that their texts can follow the language.
struct FakeTerminalViewModel::SampleLeg {
    // Only points at the leg; the leg is created as a child of the view model, which owns it.
    FakeOrderLeg* Leg = nullptr;
    bool Buy = true;
    int SlipSign = 0; // -1 improvement, 1 adverse, 0 none
    QString SlipPoints;
    // A leg counts as closed unless fillSampleSets marks it otherwise. Both pointers refer to
    // string literals, so copying the record is cheap and they cannot dangle.
    const char* StatusKey = "LegStateClosed";
    const char* StatusEnglish = "closed";
};

// Unlike a leg, a set keeps no English wording for its status: without settings,
// RetranslateSamples shows the bare StatusCode.
struct FakeTerminalViewModel::SampleSet {
    FakeExecutionSetItem* Set = nullptr;
    const char* StatusKey = nullptr;
    const char* StatusCode = nullptr;
    int SlipSign = 0;
    QString SlipPoints;
    int LegCount = 0;
    QList<SampleLeg> Legs;
};

namespace {

// Case is ignored here, while SetSetStatusFilter compares exactly: going from "active" to "Active"
// is announced as a change yet picks the same sets.
bool SameFilter(const QString& filter, const char* name) {
    return filter.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

Decimal DecimalOf(const QVariant& value) {
    // The bytes need a name of their own, because the string view handed to the parser only points
    // into them.
    const QByteArray text = value.toString().toUtf8();
    return Decimal::Parse(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

QString SampleMoney(int cents) {
    // The sign is written separately since integer division would lose it: -5 cents has 0 whole
    // units and must still read "-0.05". Likewise -595 becomes 595, then "-5.95", with no floating
    // point involved.
    const int whole = std::abs(cents);
    const std::string text = std::string(cents < 0 ? "-" : "") + std::to_string(whole / 100) + "." +
                             (whole % 100 < 10 ? "0" : "") + std::to_string(whole % 100);
    const Decimal value = Decimal::Parse(text);
    return Norv::Vorerev::App::FigureFormat::Money(Norv::Vorerev::App::Figure::Known(value),
                                                   Norv::Vorerev::App::FigureFormat::MoneySign::Signed);
}

} // namespace

FakeTerminalViewModel::FakeTerminalViewModel(QObject* parent)
    : QObject(parent),
      m_sets(new RowListModel(FakeExecutionSetItem::staticMetaObject, this)),
      m_activeStrategies(new RowListModel(StrategyInstanceItem::staticMetaObject, this)) {
    m_setStatusFilterCommand = new RelayCommand(
        [this](const QVariant& parameter) {
            // A null parameter and an empty text both mean "all", so a button without a parameter
            // clears the filter.
            const QString filter = parameter.isNull() ? QString() : parameter.toString();
            SetSetStatusFilter(filter.isEmpty() ? QStringLiteral("all") : filter);
        },
        {}, this);
    m_toggleSetCommand = new RelayCommand(
        [this](const QVariant& parameter) {
            auto* item = qobject_cast<FakeExecutionSetItem*>(parameter.value<QObject*>());
            if (!item) {
                return;
            }
            item->SetIsExpanded(!item->IsExpanded());
            // The row becomes the selected one whether the click opened or closed it.
            SetSelectedSet(item);
        },
        {}, this);
    // Reads m_activeInstanceId at the moment of the question, so commands using it must be told
    // when that id changes; RaiseStrategyExecutability does this. An empty id never matches, even
    // while no instance is active.
    const auto isActive = [this](const QString& id) { return !id.isEmpty() && id == m_activeInstanceId; };
    m_openInstanceDetailCommand = new FakeStrategyCommand(false, {}, this);
    m_pauseStrategyCommand = new FakeStrategyCommand(true, isActive, this);
    m_resumeStrategyCommand = new FakeStrategyCommand(true, isActive, this);
    // Stopping is also barred while any active row asks for manual intervention, not just the row
    // with the given id.
    m_stopStrategyCommand = new FakeStrategyCommand(
        true, [this, isActive](const QString& id) { return isActive(id) && !AnyNeedsManualIntervention(); }, this);
    m_resumeParkedStrategyCommand = new FakeStrategyCommand(true, {}, this);
    m_endStrategyCommand = new FakeStrategyCommand(true, {}, this);
}

FakeTerminalViewModel::~FakeTerminalViewModel() {
    // Cut by hand because the handler works on members of this class, and those are destroyed
    // before the QObject base would drop the connection.
    QObject::disconnect(m_settingsConnection);
    // The lists let go of their rows before the rows go with this object.
    m_activeStrategies->Clear();
    m_sets->Clear();
}

// QML calls this after creating the object and before assigning its properties, so the host's
// settings are in place when the first bindings read the texts. Settings given explicitly are left
// alone.
void FakeTerminalViewModel::classBegin() {
    if (!m_explicitSettings && m_hostSettings) {
        AdoptSettings(Norv::Vorerev::App::FoundationQmlHost::InstalledSettings(qmlEngine(this)));
    }
}

void FakeTerminalViewModel::SetHostSettings(bool value) {
    if (m_hostSettings == value) {
        return;
    }
    m_hostSettings = value;
    // Turning the flag off lets go of the host's settings and brings back the built-in English
    // texts. With explicit settings only the flag itself changes.
    if (!m_explicitSettings) {
        AdoptSettings(value ? Norv::Vorerev::App::FoundationQmlHost::InstalledSettings(qmlEngine(this)) : nullptr);
    }
    emit hostSettingsChanged();
}

void FakeTerminalViewModel::setSettings(AppSettingsViewModel* settings) {
    // Set even when the argument is null, so a test can ask for no settings at all without the
    // host's being adopted again.
    m_explicitSettings = true;
    AdoptSettings(settings);
}

void FakeTerminalViewModel::AdoptSettings(AppSettingsViewModel* settings) {
    if (m_settings == settings) {
        return;
    }
    // The old settings must stop calling back before the new ones are stored, or a language change
    // there would rewrite the texts once more.
    QObject::disconnect(m_settingsConnection);
    m_settingsConnection = {};
    m_settings = settings;
    if (settings) {
        // The count texts are announced again on any change of the settings. The sample rows
        // change language once per switch, when the language code is announced and before its
        // own notification reaches the bindings, which then read the legs' texts again as they
        // read the real legs' texts (worked out when read).
        m_settingsConnection = connect(settings, &Norv::Vorerev::App::ObservableObject::PropertyChanged, this,
                                       [this](const QString& name) {
                                           if (name == QLatin1String("LanguageCode")) {
                                               RetranslateSamples();
                                           }
                                           OnSettingsChanged();
                                       });
    }
    // Runs for null as well, so that instances do not hold on to settings this object has dropped.
    // The sample texts then fall back in the same way.
    for (StrategyInstanceItem* item : m_instances) {
        item->SetSettings(settings);
    }
    RetranslateSamples();
    OnSettingsChanged();
}

// Both texts are built on reading from a format that comes from the settings, so announcing them
// is enough; nothing is stored here.
void FakeTerminalViewModel::OnSettingsChanged() {
    emit SetsCountTextChanged();
    emit OrdersCountTextChanged();
}

void FakeTerminalViewModel::SetWithInstanceService(bool value) {
    if (m_withInstanceService != value) {
        m_withInstanceService = value;
        emit withInstanceServiceChanged();
    }
}

// The commands exist from construction on, and the flag only decides whether they are handed out.
// Turning it off and on again therefore yields the same objects, while views must cope with null
// in between.
CommandBase* FakeTerminalViewModel::OpenInstanceDetailCommand() const {
    return m_withInstanceService ? m_openInstanceDetailCommand : nullptr;
}
CommandBase* FakeTerminalViewModel::PauseStrategyCommand() const {
    return m_withInstanceService ? m_pauseStrategyCommand : nullptr;
}
CommandBase* FakeTerminalViewModel::ResumeStrategyCommand() const {
    return m_withInstanceService ? m_resumeStrategyCommand : nullptr;
}
CommandBase* FakeTerminalViewModel::StopStrategyCommand() const {
    return m_withInstanceService ? m_stopStrategyCommand : nullptr;
}
CommandBase* FakeTerminalViewModel::ResumeParkedStrategyCommand() const {
    return m_withInstanceService ? m_resumeParkedStrategyCommand : nullptr;
}
CommandBase* FakeTerminalViewModel::EndStrategyCommand() const {
    return m_withInstanceService ? m_endStrategyCommand : nullptr;
}

QString FakeTerminalViewModel::Tr(const char* key, const char* english) const {
    // The key is used only with settings present and the English only without them; a key the
    // settings do not know does not lead to the English wording here.
    return m_settings ? m_settings->Translate(QString::fromLatin1(key)) : QString::fromUtf8(english);
}

// ---- Sets

QString FakeTerminalViewModel::SetsCountText() const {
    // The count goes into the choice of the key as well as into the text. Without settings, 3 rows
    // give "3 sets".
    const auto sets = static_cast<long long>(m_sets->Count());
    const QString format = m_settings ? m_settings->Translate(Vorerev::App::CountKey(u"TerminalSetsPillFmt", sets))
                                      : QStringLiteral("{0} sets");
    return QString(format).replace(QStringLiteral("{0}"), QString::number(sets));
}

QString FakeTerminalViewModel::OrdersCountText() const {
    // Adds up the orders of the rows now shown, not of all account sets, so the figure follows the
    // filter. The cast holds because setAccountSets admits only FakeExecutionSetItem objects.
    qsizetype orders = 0;
    for (QObject* row : m_sets->Rows()) {
        orders += static_cast<FakeExecutionSetItem*>(row)->Orders().size();
    }
    const QString format = m_settings ? m_settings->Translate(Vorerev::App::CountKey(u"TerminalOrdersPillFmt", orders))
                                      : QStringLiteral("{0} orders");
    return QString(format).replace(QStringLiteral("{0}"), QString::number(orders));
}

bool FakeTerminalViewModel::IsSetFilterAll() const { return SameFilter(m_setStatusFilter, "all"); }
bool FakeTerminalViewModel::IsSetFilterActive() const { return SameFilter(m_setStatusFilter, "active"); }
bool FakeTerminalViewModel::IsSetFilterFailed() const { return SameFilter(m_setStatusFilter, "failed"); }

void FakeTerminalViewModel::SetSetStatusFilter(const QString& value) {
    const QString filter = value.isEmpty() ? QStringLiteral("all") : value;
    if (filter == m_setStatusFilter) {
        return;
    }
    m_setStatusFilter = filter;
    // The three derived flags are announced without checking which of them flipped. The list is
    // rebuilt only afterwards, so handlers of these signals still see the rows of the previous
    // filter.
    emit SetStatusFilterChanged();
    emit IsSetFilterAllChanged();
    emit IsSetFilterActiveChanged();
    emit IsSetFilterFailedChanged();
    ApplySetStatusFilter();
}

void FakeTerminalViewModel::setAccountSets(const QList<QObject*>& sets) {
    // Objects of another type are dropped without notice, and the static casts on rows elsewhere
    // in this class depend on that. The filter runs even if the same sets are given again.
    m_accountSets.clear();
    for (QObject* set : sets) {
        if (qobject_cast<FakeExecutionSetItem*>(set)) {
            m_accountSets.append(set);
        }
    }
    ApplySetStatusFilter();
}

void FakeTerminalViewModel::ApplySetStatusFilter() {
    ++m_filterRuns;
    // Selection and expansion are remembered by id rather than by pointer and must be read before
    // the reset. A fresh object with the id SET-58291 thus takes over the state of the earlier
    // one.
    const QString selectedId =
        m_selectedSet ? static_cast<FakeExecutionSetItem*>(m_selectedSet.data())->Id() : QString();
    QStringList expanded;
    for (QObject* row : m_sets->Rows()) {
        auto* set = static_cast<FakeExecutionSetItem*>(row);
        if (set->IsExpanded()) {
            expanded.append(set->Id());
        }
    }
    QList<QObject*> taken;
    for (const QPointer<QObject>& entry : std::as_const(m_accountSets)) {
        // The entries are guarded pointers, so a set deleted since it was handed over reads as
        // null and is left out.
        auto* set = qobject_cast<FakeExecutionSetItem*>(entry.data());
        if (!set) {
            continue;
        }
        const BadgeKind kind = set->StatusKind();
        // Partly done sets count as active. A filter text that is neither "active" nor "failed"
        // lets everything through, just as "all" does.
        const bool pass = IsSetFilterActive()   ? kind == BadgeKind::Running || kind == BadgeKind::Partial
                          : IsSetFilterFailed() ? kind == BadgeKind::Failed
                                                : true;
        if (pass) {
            taken.append(set);
        }
    }
    m_sets->Reset(taken);
    FakeExecutionSetItem* selected = nullptr;
    for (QObject* row : taken) {
        auto* set = static_cast<FakeExecutionSetItem*>(row);
        // Rows that were not on show before are closed here: a set hidden by one filter change
        // comes back collapsed, unless it ends up selected.
        set->SetIsExpanded(expanded.contains(set->Id()));
        if (!selectedId.isEmpty() && set->Id() == selectedId) {
            selected = set;
        }
    }
    // If the selected set was filtered out, the first row takes its place; an empty list leaves
    // nothing selected.
    if (!selected && !taken.isEmpty()) {
        selected = static_cast<FakeExecutionSetItem*>(taken.first());
    }
    SetSelectedSet(selected);
    if (selected) {
        // Comes after the loop that restores expansion, so the selected row ends up open even if
        // the user had closed it.
        selected->SetIsExpanded(true);
    }
    emit SetsCountTextChanged();
    emit OrdersCountTextChanged();
    emit filterRunsChanged();
}

void FakeTerminalViewModel::SetSelectedSet(QObject* value) {
    if (m_selectedSet == value) {
        return;
    }
    const bool had = HasSelectedSet();
    m_selectedSet = value;
    // The flags on the rows are brought up to date before the signal, so a handler of
    // SelectedSetChanged finds them matching the new value. A null value clears them on the shown
    // rows.
    for (QObject* row : m_sets->Rows()) {
        static_cast<FakeExecutionSetItem*>(row)->SetIsSelected(row == value);
    }
    emit SelectedSetChanged();
    if (had != HasSelectedSet()) {
        emit HasSelectedSetChanged();
    }
}

// ---- Sample sets

void FakeTerminalViewModel::fillSampleSets(int count) {
    struct Account {
        const char* Broker;
        const char* Login;
        const char* Colour;
    };
    static constexpr std::array<Account, 3> accounts{{
        {"IC Markets", "5512093", "#2f6fdf"},
        {"Pepperstone", "881204", "#c0392b"},
        {"Exness", "300777", "#16a085"},
    }};
    struct Product {
        const char* Symbol;
        const char* Price;
    };
    static constexpr std::array<Product, 4> products{{
        {"XAUUSD", "2351.42"}, {"EURUSD", "1.08734"}, {"GBPJPY", "198.41"}, {"USDJPY", "156.72"},
    }};
    static constexpr std::array<const char*, 12> months{
        {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}};

    // The old records go first, so that RetranslateSamples below writes only to the sets made by
    // this call.
    m_samples.clear();
    QList<QObject*> sets;
    sets.reserve(count);
    // All values follow from the index alone, with no clock or random source, so the same count
    // gives the same rows on every run and tests can compare exact texts.
    for (int i = 0; i < count; ++i) {
        SampleSet sample;
        auto* set = new FakeExecutionSetItem(this);
        sample.Set = set;
        // Statuses repeat every seven sets: remainders 0 to 3 are completed, 4 running, 5 partial,
        // 6 failed. Code, key and kind are chosen separately below and must agree for each
        // remainder, since the filter reads the kind while the row shows the text.
        const int statusIndex = i % 7;
        sample.StatusCode = statusIndex == 4 ? "running" : statusIndex == 5 ? "partial" : statusIndex == 6 ? "failed" : "completed";
        sample.StatusKey = statusIndex == 4   ? "ExecLogSetStatusRunning"
                           : statusIndex == 5 ? "ExecLogSetStatusPartial"
                           : statusIndex == 6 ? "ExecLogSetStatusFailed"
                                              : "ExecLogSetStatusCompleted";
        const BadgeKind kind = statusIndex == 4   ? BadgeKind::Running
                               : statusIndex == 5 ? BadgeKind::Partial
                               : statusIndex == 6 ? BadgeKind::Failed
                                                  : BadgeKind::Completed;
        const Product& product = products[static_cast<std::size_t>(i % 4)];
        // Sets 2, 7, 12 and so on get a third leg. The leg index also picks the account, so a
        // count above three would read past the end of that table.
        const int legCount = i % 5 == 2 ? 3 : 2;
        // Every 97 s further back from May 18, 14:02:11.
        const int total = 17 * 86400 + 14 * 3600 + 2 * 60 + 11 - (i * 97) % (17 * 86400);
        // The total is seconds since the start of the month. Set 0 has 17 full days and 50531 s,
        // giving day 18 at 14:02:11; set 1 is 97 s earlier at 14:00:34. The remainder keeps the
        // step back below 17 days, so the day never drops under 1.
        const int day = 1 + total / 86400;
        // Counts down from 58291, so set 1 is SET-58290. The ids must differ, because
        // ApplySetStatusFilter finds the selected and expanded rows by them.
        set->SetId(QStringLiteral("SET-%1").arg(58291 - i, 5, 10, QLatin1Char('0')));
        // Forty sets in a row share one instance: 0 to 39 belong to inst-7f3a21, and set 40 starts
        // inst-7f3a22.
        set->SetStrategy({{QStringLiteral("Id"), QStringLiteral("inst-%1").arg(0x7f3a21 + i / 40, 6, 16, QLatin1Char('0'))}});
        set->SetCreated(QStringLiteral("%1 %2 · %3:%4:%5")
                            .arg(QLatin1String(months[4]))
                            .arg(day)
                            .arg(total / 3600 % 24, 2, 10, QLatin1Char('0'))
                            .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
                            .arg(total % 60, 2, 10, QLatin1Char('0')));
        set->SetSymbolsText(QString::fromLatin1(product.Symbol));
        set->SetStatusKind(kind);

        QList<QObject*> orders;
        QList<QObject*> chips;
        int setPnlCents = 0;
        int latency = 0;
        double netSlip = 0;
        for (int legIndex = 0; legIndex < legCount; ++legIndex) {
            SampleLeg legSample;
            auto* leg = new FakeOrderLeg(this);
            legSample.Leg = leg;
            const Account& account = accounts[static_cast<std::size_t>(legIndex)];
            const QString role = QString(QChar(u'A' + legIndex));
            leg->SetRoleLabel(role);
            leg->SetIsLegA(legIndex == 0);
            leg->SetIsLegB(legIndex == 1);
            leg->SetIsLegC(legIndex == 2);
            leg->SetAccountPrimaryDisplay(QString::fromLatin1(account.Broker));
            leg->SetInitial(QString(QChar::fromLatin1(account.Broker[0])));
            leg->SetAccountSubtitle(QStringLiteral("%1 · MT4").arg(QLatin1String(account.Login)));
            leg->SetColorBrush(QLatin1String(account.Colour));
            // A step of 7 per set is wider than the three legs a set can have, so ticket numbers
            // never meet: set 0 starts at 82749301, set 1 at 82749308.
            leg->SetTicketText(QStringLiteral("#%1").arg(82749301 + i * 7 + legIndex));
            legSample.Buy = legIndex != 1;
            leg->SetPosSide(legSample.Buy ? Norv::Vorerev::App::PosSide::Buy : Norv::Vorerev::App::PosSide::Sell);
            leg->SetSymbol(QString::fromLatin1(product.Symbol));
            leg->SetLotUnitText(QStringLiteral("0.10 lot"));
            leg->SetPriceText(QString::fromLatin1(product.Price));
            // Remainder 0 is an improvement, 1 adverse and 2 neither. The size runs from 0.2 to
            // 0.8 on its own cycle of four, so signs and sizes mix. In set 0, leg A improves by
            // 0.2 and leg B is worse by 0.4, a net 0.2 worse.
            const int slipPattern = (i + legIndex) % 3;
            legSample.SlipSign = slipPattern == 0 ? -1 : slipPattern == 1 ? 1 : 0;
            const double slip = 0.2 + ((i + legIndex) % 4) * 0.2;
            legSample.SlipPoints = QString::number(slip, 'f', 1);
            netSlip += legSample.SlipSign * slip;
            leg->SetSlippageIsImprovement(legSample.SlipSign < 0);
            leg->SetSlippageIsAdverse(legSample.SlipSign > 0);
            // Lies between 60 and 209 ms. The set reports its slowest leg: set 0 has fills of 60
            // and 83 ms and shows 83ms.
            const int fillMs = 60 + (i * 37 + legIndex * 23) % 150;
            latency = std::max(latency, fillMs);
            leg->SetFillMsText(QStringLiteral("%1ms").arg(fillMs));
            // In cents, shown as the program writes money.
            const int pnlCents = ((i * 13 + legIndex * 29) % 41 - 18) * 85;
            // Summed as whole cents, so the set's total matches its legs exactly. For set 0 the
            // legs are (0 - 18) * 85 = -1530 and (29 - 18) * 85 = 935, together -595 or -5.95.
            setPnlCents += pnlCents;
            leg->SetPnlIsUp(pnlCents >= 0);
            leg->SetPnlText(SampleMoney(pnlCents));
            // Only the second leg departs from closed, and only in failed and running sets; the
            // legs of a partial set all read closed.
            if (statusIndex == 6 && legIndex == 1) {
                legSample.StatusKey = "ExecLogOrderStatusRejected";
                legSample.StatusEnglish = "rejected";
            } else if (statusIndex == 4 && legIndex == 1) {
                legSample.StatusKey = "ExecLogOrderStatusPending";
                legSample.StatusEnglish = "pending";
            }
            orders.append(leg);
            chips.append(leg);
            sample.Legs.append(legSample);
        }
        sample.LegCount = legCount;
        // The small margin absorbs rounding left over from adding fractions such as 0.2 and 0.6,
        // so legs that cancel out count as no slippage rather than as a tiny gain or loss.
        sample.SlipSign = netSlip < -1e-9 ? -1 : netSlip > 1e-9 ? 1 : 0;
        sample.SlipPoints = QString::number(std::abs(netSlip), 'f', 1);
        set->SetOrders(orders);
        set->SetAccountChips(chips);
        set->SetOrderCountText(QString::number(legCount));
        set->SetLatencyMs(latency);
        set->SetLatencyText(QStringLiteral("%1ms").arg(latency));
        set->SetPnlIsUp(setPnlCents >= 0);
        set->SetPnlText(SampleMoney(setPnlCents));
        set->SetNetSlippageIsImprovement(sample.SlipSign < 0);
        set->SetNetSlippageIsAdverse(sample.SlipSign > 0);
        m_samples.append(sample);
        sets.append(set);
    }
    // The texts are written before the sets enter the list, so views never show a row with blank
    // wording.
    RetranslateSamples();
    setAccountSets(sets);
}

void FakeTerminalViewModel::RetranslateSamples() {
    // The number is put in after translation, which leaves its place in the sentence to the
    // format. Without settings, sign 1 and "0.4" give "worse 0.4 pts".
    const auto slipText = [this](int sign, const QString& points) {
        const char* key = sign < 0 ? "ExecLogSlipImprovementFmt" : sign > 0 ? "ExecLogSlipAdverseFmt" : "ExecLogSlipInlineFmt";
        const char* english = sign < 0 ? "improved {0}" : sign > 0 ? "worse {0}" : "slip {0}";
        return Tr(key, english).replace(QStringLiteral("{0}"), points + QStringLiteral(" pts"));
    };
    // Only wording that depends on the language is rewritten, from the codes kept in the records.
    // Figures, times and flags stay as fillSampleSets made them, and the row objects stay the
    // same, so selection survives a language switch.
    for (const SampleSet& sample : std::as_const(m_samples)) {
        FakeExecutionSetItem* set = sample.Set;
        set->SetStrategyKindDisplay(m_settings ? m_settings->TranslateStrategyTypeName(QStringLiteral("multi_account_hedge_arbitrage"))
                                               : QStringLiteral("multi_account_hedge_arbitrage"));
        set->SetStatusText(m_settings ? m_settings->Translate(QString::fromLatin1(sample.StatusKey))
                                      : QString::fromLatin1(sample.StatusCode));
        set->SetLegCountText(Tr("ExecLogAccountLegsFmt", "{0} legs").replace(QStringLiteral("{0}"), QString::number(sample.LegCount)));
        set->SetSlippageSummaryText(slipText(sample.SlipSign, sample.SlipPoints));
        for (const SampleLeg& leg : sample.Legs) {
            leg.Leg->SetSideText(leg.Buy ? Tr("OrderSideBuy", "BUY") : Tr("OrderSideSell", "SELL"));
            leg.Leg->SetSlippageText(slipText(leg.SlipSign, leg.SlipPoints));
            leg.Leg->SetStatusText(Tr(leg.StatusKey, leg.StatusEnglish));
        }
    }
}

// ---- Active strategies

QObject* FakeTerminalViewModel::addInstance(const QVariantMap& values) {
    auto* item = new StrategyInstanceItem(this);
    // Must come before the name, which falls back to the id.
    item->SetId(values.value(QStringLiteral("Id")).toString());
    item->SetTypeCode(values.value(QStringLiteral("TypeCode"), QStringLiteral("multi_account_hedge_arbitrage")).toString());
    item->SetName(values.value(QStringLiteral("Name"), item->Id()).toString());
    item->SetBrokerLine(values.value(QStringLiteral("BrokerLine")).toString());
    item->SetSymbol(values.value(QStringLiteral("Symbol")).toString());
    std::vector<StrategyAccount*> accounts;
    // Two accounts are made when the map does not say, named acct-1 and acct-2.
    const int legs = values.value(QStringLiteral("Legs"), 2).toInt();
    for (int i = 0; i < legs; ++i) {
        auto* account = new StrategyAccount();
        account->SetAccountId(QStringLiteral("acct-%1").arg(i + 1));
        accounts.push_back(account);
    }
    item->SetAccounts(std::move(accounts));
    // The map is walked in key order, so BasisALong is applied before StaleSeconds and the read
    // time worked out from the latter is the one that stays.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        ApplyInstanceValue(*item, it.key(), it.value());
    }
    item->SetSettings(m_settings.data());
    m_instances.append(item);
    // Connected only after the values are in, so applying them causes no refresh through these
    // links; the call below does it once for the finished row.
    connect(item, &StrategyInstanceItem::StateChanged, this, [this] { RefreshActiveStrategies(); });
    connect(item, &StrategyInstanceItem::IsRuntimeManualInterventionChanged, this,
            [this] { m_stopStrategyCommand->NotifyCanExecuteChanged(); });
    RefreshActiveStrategies();
    return item;
}

void FakeTerminalViewModel::ApplyInstanceValue(StrategyInstanceItem& item, const QString& member, const QVariant& value) {
    // Shared by addInstance and setInstanceValue. A name that matches no branch is ignored without
    // notice, so members fixed at creation cannot be changed through setInstanceValue.
    if (member == QLatin1String("State")) {
        item.SetState(static_cast<StrategyInstanceState>(value.toInt()));
    } else if (member == QLatin1String("StaleSeconds")) {
        // The basis and the floating profit read that many seconds before the row's beat.
        const auto now = Norv::Base::Instant::FromUtc(2026, 3, 2, 9, 0, 0);
        // The clock is a fixed instant, which makes ages repeatable: 30 gives a read time of
        // 08:59:30. AgeTo comes last so that it sees both new times.
        const auto readAt = now - Norv::Base::TimeSpan::FromSeconds(value.toInt());
        item.SetBasisReadAt(readAt);
        item.SetFloatingPnlReadAt(readAt);
        item.AgeTo(now);
    } else if (member == QLatin1String("IsPaused")) {
        item.SetIsPaused(value.toBool());
    } else if (member == QLatin1String("IsRuntimeManualIntervention")) {
        item.SetIsRuntimeManualIntervention(value.toBool());
    } else if (member == QLatin1String("IsParked")) {
        item.SetIsParked(value.toBool());
    } else if (member == QLatin1String("NeedsAttention")) {
        item.SetNeedsAttention(value.toBool());
    } else if (member == QLatin1String("CanResume")) {
        item.SetCanResume(value.toBool());
    } else if (member == QLatin1String("Filled")) {
        item.SetFilled(value.toInt());
    } else if (member == QLatin1String("Runtime")) {
        item.SetRuntime(value.toString());
    } else if (member == QLatin1String("StartedAt")) {
        item.SetStartedAt(value.toString());
    } else if (member == QLatin1String("RealizedPnl")) {
        item.SetRealizedPnl(Norv::Vorerev::App::Figure::Known(DecimalOf(value)));
    } else if (member == QLatin1String("FloatingPnl")) {
        item.SetFloatingPnl(DecimalOf(value));
    } else if (member == QLatin1String("BasisALong") || member == QLatin1String("BasisAShort")) {
        if (member == QLatin1String("BasisALong")) item.SetBasisALong(DecimalOf(value));
        else item.SetBasisAShort(DecimalOf(value));
        // A basis given is one quoted: read at the fixtures' start.
        if (!item.BasisFigure().IsKnown()) item.SetBasisReadAt(Norv::Base::Instant::FromUtc(2026, 3, 2, 9, 0, 0));
    } else if (member == QLatin1String("EntryDirection")) {
        item.SetEntryDirection(static_cast<Norv::Vorerev::Engine::EntryDirection>(value.toInt()));
    }
    // The fixed members (Id, TypeCode, Name, BrokerLine, Symbol, Legs) are set when the row is made.
}

void FakeTerminalViewModel::setInstanceValue(const QString& id, const QString& member, const QVariant& value) {
    // An unknown id is passed over silently.
    if (StrategyInstanceItem* item = FindInstance(id)) {
        ApplyInstanceValue(*item, member, value);
    }
}

void FakeTerminalViewModel::removeInstance(const QString& id) {
    StrategyInstanceItem* item = FindInstance(id);
    if (!item) {
        return;
    }
    // The item leaves the list and the model is rebuilt before it is scheduled for deletion, so no
    // row points to a dying object.
    m_instances.removeOne(item);
    RefreshActiveStrategies();
    item->deleteLater();
}

QObject* FakeTerminalViewModel::instance(const QString& id) const { return FindInstance(id); }

StrategyInstanceItem* FakeTerminalViewModel::FindInstance(const QString& id) const {
    // With duplicate ids the one added first is found, and the later ones cannot be reached by id.
    const auto found = std::find_if(m_instances.cbegin(), m_instances.cend(),
                                    [&id](const StrategyInstanceItem* item) { return item->Id() == id; });
    return found == m_instances.cend() ? nullptr : *found;
}

void FakeTerminalViewModel::RefreshActiveStrategies() {
    QList<QObject*> active;
    for (StrategyInstanceItem* item : std::as_const(m_instances)) {
        // Ended instances leave the active list but stay in m_instances, so they can still be
        // found by id and return if their state changes back.
        if (item->State() != StrategyInstanceState::Ended) {
            item->SetSettings(m_settings.data());
            active.append(item);
        }
    }
    m_activeStrategies->Reset(active);
    ++m_activeRefreshes;
    emit HasActiveStrategiesChanged();
    emit HasNoActiveStrategiesChanged();
    // The stop command's condition looks through the rows just replaced, so its answer may differ
    // even though the active id is the same.
    m_stopStrategyCommand->NotifyCanExecuteChanged();
    emit activeRefreshesChanged();
}

bool FakeTerminalViewModel::AnyNeedsManualIntervention() const {
    // Looks at active rows only, so an ended instance that still carries the flag does not block
    // stopping.
    for (QObject* row : m_activeStrategies->Rows()) {
        if (static_cast<StrategyInstanceItem*>(row)->IsRuntimeManualIntervention()) {
            return true;
        }
    }
    return false;
}

void FakeTerminalViewModel::SetActiveInstanceId(const QString& value) {
    if (m_activeInstanceId == value) {
        return;
    }
    m_activeInstanceId = value;
    // The id is stored first because the commands' conditions read it. Views bound to the commands
    // hear of it before those bound to the id.
    RaiseStrategyExecutability();
    emit activeInstanceIdChanged();
}

void FakeTerminalViewModel::RaiseStrategyExecutability() {
    // Just the commands whose condition compares ids are told; the others were made without that
    // condition.
    m_pauseStrategyCommand->NotifyCanExecuteChanged();
    m_resumeStrategyCommand->NotifyCanExecuteChanged();
    m_stopStrategyCommand->NotifyCanExecuteChanged();
}

} // namespace Norv::Testing::Ui
