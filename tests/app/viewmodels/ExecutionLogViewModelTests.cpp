/*
 * Drives the execution log's view model with prepared snapshots and checks what it then shows:
 * figures, filter options, filtered and sorted rows, captions and log events. A typical test
 * builds a snapshot, hands it to Load and reads the model. Figures follow the whole loaded
 * snapshot, while filters and search narrow just the two row lists. A change of range or a refresh
 * reads through the scripted reader and ends asynchronously, so those tests pump the event loop
 * until the load is over. Later tests hold loads on a blocker to check overlap, a free UI thread
 * and disposal.
 */
#include "HistoryTestSupport.h"

#include "Norv/Testing/NotifyRecorder.h"

#include <QMetaObject>

#include <algorithm>
#include <map>

namespace Norv::Testing::History {
namespace {

using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Norv::Vorerev::App::Figure;
using Norv::Vorerev::App::KpiTone;
using Norv::Vorerev::Engine::OrderStatus;
using Svc::ExecSetStatus;
using Vm::ExecRange;
using Vm::ExecutionLogViewModel;
using Vm::FilterOption;

// The toggle commands take a QVariant. Wrapping the row as a plain QObject* lets a test pass
// either kind of row to either command, so the command itself has to check the type.
QVariant RowParameter(QObject* row) { return QVariant::fromValue(row); }

class ExecutionLogViewModelTest : public HistoryFixture {};

// One service is missing per call and the other three are valid, so the reported parameter name
// can come from the check of that service alone.
TEST_F(ExecutionLogViewModelTest, EachServiceIsRequiredAndNamedWhenMissing) {
    // An exception of another type is not caught here and fails the test as well, so a crash
    // further inside the constructor cannot pass for a proper argument check.
    const auto expectNull = [](const std::function<void()>& make, const std::string& name) {
        try {
            make();
            ADD_FAILURE() << name << " accepted as missing";
        } catch (const Norv::Base::ArgumentNullException& error) {
            EXPECT_EQ(error.ParamName(), name);
        }
    };
    expectNull([&] { ExecutionLogViewModel(nullptr, Clock, Log, Settings); }, "reader");
    expectNull([&] { ExecutionLogViewModel(Reader, nullptr, Log, Settings); }, "time");
    expectNull([&] { ExecutionLogViewModel(Reader, Clock, nullptr, Settings); }, "log");
    expectNull([&] { ExecutionLogViewModel(Reader, Clock, Log, nullptr); }, "settings");
    Model();
    EXPECT_TRUE(Reader->Queries().empty()) << "the service constructor loads nothing";
}

// Keeps two states apart that are easily merged: nothing read yet, shown as a dash, and a ledger
// that was read and is empty, shown as 0. The win rate stays a dash in both, because 0 of 0
// finished sets has no rate.
TEST_F(ExecutionLogViewModelTest, BeforeAnySnapshotNoFigureIsCountedAndAnEmptyOneCountsZero) {
    auto& model = Model();
    EXPECT_EQ(model.TotalSetCount(), 0);
    EXPECT_EQ(model.TotalOrderCount(), 0);
    // Nothing read yet: not counted, never 0.
    for (const QString& figure : {model.KpiSetsValue(), model.KpiWinRateValue(), model.KpiLatencyValue(),
                                  model.KpiFailedValue(), model.KpiPnlValue()}) {
        EXPECT_EQ(figure, QStringLiteral("\u2014"));
    }
    EXPECT_EQ(model.KpiPnlTone(), KpiTone::None);
    EXPECT_EQ(model.KpiFailedTone(), KpiTone::None);
    // An empty snapshot still counts as a successful read, which is what turns the dashes into
    // zeros.
    Load(Svc::ExecutionLogSnapshot{});
    EXPECT_EQ(model.KpiSetsValue(), "0");
    EXPECT_EQ(model.KpiWinRateValue(), QStringLiteral("\u2014")) << "no set finished: no rate";
    EXPECT_EQ(model.KpiLatencyValue(), "0");
    EXPECT_EQ(model.KpiFailedValue(), "0");
    // Zero is written with a plus sign, yet its tone is None, so the colour cannot be derived from
    // the sign in the text.
    EXPECT_EQ(model.KpiPnlValue(), "+$0.00");
    EXPECT_EQ(model.KpiWinRateDelta(), "0 / 0 sets profitable");
    EXPECT_EQ(model.KpiSetsDelta(), "0 orders routed");
    EXPECT_EQ(model.KpiLatencyDelta(), "p95 0ms");
    // The week is the starting range. Rows in the other tests must therefore lie within seven days
    // unless a test means them to be dropped.
    EXPECT_EQ(model.Range(), ExecRange::Week);
    EXPECT_TRUE(model.IsRange7D());
    EXPECT_TRUE(model.IsSetsTab());
    EXPECT_EQ(model.Sets()->Count(), 0);
    EXPECT_EQ(model.OrderCountSortGlyph(), "");
    EXPECT_EQ(model.CandidateBasisSortGlyph(), "");
    EXPECT_EQ(model.EntryBasisSortGlyph(), "");
    for (const QString& filter : {model.AccountFilter(), model.StrategyFilter(), model.SetStatusFilter(),
                                  model.OrderStatusFilter(), model.SideFilter()}) {
        EXPECT_EQ(filter, "all");
    }
    // With no accounts in the snapshot the "all" option is still there, so the current filter
    // value has an entry that shows it.
    EXPECT_EQ(model.AccountFilters(), (QList<FilterOption>{{"all", "All accounts"}}));
    EXPECT_EQ(model.StrategyFilters(), (QList<FilterOption>{{"all", "All strategies"}}));
    // Each option pairs a fixed value with a translated label, and the order is part of the check.
    // Filters compare the value: "Submitted" is shown as "sent" but still filters as "Submitted".
    EXPECT_EQ(model.SetStatusFilters(), (QList<FilterOption>{{"all", "All statuses"}, {"Completed", "completed"},
                                                             {"Running", "running"}, {"Partial", "partial"},
                                                             {"Failed", "failed"}}));
    EXPECT_EQ(model.OrderStatusFilters(),
              (QList<FilterOption>{{"all", "All statuses"}, {"Pending", "pending"}, {"Submitted", "sent"},
                                   {"Opened", "open"}, {"PartiallyFilled", "partly open"}, {"Closing", "closing"},
                                   {"Closed", "closed"}, {"ModifyTpSlPending", "open · changing TP/SL"},
                                   {"ModifyTpSlFailed", "open · TP/SL change refused"}, {"OpenFailed", "rejected"},
                                   {"CloseFailed", "open · close refused"}, {"Unknown", "unconfirmed at broker"}}));
    EXPECT_EQ(model.SideFilters(), (QList<FilterOption>{{"all", "Both sides"}, {"Buy", "Buy"}, {"Sell", "Sell"}}));
}

// Gives the number of sets of each kind to build and the two texts expected for them.
struct WinRateCase {
    int Wins;
    int Losses;
    // Partial sets with a profit of 0: finished, so they enlarge the divisor, but not won.
    int Flat;
    // Running sets with a profit of 9, which must enter neither the wins nor the divisor.
    int Running;
    const char* Value;
    const char* Delta;
};

// The rate is the number of finished sets with a profit above zero over the number of finished
// sets, where Completed, Failed and Partial count as finished. Both ties in the table are needed:
// rounding half up would turn 12.5 into 13, and cutting the fraction off would turn 37.5 into 37.
TEST_F(ExecutionLogViewModelTest, WinRateCountsFinishedSetsAndRoundsHalfToEven) {
    const std::vector<WinRateCase> cases{
        {1, 7, 0, 0, "12", "1 / 8 sets profitable"},   // 12.5 to even
        {3, 5, 0, 0, "38", "3 / 8 sets profitable"},   // 37.5 to even
        {1, 2, 0, 0, "33", "1 / 3 sets profitable"},
        {2, 1, 0, 0, "67", "2 / 3 sets profitable"},
        {0, 0, 0, 3, "—", "0 / 0 sets profitable"},    // only running sets: no rate yet
        {1, 0, 1, 1, "50", "1 / 2 sets profitable"},   // zero profit qualifies but does not win
    };
    for (const auto& c : cases) {
        Svc::ExecutionLogSnapshot snapshot;
        int n = 0;
        // n runs on across the four calls below, so ids stay unique and each set lies one minute
        // further back than the one before it.
        const auto add = [&](int count, ExecSetStatus status, const char* pnl) {
            for (int k = 0; k < count; ++k, ++n) snapshot.Sets.push_back(Set("S" + std::to_string(n), status, pnl, n + 1));
        };
        add(c.Wins, ExecSetStatus::Completed, "5");
        add(c.Losses, ExecSetStatus::Failed, "-5");
        add(c.Flat, ExecSetStatus::Partial, "0");
        add(c.Running, ExecSetStatus::Running, "9");
        Load(snapshot);
        EXPECT_EQ(Model().KpiWinRateValue(), QString::fromUtf8(c.Value)) << c.Delta;
        EXPECT_EQ(Model().KpiWinRateDelta(), QString::fromUtf8(c.Delta));
    }
}

// The realised P/L and the win rate over finished sets whose profits are known, not read,
// partly known and zero: no set whose own row shows "—" is added in or counted as a loss.
TEST_F(ExecutionLogViewModelTest, RealisedProfitAndWinRateAreHonestAboutSetsNotRead) {
    // One set to build; a null profit stands for a figure that could not be read, as opposed to a
    // known 0.
    struct SetCase {
        ExecSetStatus Status;
        const char* Pnl;  // none: the set's profit is not read
    };
    struct Case {
        const char* Name;
        std::vector<SetCase> Sets;
        QString Pnl;
        KpiTone Tone;
        QString WinRate, WinDelta;
    };
    const QString dash = QString::fromUtf8("—");
    // A single finished set without a known profit blanks both the total and the rate, since
    // either number would be a guess. The text beside the rate still counts the wins that are
    // known: 12.5 and one unread profit give "1 / 2". In the first case 12.5 - 2.5 makes +$10.00
    // and one win of two makes 50. The noun follows the second number, hence "0 / 1 set".
    const std::vector<Case> cases{
        {"known", {{ExecSetStatus::Completed, "12.5"}, {ExecSetStatus::Failed, "-2.5"}}, "+$10.00", KpiTone::Positive,
         "50", "1 / 2 sets profitable"},
        {"not read", {{ExecSetStatus::Completed, nullptr}, {ExecSetStatus::Partial, nullptr}}, dash, KpiTone::None, dash,
         "0 / 2 sets profitable"},
        {"partly known", {{ExecSetStatus::Completed, "12.5"}, {ExecSetStatus::Partial, nullptr}}, dash, KpiTone::None,
         dash, "1 / 2 sets profitable"},
        {"zero", {{ExecSetStatus::Completed, "0"}}, "+$0.00", KpiTone::None, "0", "0 / 1 set profitable"},
        // A running set's open legs have realised nothing: it neither adds nor blanks the total.
        {"running not read", {{ExecSetStatus::Completed, "3"}, {ExecSetStatus::Running, nullptr}}, "+$3.00",
         KpiTone::Positive, "100", "1 / 1 set profitable"},
    };
    for (const auto& c : cases) {
        Svc::ExecutionLogSnapshot snapshot;
        int n = 0;
        for (const auto& set : c.Sets) {
            // The helper needs a text for the profit, so an unread one is built with "0" first and
            // then replaced by a default Figure, which holds no known value.
            auto dto = Set("S" + std::to_string(n), set.Status, set.Pnl ? set.Pnl : "0", n + 1);
            if (set.Pnl == nullptr) dto.Pnl = Norv::Vorerev::App::Figure();
            snapshot.Sets.push_back(std::move(dto));
            ++n;
        }
        Load(snapshot);
        EXPECT_EQ(Model().KpiPnlValue(), c.Pnl) << c.Name;
        EXPECT_EQ(Model().KpiPnlTone(), c.Tone) << c.Name;
        EXPECT_EQ(Model().KpiWinRateValue(), c.WinRate) << c.Name;
        EXPECT_EQ(Model().KpiWinRateDelta(), c.WinDelta) << c.Name;
    }
}

// The mean is rounded half to even, and the 95th percentile is a value that really occurred,
// picked by nearest rank. For two orders the rank is 0.95 × 2 = 1.9, rounded up to 2, so the
// larger one, 15 ms, is shown.
TEST_F(ExecutionLogViewModelTest, LatencyShowsTheRoundedMeanAndTheRealNinetyFifthPercentile) {
    Svc::ExecutionLogSnapshot snapshot;
    snapshot.Sets.push_back(Set("S1", ExecSetStatus::Completed, "1", 1));
    snapshot.Orders = {Order("S1", "1", Account("a"), 10), Order("S1", "2", Account("a"), 15)};
    Load(snapshot);
    EXPECT_EQ(Model().AvgFillLatencyMs(), Figure::Known(12));  // 12.5 to even
    EXPECT_EQ(Model().KpiLatencyValue(), "12");
    EXPECT_EQ(Model().KpiLatencyDelta(), "p95 15ms");

    // Twenty orders of 1..20 ms: the 19th value is the nearest rank of 95 %; one slow order
    // among a hundred fast ones does not move it.
    snapshot.Orders.clear();
    // The orders are added from slowest to fastest, so picking the 19th entry without sorting
    // would give 2 instead of 19.
    for (int ms = 20; ms >= 1; --ms) snapshot.Orders.push_back(Order("S1", std::to_string(ms), Account("a"), ms));
    Load(snapshot);
    EXPECT_EQ(Model().P95FillLatencyMs(), Figure::Known(19));
    snapshot.Orders.clear();
    for (int k = 0; k < 100; ++k) snapshot.Orders.push_back(Order("S1", std::to_string(k), Account("a"), 100));
    // With 101 orders the rank is 95.95, rounded up to 96, which still falls among the fast ones.
    // The mean does move: 100 × 100 + 5000 = 15000 ms over 101 orders is about 148.5, shown as
    // 149.
    snapshot.Orders.push_back(Order("S1", "slow", Account("a"), 5000));
    Load(snapshot);
    EXPECT_EQ(Model().KpiLatencyDelta(), "p95 100ms");
    EXPECT_EQ(Model().AvgFillLatencyMs(), Figure::Known(149));  // 14900 / 101 = 147.5..., the mean itself

    // Refused legs have no fill time: they neither pull the mean down nor count in the p95's
    // ranks; with no fill time at all the figures are those of an empty log.
    snapshot.Orders = {Order("S1", "1", Account("a"), 30), Order("S1", "2", Account("a"), 50)};
    for (int k = 0; k < 3; ++k) {
        Svc::ExecOrderDto refused = Order("S1", "r" + std::to_string(k), Account("a"));
        refused.Status = Norv::Vorerev::Engine::OrderStatus::OpenFailed;
        refused.HasFillPrice = false;
        // No value is different from 0 ms. Counted as zeros, the three refused orders would pull
        // the mean of 30 and 50 down from 40 to 16.
        refused.FillMs = std::nullopt;
        snapshot.Orders.push_back(refused);
    }
    Load(snapshot);
    EXPECT_EQ(Model().AvgFillLatencyMs(), Figure::Known(40));
    EXPECT_EQ(Model().KpiLatencyDelta(), "p95 50ms");
    // Removes the two filled orders, so the snapshot has orders but not one fill time, and the
    // division by the number of times must be avoided.
    snapshot.Orders.erase(snapshot.Orders.begin(), snapshot.Orders.begin() + 2);
    Load(snapshot);
    EXPECT_EQ(Model().KpiLatencyValue(), "0");
    EXPECT_EQ(Model().KpiLatencyDelta(), "p95 0ms");
}

// Covers the tones on both sides of zero and the counts beside the figures, including singular and
// plural wording such as "1 order routed".
TEST_F(ExecutionLogViewModelTest, ProfitFailedTonesAndCountsFollowTheSnapshot) {
    Svc::ExecutionLogSnapshot snapshot;
    // A removed account stays in the log for its sets but is no longer bound.
    snapshot.Accounts = {Account("a"), Account("b"), Account("gone", "Gone Ltd", "9", "Gone-Live", "MT4", false),
                         Account("c")};
    // The profits 12.5 and -12.5 cancel out, giving a known total of exactly zero rather than an
    // unknown one.
    snapshot.Sets = {Set("S1", ExecSetStatus::Completed, "12.5", 1), Set("S2", ExecSetStatus::Failed, "-12.5", 2)};
    snapshot.Orders = {Order("S1", "1", Account("a"))};
    Load(snapshot);
    auto& model = Model();
    EXPECT_EQ(model.TotalPnl(), Norv::Vorerev::App::Figure::Known(Dec("0")));
    EXPECT_EQ(model.KpiPnlValue(), "+$0.00");
    EXPECT_EQ(model.KpiPnlTone(), KpiTone::None) << "a zero total is neither gain nor loss";
    // Four accounts are in the snapshot, and the one built with false as its last argument is left
    // out of the count.
    EXPECT_EQ(model.KpiPnlDelta(), "across 3 bound accounts");
    EXPECT_EQ(model.KpiSetsValue(), "2");
    EXPECT_EQ(model.KpiSetsDelta(), "1 order routed");
    EXPECT_EQ(model.FailedSetCount(), Figure::Known(1));
    EXPECT_EQ(model.KpiFailedValue(), "1");
    EXPECT_EQ(model.KpiFailedTone(), KpiTone::Negative);

    // The smallest loss in cents: it must still show as a loss, with the minus before the currency
    // sign. The new snapshot has no failed set, so the failed tone goes back to None.
    snapshot.Sets = {Set("S3", ExecSetStatus::Completed, "-0.01", 1)};
    Load(snapshot);
    EXPECT_EQ(model.KpiPnlValue(), "-$0.01");
    EXPECT_EQ(model.KpiPnlTone(), KpiTone::Negative);
    EXPECT_EQ(model.KpiFailedTone(), KpiTone::None);
}

// Fixes the order in which a load announces its figures and the rule that a load expands its first
// set alone. A new figure on the model has to be added to the expected sequence at its place.
TEST_F(ExecutionLogViewModelTest, ASnapshotAnnouncesItsFiguresInOrderAndExpandsOnlyItsFirstSet) {
    auto& model = Model();
    Svc::ExecutionLogSnapshot snapshot;
    snapshot.Sets = {Set("S1", ExecSetStatus::Completed, "1", 1), Set("S2", ExecSetStatus::Completed, "1", 2)};
    Load(snapshot);
    auto* firstOfFirstLoad = model.LoadedSets()[0];
    EXPECT_TRUE(firstOfFirstLoad->IsExpanded());
    EXPECT_FALSE(model.LoadedSets()[1]->IsExpanded());

    // Attached after the first load, so it records the signals of the second one alone.
    NotifyRecorder recorder(&model);
    // S1 comes back in second place. It was expanded before, and finding it collapsed afterwards
    // shows that the state is not carried over by id.
    snapshot.Sets = {Set("S9", ExecSetStatus::Completed, "1", 3), Set("S1", ExecSetStatus::Completed, "1", 1)};
    Load(snapshot);
    QStringList figures;
    for (const QString& name : recorder.Names()) {
        // Just the figures are compared as a sequence. The other names a load announces are
        // checked for presence below, so their order may change freely.
        if (name.startsWith("Kpi") || name.startsWith("Total") || name == "AvgFillLatencyMs" || name == "FailedSetCount") {
            figures.append(name);
        }
    }
    EXPECT_EQ(figures, (QStringList{"TotalSetCount", "TotalOrderCount", "KpiSetsValue", "KpiSetsDelta", "TotalPnl",
                                    "KpiPnlValue", "KpiPnlTone", "KpiPnlDelta", "KpiWinRateValue", "KpiWinRateDelta",
                                    "AvgFillLatencyMs", "KpiLatencyValue", "KpiLatencyDelta", "FailedSetCount",
                                    "KpiFailedValue", "KpiFailedTone", "KpiSetsLabel", "KpiPnlLabel",
                                    "KpiWinRateLabel", "KpiLatencyLabel", "KpiFailedLabel"}));
    EXPECT_TRUE(recorder.Names().contains("AccountFilters"));
    EXPECT_TRUE(recorder.Names().contains("StrategyFilters"));
    // New rows: the first set of the new snapshot is expanded, the earlier state is gone.
    EXPECT_EQ(model.LoadedSets()[0]->Id(), "S9");
    EXPECT_TRUE(model.LoadedSets()[0]->IsExpanded());
    EXPECT_FALSE(model.LoadedSets()[1]->IsExpanded());
}

// Five sets, each built to be dropped at a different step, in the order range, account, status,
// strategy and query. A dropped set is counted once, at the first step it fails, so the counts add
// up to the number of loaded sets.
TEST_F(ExecutionLogViewModelTest, ASetIsDroppedByTheFirstFailingTestAndAnEmptyResultLogsTheCounts) {
    auto& model = Model();
    Svc::ExecutionLogSnapshot snapshot;
    snapshot.Accounts = {Account("acc-a"), Account("acc-b")};
    snapshot.Strategies = {Strategy("SI-1"), Strategy("SI-2", "other_kind")};
    // Eight days are 11520 minutes, and the week ends at 10080.
    auto old = Set("old", ExecSetStatus::Completed, "1", 8 * 24 * 60);  // outside the week
    auto otherAccount = Set("acc", ExecSetStatus::Completed, "1", 2, {Account("acc-b")});
    auto failed = Set("status", ExecSetStatus::Failed, "1", 3);
    auto otherStrategy = Set("strategy", ExecSetStatus::Completed, "1", 4);
    otherStrategy.Strategy = Strategy("SI-2", "other_kind");
    auto noMatch = Set("query", ExecSetStatus::Completed, "1", 5);
    snapshot.Sets = {old, otherAccount, failed, otherStrategy, noMatch};
    Load(snapshot);
    EXPECT_EQ(model.Sets()->Count(), 4) << "the range alone drops the old set";

    // The filters are added one by one while a set that passes them remains. As long as one row is
    // left, nothing is logged.
    model.SetAccountFilter("acc-a");
    model.SetSetStatusFilter("completed");  // ignoring case
    model.SetStrategyFilter("multi_account_hedge_arbitrage");
    EXPECT_EQ(IdsOf<Svc::ExecSetRow>(*model.Sets()), (std::vector<std::string>{"query"}));
    EXPECT_TRUE(Log->ByEventId(2).empty());

    // The query is trimmed before use, so its logged length is 11, the length of "Secret Name"
    // without the outer spaces. None of the five sets contains it, so this is the step that
    // empties the list.
    model.SetQuery("  Secret Name  ");
    EXPECT_EQ(model.Sets()->Count(), 0);
    const auto entries = Log->ByEventId(2);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].EventId.Name, "ExecLogSetsAllFiltered");
    EXPECT_EQ(entries[0].Level, Norv::Base::LogLevel::Warning);
    // The 1 under query is the point of the message: the other four sets lack the text too but
    // were already counted at an earlier step.
    EXPECT_EQ(entries[0].Message,
              "Execution Log filter dropped every set: AllSets=5 Range=Week Account=acc-a SetStatus=completed "
              "Strategy=multi_account_hedge_arbitrage QueryLen=11 drop(range/account/status/strategy/query)=1/1/1/1/1");
    EXPECT_EQ(entries[0].Message.find("secret"), std::string::npos) << "only the query's length is logged";

    // Each further run in that state logs again; the figures never change.
    model.SetQuery("still nothing");
    // Two entries in total: one for the earlier query and one for this one, although the list was
    // empty before and after.
    EXPECT_EQ(Log->ByEventId(2).size(), 2u);
    EXPECT_EQ(model.TotalSetCount(), 5);
    EXPECT_EQ(model.KpiSetsValue(), "5");
}

// The warning is about sets that filters have hidden. With no sets loaded, an empty list is the
// right result and nothing is logged, even though a query is active.
TEST_F(ExecutionLogViewModelTest, AnEmptySnapshotLogsNoFilterEvent) {
    Load({});
    Model().SetQuery("x");
    EXPECT_TRUE(Log->ByEventId(2).empty());
}

// The query is trimmed and compared without regard to case against the broker, login, server and
// strategy. An order is matched by its own account, and a set by the accounts it contains, so
// SET-2 is found through its second account.
TEST_F(ExecutionLogViewModelTest, TheSearchIgnoresCaseAndSpacesAndLooksAtAccountsAndStrategies) {
    auto& model = Model();
    Svc::ExecutionLogSnapshot snapshot;
    auto beta = Account("acc-b", "Beta Brokers", "7788", "Beta-Real3");
    auto set1 = Set("SET-1", ExecSetStatus::Completed, "1", 1);
    auto set2 = Set("SET-2", ExecSetStatus::Completed, "1", 2, {Account("acc-a"), beta});
    snapshot.Sets = {set1, set2};
    snapshot.Orders = {Order("SET-1", "101", Account("acc-a")), Order("SET-2", "202", beta)};
    Load(snapshot);

    model.SetQuery("  BETA brokers ");
    EXPECT_EQ(IdsOf<Svc::ExecSetRow>(*model.Sets()), (std::vector<std::string>{"SET-2"}));
    EXPECT_EQ(IdsOf<Svc::ExecOrderRow>(*model.Orders()), (std::vector<std::string>{"202"}));
    model.SetQuery("7788");  // the login
    EXPECT_EQ(IdsOf<Svc::ExecOrderRow>(*model.Orders()), (std::vector<std::string>{"202"}));
    model.SetQuery("beta-real3");  // the server
    EXPECT_EQ(IdsOf<Svc::ExecOrderRow>(*model.Orders()), (std::vector<std::string>{"202"}));
    // The strategy type's display name is searchable as well as its code.
    const QString display = AppSettings->TranslateStrategyTypeName("multi_account_hedge_arbitrage");
    // Guards the next step: if the translation fell back to the code itself, finding the rows by
    // it would say nothing about display names.
    ASSERT_NE(display, "multi_account_hedge_arbitrage");
    model.SetQuery(display.toUpper());
    // Both sets and both orders carry the strategy type of the helpers, so each of the four rows
    // is found.
    EXPECT_EQ(model.Sets()->Count(), 2);
    EXPECT_EQ(model.Orders()->Count(), 2);
    // Filters and search leave the figures alone.
    EXPECT_EQ(model.TotalOrderCount(), 2);
}

// Folding just A to Z would leave Ö and ö different, so the comparison has to know Unicode
// letters. Each query differs in case from the stored broker or server name in at least one
// letter.
TEST_F(ExecutionLogViewModelTest, TheSearchIgnoresCaseBeyondAsciiToo) {
    auto& model = Model();
    Svc::ExecutionLogSnapshot snapshot;
    auto oko = Account("acc-o", "ÖKO Märkte", "4242", "Öko-Live1");
    snapshot.Sets = {Set("SET-1", ExecSetStatus::Completed, "1", 1), Set("SET-2", ExecSetStatus::Completed, "1", 2, {oko})};
    snapshot.Orders = {Order("SET-1", "101", Account("acc-a")), Order("SET-2", "202", oko)};
    Load(snapshot);

    // The first two queries look for the broker name and the last two for the server, each against
    // the set as well as the order.
    for (const char* query : {"öko märkte", "ÖKO MÄRKTE", "öko-live1", "Öko-LIVE1"}) {
        model.SetQuery(QString::fromUtf8(query));
        EXPECT_EQ(IdsOf<Svc::ExecSetRow>(*model.Sets()), (std::vector<std::string>{"SET-2"})) << query;
        EXPECT_EQ(IdsOf<Svc::ExecOrderRow>(*model.Orders()), (std::vector<std::string>{"202"})) << query;
    }
    model.SetQuery("ALPHA markets");
    EXPECT_EQ(IdsOf<Svc::ExecOrderRow>(*model.Orders()), (std::vector<std::string>{"101"}));
}

// Orders obey the range, account, status and side filters, while the strategy filter applies to
// sets alone. Each filter is reset before the next one is tried, so a result can be traced to a
// single filter.
TEST_F(ExecutionLogViewModelTest, OrdersFilterByAccountStatusAndSideButNotByStrategy) {
    auto& model = Model();
    Svc::ExecutionLogSnapshot snapshot;
    snapshot.Accounts = {Account("a"), Account("b")};
    auto buyA = Order("S", "1", Account("a"));
    auto sellB = Order("S", "2", Account("b"));
    sellB.Side = Svc::ExecSide::Sell;
    sellB.Status = OrderStatus::OpenFailed;
    // The last argument is the age in minutes; eight days put this order outside the starting
    // range until the range is widened at the end.
    auto old = Order("S", "3", Account("a"), 20, 8 * 24 * 60);
    snapshot.Orders = {buyA, sellB, old};
    snapshot.Sets = {Set("S", ExecSetStatus::Completed, "1", 1)};
    Load(snapshot);
    EXPECT_EQ(IdsOf<Svc::ExecOrderRow>(*model.Orders()), (std::vector<std::string>{"1", "2"}));
    model.SetSideFilter("SELL");
    EXPECT_EQ(IdsOf<Svc::ExecOrderRow>(*model.Orders()), (std::vector<std::string>{"2"}));
    // An empty text resets the filter to "all", and a null one does the same for the status below.
    model.SetSideFilter("");
    model.SetOrderStatusFilter("openfailed");
    EXPECT_EQ(IdsOf<Svc::ExecOrderRow>(*model.Orders()), (std::vector<std::string>{"2"}));
    model.SetOrderStatusFilter(QString());
    model.SetAccountFilter("a");
    EXPECT_EQ(IdsOf<Svc::ExecOrderRow>(*model.Orders()), (std::vector<std::string>{"1"}));
    model.SetAccountFilter("all");
    // No strategy has this value. If orders obeyed this filter, the list would be empty instead of
    // holding 2.
    model.SetStrategyFilter("nothing-like-it");
    EXPECT_EQ(model.Orders()->Count(), 2);
    model.SelectRangeCommand()->Execute(QStringLiteral("all"));
    // A change of range also starts a load, so the count is read after that load has ended.
    PumpUntil([&] { return model.PendingLoadCount() == 0; });
    EXPECT_EQ(model.Orders()->Count(), 3) << "All has no time bound";
}

// Null and empty texts are stored as "all", and the comparison with the old value happens after
// that. Setting an empty text on a fresh model is therefore no change and sends no signal.
TEST_F(ExecutionLogViewModelTest, FilterSettersStoreAllForNothingAndReapplyOnlyOnAChange) {
    auto& model = Model();
    NotifyRecorder recorder(&model);
    model.SetAccountFilter(QString());
    model.SetSideFilter("");
    EXPECT_EQ(model.AccountFilter(), "all");
    EXPECT_EQ(model.SideFilter(), "all");
    EXPECT_TRUE(recorder.Names().isEmpty()) << "unchanged values are not announced";
    model.SetSetStatusFilter("Failed");
    // nullptr becomes a null QString. Going from "Failed" back to "all" is a real change, so the
    // name appears a second time in the recorder.
    model.SetSetStatusFilter(nullptr);
    EXPECT_EQ(recorder.Names(), (QStringList{"SetStatusFilter", "SetStatusFilter"}));
    EXPECT_EQ(model.SetStatusFilter(), "all");
}

// A filter can point at a strategy or account that the next snapshot no longer lists. It then
// falls back to "all", since a value without an option would hide rows while the select shows
// nothing chosen.
TEST_F(ExecutionLogViewModelTest, StaleStrategyAndAccountFiltersFallBackToAllAfterALoad) {
    auto& model = Model();
    Svc::ExecutionLogSnapshot snapshot;
    snapshot.Accounts = {Account("acc-a"), Account("acc-b")};
    // SI-1 and SI-3 share a kind and merge into one option, and the blank kind of SI-2 is replaced
    // by its id. With the "all" option that makes three.
    snapshot.Strategies = {Strategy("SI-1", "kind_one"), Strategy("SI-2", "  "), Strategy("SI-3", "kind_one", "dup")};
    snapshot.Sets = {Set("S1", ExecSetStatus::Completed, "1", 1, {Account("acc-b")})};
    Load(snapshot);
    // Distinct values (kind, else id), the first label met, ordered by label.
    ASSERT_EQ(model.StrategyFilters().size(), 3);
    EXPECT_EQ(model.StrategyFilters()[0], (FilterOption{"all", "All strategies"}));
    // The values are sorted before the comparison, so the check does not depend on where their
    // labels place them.
    QStringList values{model.StrategyFilters()[1].Value, model.StrategyFilters()[2].Value};
    values.sort();
    EXPECT_EQ(values, (QStringList{"SI-2", "kind_one"}));
    EXPECT_EQ(model.AccountFilters()[1], (FilterOption{"acc-a", "Alpha-Live · 1001 · MT4"}));

    model.SetAccountFilter("acc-b");
    model.SetStrategyFilter("SI-2");
    NotifyRecorder recorder(&model);
    // This snapshot lacks acc-b and SI-2, the two values just selected, so both filters become
    // stale in the same load.
    snapshot.Accounts = {Account("acc-a")};
    snapshot.Strategies = {Strategy("SI-1", "kind_one")};
    Load(snapshot);
    EXPECT_EQ(model.StrategyFilter(), "all");
    EXPECT_EQ(model.AccountFilter(), "all") << "an account no longer listed is not kept (no option would show it)";
    EXPECT_EQ(recorder.Count("AccountFilter"), 1);
    EXPECT_EQ(recorder.Count("StrategyFilter"), 1);
    // S1 is still loaded and shown. Had the strategy filter stayed at SI-2, the set would be
    // hidden, which shows that the fallback happens before the rows are filtered.
    EXPECT_EQ(model.Sets()->Count(), 1);
}

// An account label joins server, login and platform, and skips a blank part together with its
// separator; the broker is not used. A part made of spaces or a tab counts as blank. With nothing
// left the id is shown, so an option does not end up without text.
TEST_F(ExecutionLogViewModelTest, AccountLabelsSkipBlankPartsAndFallBackToTheId) {
    EXPECT_EQ(ExecutionLogViewModel::FormatAccountLabel(Account("x", "B", "12", "Srv", "MT4")), "Srv · 12 · MT4");
    EXPECT_EQ(ExecutionLogViewModel::FormatAccountLabel(Account("x", "B", " ", "Srv", "")), "Srv");
    EXPECT_EQ(ExecutionLogViewModel::FormatAccountLabel(Account("x", "B", "", " ", "\t")), "x");
    // The kind is trimmed before it serves as the value, so the same kind with stray spaces does
    // not become a second option.
    EXPECT_EQ(ExecutionLogViewModel::StrategyFilterValue(Strategy("id", " kind ")), "kind");
    EXPECT_EQ(ExecutionLogViewModel::StrategyFilterValue(Strategy("id", " ")), "id");
    auto& model = Model();
    // The order of preference is kind, name, id. A kind without a translation is shown as it is,
    // even when a name is present.
    EXPECT_EQ(model.FormatStrategyLabel(Strategy("id", "", "Named")), "Named");
    EXPECT_EQ(model.FormatStrategyLabel(Strategy("id", "", " ")), "id");
    EXPECT_EQ(model.FormatStrategyLabel(Strategy("id", "unknown_kind", "Named")), "unknown_kind");
}

// The sort compares the basis first, then the time with the newest first, then the id. The
// direction applies to the basis alone: ties keep their order and sets without a basis stay last
// both ways, so ascending is not descending read backwards.
TEST_F(ExecutionLogViewModelTest, SortingKeepsSetsWithoutBasisLastAndBreaksTiesByTimeThenId) {
    auto& model = Model();
    auto a = Set("A", ExecSetStatus::Completed, "1", 5);
    a.CandidateBasisPoints = Dec("10");
    auto b = Set("B", ExecSetStatus::Completed, "1", 1);
    b.CandidateBasisPoints = Dec("10");  // same basis, newer
    auto c = Set("C", ExecSetStatus::Completed, "1", 3);
    c.CandidateBasisPoints = Dec("30");
    // Built without a candidate basis and with the newest time, so it stands first at the start
    // and has to move to the end once the basis decides.
    auto none = Set("N", ExecSetStatus::Running, "1", 0);
    auto d = Set("D", ExecSetStatus::Completed, "1", 5);  // same time as A
    d.CandidateBasisPoints = Dec("10");
    Svc::ExecutionLogSnapshot snapshot;
    snapshot.Sets = {a, b, c, none, d};
    Load(snapshot);
    EXPECT_EQ(IdsOf<Svc::ExecSetRow>(*model.Sets()), (std::vector<std::string>{"N", "B", "C", "A", "D"}))
        << "newest first at start";

    model.SortSetsCommand()->Execute(QStringLiteral("candidateBasis"));
    // C leads with 30. B, A and D share 10: B is newest at one minute, and A and D are both five
    // minutes old, so their ids decide.
    EXPECT_EQ(IdsOf<Svc::ExecSetRow>(*model.Sets()), (std::vector<std::string>{"C", "B", "A", "D", "N"}));
    EXPECT_EQ(model.CandidateBasisSortGlyph(), "↓");
    model.SortSetsCommand()->Execute(QStringLiteral("candidateBasis"));
    // The basis order is turned round, yet B, A, D keep their sequence and N remains last.
    EXPECT_EQ(IdsOf<Svc::ExecSetRow>(*model.Sets()), (std::vector<std::string>{"B", "A", "D", "C", "N"}));
    EXPECT_EQ(model.CandidateBasisSortGlyph(), "↑");

    NotifyRecorder recorder(&model);
    model.SortSetsCommand()->Execute(QStringLiteral("entryBasis"));
    EXPECT_EQ(model.EntryBasisSortGlyph(), "↓") << "another header starts descending";
    EXPECT_EQ(model.CandidateBasisSortGlyph(), "");
    // The three glyphs are announced together on a change of sorting, including the one for the
    // order count, whose text stays empty.
    EXPECT_EQ(recorder.Names(), (QStringList{"OrderCountSortGlyph", "CandidateBasisSortGlyph", "EntryBasisSortGlyph"}));

    recorder.Clear();
    // Column keys are matched exactly. A key in another case, an unknown one or an empty one
    // neither changes the sorting nor sends a signal.
    for (const char* ignored : {"Orders", "created", "", "entrybasis"}) {
        model.SortSetsCommand()->Execute(QString::fromLatin1(ignored));
    }
    EXPECT_TRUE(recorder.Names().isEmpty());
    EXPECT_EQ(model.EntryBasisSortGlyph(), "↓");
}

// The snapshot has no order records of its own, so the counts 2, 3 and 1 can come from the legs
// alone. The ages put the sets in the order one, two, three at the start, so the descending result
// shows a real sort.
TEST_F(ExecutionLogViewModelTest, SortingByOrderCountUsesTheLegs) {
    auto& model = Model();
    Svc::ExecutionLogSnapshot snapshot;
    auto two = Set("two", ExecSetStatus::Completed, "1", 2);
    two.Legs = {Order("two", "1", Account("a")), Order("two", "2", Account("a"))};
    auto three = Set("three", ExecSetStatus::Completed, "1", 3);
    three.Legs = {Order("three", "1", Account("a")), Order("three", "2", Account("a")), Order("three", "3", Account("a"))};
    auto one = Set("one", ExecSetStatus::Completed, "1", 1);
    one.Legs = {Order("one", "1", Account("a"))};
    snapshot.Sets = {two, three, one};
    Load(snapshot);
    model.SortSetsCommand()->Execute(QStringLiteral("orders"));
    EXPECT_EQ(IdsOf<Svc::ExecSetRow>(*model.Sets()), (std::vector<std::string>{"three", "two", "one"}));
    EXPECT_EQ(model.OrderCountSortGlyph(), "↓");
    model.SortSetsCommand()->Execute(QStringLiteral("orders"));
    EXPECT_EQ(IdsOf<Svc::ExecSetRow>(*model.Sets()), (std::vector<std::string>{"one", "two", "three"}));
}

// Order records are not merged when their keys are equal: each gets a row, and the key serves to
// join a set's leg to a record. The record met last wins, and a leg without a record gets a row of
// its own that stays out of the order list.
TEST_F(ExecutionLogViewModelTest, TwoOrderRecordsWithOneKeyGiveTwoRowsAndTheLegTakesTheLater) {
    auto& model = Model();
    Svc::ExecutionLogSnapshot snapshot;
    auto first = Order("S1", "77", Account("a"), 10);
    auto second = Order("S1", "77", Account("a"), 30);
    auto legOnly = Order("S1", "88", Account("a"), 50);  // no record of its own
    snapshot.Orders = {first, second};
    auto set = Set("S1", ExecSetStatus::Completed, "1", 1);
    // The leg is given as the first record with 10 ms, so reading 30 ms from it later proves that
    // it was replaced by the second record's row.
    set.Legs = {first, legOnly};
    snapshot.Sets = {set};
    Load(snapshot);
    EXPECT_EQ(model.Orders()->Count(), 2);
    EXPECT_EQ(model.TotalOrderCount(), 2);
    const auto& legs = model.LoadedSets()[0]->Legs();
    ASSERT_EQ(legs.size(), 2u);
    EXPECT_EQ(legs[0], model.LoadedOrders()[1]) << "the later record's row";
    EXPECT_EQ(legs[0]->FillMs(), 30);
    EXPECT_EQ(legs[1]->FillMs(), 50);
    // The row made for the leg with ticket 88 appears under the set but not among the loaded
    // orders, which is why the total above is 2 and not 3.
    EXPECT_EQ(std::count(model.LoadedOrders().begin(), model.LoadedOrders().end(), legs[1]), 0);
    EXPECT_EQ(ExecutionLogViewModel::OrderRowKey(first), "S1|a|77");
}

// Two brokers can hand out the same ticket: the legs of one set with equal tickets on different
// accounts are two rows, each set leg joined to its own account's record.
TEST_F(ExecutionLogViewModelTest, LegsWithOneTicketOnTwoAccountsJoinTheirOwnRecords) {
    // Order records and set legs are listed apart, so that a case can change their order or leave
    // a record out.
    struct Case {
        const char* Name;
        std::vector<std::pair<const char*, const char*>> Records;  // account, ticket of the order records
        std::vector<std::pair<const char*, const char*>> Legs;     // account, ticket of the set's legs
        std::vector<int> LegRows;                                  // the loaded order row of each leg, -1 for its own
    };
    // Joining by set and ticket alone would pass neither of the first two cases, since both legs
    // would land on the same row. In the second the legs are swapped, so joining by position fails
    // as well. In the third, acc-b has no record and must not borrow the one of acc-a.
    const std::vector<Case> cases{
        {"same ticket, two accounts", {{"acc-a", "100000"}, {"acc-b", "100000"}}, {{"acc-a", "100000"}, {"acc-b", "100000"}},
         {0, 1}},
        {"legs listed the other way round", {{"acc-a", "100000"}, {"acc-b", "100000"}},
         {{"acc-b", "100000"}, {"acc-a", "100000"}}, {1, 0}},
        {"a leg whose account has no record", {{"acc-a", "100000"}}, {{"acc-a", "100000"}, {"acc-b", "100000"}},
         {0, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto& model = Model();
        // Side and profit depend on the account, so a leg joined to the wrong record shows at once
        // in both values.
        const auto make = [&](const char* account, const char* ticket) {
            auto order = Order("S1", ticket, Account(account));
            const bool isA = std::string_view(account) == "acc-a";
            order.Side = isA ? Svc::ExecSide::Buy : Svc::ExecSide::Sell;
            order.Pnl = Norv::Vorerev::App::Figure::Known(Dec(isA ? "7.50" : "-13.50"));
            return order;
        };
        Svc::ExecutionLogSnapshot snapshot;
        for (const auto& [account, ticket] : c.Records) snapshot.Orders.push_back(make(account, ticket));
        auto set = Set("S1", ExecSetStatus::Completed, "-6.00", 1, {Account("acc-a"), Account("acc-b")});
        for (const auto& [account, ticket] : c.Legs) set.Legs.push_back(make(account, ticket));
        snapshot.Sets = {set};
        Load(snapshot);
        ASSERT_EQ(model.Orders()->Count(), static_cast<int>(c.Records.size()));
        const auto& legs = model.LoadedSets()[0]->Legs();
        ASSERT_EQ(legs.size(), c.Legs.size());
        Norv::Base::Decimal sum;
        for (std::size_t i = 0; i < legs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(legs[i]->AccountId().toStdString(), c.Legs[i].first);
            EXPECT_EQ(legs[i]->SideIsBuy(), std::string_view(c.Legs[i].first) == "acc-a");
            if (c.LegRows[i] >= 0) {
                EXPECT_EQ(legs[i], model.LoadedOrders()[static_cast<std::size_t>(c.LegRows[i])]);
            } else {
                EXPECT_EQ(std::count(model.LoadedOrders().begin(), model.LoadedOrders().end(), legs[i]), 0);
            }
            // 7.50 - 13.50 = -6.00 holds in each case, even where a leg has its own row. Two legs
            // joined to one record would add up to 15.00 or -27.00 instead.
            sum += legs[i]->Pnl();
        }
        EXPECT_EQ(sum, Dec("-6.00")) << "the legs add up to the set's realised figure";
        // The account is part of the key, so equal tickets in the same set give different keys.
        EXPECT_NE(ExecutionLogViewModel::OrderRowKey(make("acc-a", "100000")),
                  ExecutionLogViewModel::OrderRowKey(make("acc-b", "100000")));
    }
}

// A key must match exactly; one that is present but unknown, such as "1H", selects All, while an
// empty parameter is ignored. Each actual change of range starts one load, whose lower bound is
// now minus the length of the range, and All has no bound.
TEST_F(ExecutionLogViewModelTest, RangeKeysAreExactAndAChangeStartsALoadFromNowKeepingItsOffset) {
    auto& model = Model();
    struct Case {
        QVariant Key;
        ExecRange Expected;
    };
    // The second "1h" moves the range away from All, so the unknown key after it causes a visible
    // change. The last two keys find All already selected and start no load.
    const std::vector<Case> cases{{QStringLiteral("1h"), ExecRange::OneHour}, {QStringLiteral("24h"), ExecRange::Day},
                                  {QStringLiteral("7d"), ExecRange::Week},   {QStringLiteral("all"), ExecRange::All},
                                  {QStringLiteral("1h"), ExecRange::OneHour}, {QStringLiteral("1H"), ExecRange::All},
                                  {QStringLiteral("24H"), ExecRange::All},   {QStringLiteral("7D"), ExecRange::All}};
    for (const auto& c : cases) {
        model.SelectRangeCommand()->Execute(c.Key);
        EXPECT_EQ(model.Range(), c.Expected) << c.Key.toString().toStdString();
    }
    NotifyRecorder recorder(&model);
    model.SelectRangeCommand()->Execute(QVariant());
    EXPECT_EQ(model.Range(), ExecRange::All) << "a missing key does nothing";
    model.SelectRangeCommand()->Execute(QStringLiteral("24h"));
    // The flags of the four ranges are announced together, whether or not their own value changed.
    EXPECT_EQ(recorder.Names(), (QStringList{"Range", "IsRange1H", "IsRange24H", "IsRange7D", "IsRangeAll"}));
    PumpUntil([&] { return model.PendingLoadCount() == 0; });

    // The loads ran side by side, so their queries arrive in any order.
    const auto queries = Reader->Queries();
    // Five changes come from the first five keys, one from "1H" and one from the final "24h". The
    // keys "24H" and "7D" and the missing key add none.
    ASSERT_EQ(queries.size(), 7u) << "one load per change of range";
    std::map<std::string, int> bounds;
    for (const auto& query : queries) {
        EXPECT_EQ(query.MaxSets, 200);
        EXPECT_FALSE(query.AccountId);
        // Each bound is counted under its name, since the arrival order is open. The expected
        // counts 2, 2, 1 and 2 add up to the seven loads.
        if (!query.Since) {
            ++bounds["none"];
            continue;
        }
        EXPECT_EQ(query.Since->Offset(), TimeSpan::FromHours(8)) << "the local offset of now";
        if (*query.Since == Now() - TimeSpan::FromHours(1)) ++bounds["1h"];
        else if (*query.Since == Now() - TimeSpan::FromHours(24)) ++bounds["24h"];
        else if (*query.Since == Now() - TimeSpan::FromDays(7)) ++bounds["7d"];
        else ADD_FAILURE() << "unexpected bound " << *query.Since;
    }
    EXPECT_EQ(bounds, (std::map<std::string, int>{{"1h", 2}, {"24h", 2}, {"7d", 1}, {"none", 2}}));
}

// The captions name the range the figures were loaded for, in both languages, and the cap
// once the list holds as many sets as a load returns.
TEST_F(ExecutionLogViewModelTest, KpiCaptionsNameTheRangeShownAndTheCap) {
    // The failed caption is checked in Chinese and the other texts in English, so one case covers
    // the range name and the cap in both languages.
    struct Case {
        const char* Key;
        int Sets;
        const char* SetsEn;
        const char* PnlEn;
        const char* FailedZh;
    };
    // The cap is named at 200 sets, the number asked for in a query, because older sets may then
    // have been left out. The lists with one set are complete and carry no such note.
    const Case cases[] = {
        {"1h", 1, "SETS · 1H", "REALIZED P/L · 1H", "失败集合 · 1H"},
        {"24h", 1, "SETS · 24H", "REALIZED P/L · 24H", "失败集合 · 24H"},
        {"7d", 1, "SETS · 7D", "REALIZED P/L · 7D", "失败集合 · 7D"},
        {"all", 1, "SETS · ALL", "REALIZED P/L · ALL", "失败集合 · 全部"},
        {"7d", 200, "SETS · 7D · LATEST 200", "REALIZED P/L · 7D · LATEST 200", "失败集合 · 7D · 最近 200 组"},
        {"all", 200, "SETS · ALL · LATEST 200", "REALIZED P/L · ALL · LATEST 200", "失败集合 · 全部 · 最近 200 组"},
    };
    auto& model = Model();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + " " + std::to_string(c.Sets));
        // The round before ended in Chinese, so the language is set back before the English
        // captions are read.
        AppSettings->SetLanguage(Norv::Vorerev::App::AppLanguage::English);
        Svc::ExecutionLogSnapshot snapshot;
        for (int i = 0; i < c.Sets; ++i) {
            // Each set is one minute old, so it lies within even the shortest range.
            snapshot.Sets.push_back(Set(("S" + std::to_string(i)).c_str(), ExecSetStatus::Completed, "1", 1));
        }
        model.SelectRangeCommand()->Execute(QString::fromLatin1(c.Key));
        // The load started by the new range has to end before the prepared snapshot is loaded;
        // otherwise its result could still replace the figures under test.
        PumpUntil([&] { return model.PendingLoadCount() == 0; });
        Load(snapshot);
        EXPECT_EQ(model.KpiSetsLabel(), c.SetsEn);
        EXPECT_EQ(model.KpiPnlLabel(), c.PnlEn);
        EXPECT_TRUE(model.KpiWinRateLabel().startsWith("SET WIN RATE · "));
        EXPECT_TRUE(model.KpiLatencyLabel().startsWith("AVG FILL LATENCY · "));
        AppSettings->SetLanguage(Norv::Vorerev::App::AppLanguage::SimplifiedChinese);
        EXPECT_EQ(model.KpiFailedLabel(), c.FailedZh);
    }
    AppSettings->SetLanguage(Norv::Vorerev::App::AppLanguage::English);
    // Until the new range's load arrives, the captions keep the range of the figures shown.
    auto door = std::make_shared<Norv::Testing::OperationBlocker>();
    // Holds the answer to the next request, which opens a gap between choosing the range and
    // receiving its figures.
    Reader->Push(ScriptedReader::Answer{Svc::ExecutionLogSnapshot{}, {}, door});
    model.SelectRangeCommand()->Execute(QStringLiteral("1h"));
    // The selection changes at once, while the caption still belongs to the figures on screen.
    // After the release the empty snapshot is below the cap, so that note goes away too.
    EXPECT_TRUE(model.IsRange1H());
    EXPECT_EQ(model.KpiSetsLabel(), "SETS · ALL · LATEST 200");
    door->Release();
    PumpUntil([&] { return model.PendingLoadCount() == 0; });
    EXPECT_EQ(model.KpiSetsLabel(), "SETS · 1H");
}

// Selecting the tab that is already open is no change and sends no signal, while a real change
// announces the tab and both flags.
TEST_F(ExecutionLogViewModelTest, TabAndToggleCommandsChangeOnlyWhatTheyName) {
    auto& model = Model();
    Svc::ExecutionLogSnapshot snapshot;
    snapshot.Sets = {Set("S1", ExecSetStatus::Completed, "1", 1)};
    snapshot.Orders = {Order("S1", "1", Account("a"))};
    Load(snapshot);
    NotifyRecorder recorder(&model);
    model.SelectSetsTabCommand()->Execute();
    EXPECT_TRUE(recorder.Names().isEmpty());
    model.SelectOrdersTabCommand()->Execute();
    EXPECT_EQ(recorder.Names(), (QStringList{"SelectedTab", "IsSetsTab", "IsOrdersTab"}));
    EXPECT_TRUE(model.IsOrdersTab());
    EXPECT_FALSE(model.IsSetsTab());

    auto* set = model.LoadedSets()[0];
    auto* order = model.LoadedOrders()[0];
    // The first set is expanded by the load, so a toggle closes it. An order row starts closed, so
    // the same step opens it.
    model.ToggleSetCommand()->Execute(RowParameter(set));
    EXPECT_FALSE(set->IsExpanded());
    model.ToggleOrderCommand()->Execute(RowParameter(order));
    EXPECT_TRUE(order->IsExpanded());
    // An empty parameter and a row of the wrong kind are ignored; both rows keep their state, and
    // nothing is thrown.
    model.ToggleSetCommand()->Execute(QVariant());
    model.ToggleOrderCommand()->Execute(RowParameter(set));  // not an order row
    EXPECT_FALSE(set->IsExpanded());
    EXPECT_TRUE(order->IsExpanded());
}

// A good load comes first, so the test can show that a failure clears its rows and figures instead
// of leaving old data that looks current.
TEST_F(ExecutionLogViewModelTest, AFailedLoadIsShownAsFailedAndLogsTheError) {
    auto& model = Model();
    Svc::ExecutionLogSnapshot snapshot;
    snapshot.Sets = {Set("S1", ExecSetStatus::Completed, "1", 1)};
    Load(snapshot);
    // An answer without a snapshot but with a text makes the read fail with that text.
    Reader->Push(ScriptedReader::Answer{std::nullopt, "database is locked", nullptr});
    auto run = ViewModels::Start(model.RefreshAsync());
    PumpUntil([&] { return run.Result->Done; });
    EXPECT_FALSE(run.Result->Error) << "the failure is handled, not passed on";
    EXPECT_TRUE(model.LedgerReadFailed());
    EXPECT_EQ(model.Sets()->Count(), 0);
    // A failed read returns the figure to the dash; a 0 would claim that the ledger was read and
    // had no sets.
    EXPECT_EQ(model.KpiSetsValue(), QStringLiteral("\u2014"));
    const auto entries = Log->ByEventId(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].EventId.Name, "ExecutionLogLoadFailed");
    EXPECT_EQ(entries[0].Level, Norv::Base::LogLevel::Warning);
    EXPECT_EQ(entries[0].Message, "Execution Log load failed; the tab shows that the ledger could not be read.");
    ASSERT_TRUE(entries[0].Exception);
    // The log keeps the exception as a pointer, so it is thrown again to reach its type and text.
    // The message itself is fixed and does not contain the cause.
    try {
        std::rethrow_exception(entries[0].Exception);
    } catch (const Norv::Base::InvalidOperationException& error) {
        EXPECT_STREQ(error.what(), "database is locked");
    }
}

// Loads may overlap, and the order in which they were requested decides, not the order in which
// they end. The older request is held while the newer one completes, then released to arrive last.
TEST_F(ExecutionLogViewModelTest, OverlappingLoadsShowTheNewestRequestWhicheverEndsLast) {
    auto& model = Model();
    auto door = std::make_shared<OperationBlocker>();
    Svc::ExecutionLogSnapshot older;
    older.Sets = {Set("older", ExecSetStatus::Completed, "1", 1)};
    Svc::ExecutionLogSnapshot newer;
    newer.Sets = {Set("newer", ExecSetStatus::Completed, "1", 1)};
    Reader->Push(ScriptedReader::Answer{older, {}, door});
    Reader->Push(newer);

    model.SelectRangeCommand()->Execute(QStringLiteral("24h"));  // the older request, held
    // Waits until the first request holds its answer. Without this the refresh could take the held
    // answer, and the two would change roles.
    door->WaitUntilEntered(1);
    auto refresh = ViewModels::Start(model.RefreshAsync());  // the newer one, answered at once
    PumpUntil([&] { return refresh.Result->Done; });
    EXPECT_EQ(IdsOf<Svc::ExecSetRow>(*model.Sets()), (std::vector<std::string>{"newer"}));

    door->Release();
    PumpUntil([&] { return model.PendingLoadCount() == 0; });
    EXPECT_EQ(IdsOf<Svc::ExecSetRow>(*model.Sets()), (std::vector<std::string>{"newer"}))
        << "the older result arrived last and was dropped";
}

// The command is busy from the moment it is executed until its load ends, and executing it again
// in between does nothing. One query in total shows that the second call was neither run nor
// queued for later.
TEST_F(ExecutionLogViewModelTest, RefreshCommandRunsOneLoadAtATime) {
    auto& model = Model();
    auto door = std::make_shared<OperationBlocker>();
    Reader->Push(ScriptedReader::Answer{Svc::ExecutionLogSnapshot{}, {}, door});
    model.RefreshCommand()->Execute();
    EXPECT_TRUE(model.RefreshCommand()->IsRunning());
    model.RefreshCommand()->Execute();
    door->WaitUntilEntered(1);
    door->Release();
    PumpUntil([&] { return !model.RefreshCommand()->IsRunning(); });
    EXPECT_EQ(Reader->Queries().size(), 1u);
}

// The reader has to work off the UI thread. While it is held, a call posted to the application
// must still run promptly, which would not happen if the load blocked the event loop.
TEST_F(ExecutionLogViewModelTest, TheUiThreadStaysFreeWhileTheReaderIsBlocked) {
    auto& model = Model();
    auto door = std::make_shared<OperationBlocker>();
    Reader->Push(ScriptedReader::Answer{Svc::ExecutionLogSnapshot{}, {}, door});
    model.RefreshCommand()->Execute();
    door->WaitUntilEntered(1);

    QElapsedTimer elapsed;
    elapsed.start();
    bool ran = false;
    qint64 ranAfter = -1;
    // A queued call runs when the event loop gets to it and not inside this statement, so the time
    // it records is the real waiting time.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            ran = true;
            ranAfter = elapsed.elapsed();
        },
        Qt::QueuedConnection);
    PumpUntil([&] { return ran; });
    EXPECT_LT(ranAfter, 50);
    // Rules out that the posted call got its turn merely because the load had already ended.
    EXPECT_EQ(door->HeldCount(), 1u) << "the load is still held";
    door->Release();
    PumpUntil([&] { return !model.RefreshCommand()->IsRunning(); });
}

// Disposal waits for loads that are still running, but for no more than two seconds by the
// injected clock. The clock is moved by hand, so the limit is checked to the millisecond without
// real waiting.
TEST_F(ExecutionLogViewModelTest, DisposalWaitsForAHeldLoadAtMostTwoSecondsOnTheClock) {
    auto& model = Model();
    auto door = std::make_shared<OperationBlocker>();
    Svc::ExecutionLogSnapshot late;
    late.Sets = {Set("late", ExecSetStatus::Completed, "1", 1)};
    // The last argument makes the answer ignore the request to stop, so the load outlasts the
    // whole wait.
    Reader->Push(ScriptedReader::Answer{late, {}, door, true});
    model.SelectRangeCommand()->Execute(QStringLiteral("1h"));
    door->WaitUntilEntered(1);

    auto disposal = ViewModels::Start(model.DisposeAsync());
    QCoreApplication::processEvents();
    EXPECT_FALSE(disposal.Result->Done);
    // One millisecond before the limit disposal must still be waiting; the next one ends it
    // although the load is still held.
    Clock->Advance(TimeSpan::FromMilliseconds(1999));
    QCoreApplication::processEvents();
    EXPECT_FALSE(disposal.Result->Done);
    Clock->Advance(TimeSpan::FromMilliseconds(1));
    PumpUntil([&] { return disposal.Result->Done; });

    // The owner may now drop the model; the held load ends later and applies nothing.
    DropModel();
    door->Release();
    // Nothing signals that a dropped result was ignored, so events are processed for 100 ms of
    // real time, which gives the late load a chance to reach the model that is gone. It must not
    // be logged as a failed load either.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(Log->ByEventId(1).empty());
}

// The counterpart to the time limit: the clock is not moved here, so disposal can end through the
// end of the load alone.
TEST_F(ExecutionLogViewModelTest, DisposalEndsAsSoonAsTheLastLoadEnds) {
    auto& model = Model();
    auto door = std::make_shared<OperationBlocker>();
    // Deaf to its token, so the load ends when the door opens and not when disposal asks it
    // to stop (which could already have ended it within the first pump).
    Reader->Push(ScriptedReader::Answer{Svc::ExecutionLogSnapshot{}, {}, door, true});
    model.SelectRangeCommand()->Execute(QStringLiteral("1h"));
    door->WaitUntilEntered(1);
    auto disposal = ViewModels::Start(model.DisposeAsync());
    QCoreApplication::processEvents();
    EXPECT_FALSE(disposal.Result->Done);
    door->Release();
    PumpUntil([&] { return disposal.Result->Done; });
    EXPECT_EQ(model.Sets()->Count(), 0) << "a load ended by disposal applies nothing";
}

// A language switch announces each caption, each text with words in it and each list of options
// exactly once, and the rows renew their own texts. Plain values such as KpiSetsValue are not in
// the list, because their text does not depend on the language.
TEST_F(ExecutionLogViewModelTest, ALanguageSwitchIsOnePassOverFiguresOptionsAndRows) {
    auto& model = Model();
    Svc::ExecutionLogSnapshot snapshot;
    snapshot.Accounts = {Account("a")};
    snapshot.Sets = {Set("S1", ExecSetStatus::Completed, "1", 1)};
    snapshot.Orders = {Order("S1", "1", Account("a"))};
    Load(snapshot);
    model.SetSideFilter("Sell");
    // The recorders are attached after the load and the filter change, so they hold the signals of
    // the switch alone.
    NotifyRecorder recorder(&model);
    NotifyRecorder orderRecorder(model.LoadedOrders()[0]);
    NotifyRecorder setRecorder(model.LoadedSets()[0]);

    AppSettings->SetLanguage(Norv::Vorerev::App::AppLanguage::SimplifiedChinese);
    EXPECT_EQ(recorder.Names(),
              (QStringList{"KpiSetsLabel", "KpiPnlLabel", "KpiWinRateLabel", "KpiLatencyLabel", "KpiFailedLabel",
                           "KpiSetsDelta", "KpiPnlDelta", "KpiWinRateDelta", "KpiLatencyDelta", "AccountFilters",
                           "StrategyFilters", "SetStatusFilters", "OrderStatusFilters", "SideFilters"}));
    EXPECT_EQ(orderRecorder.Count("StatusText"), 1);
    EXPECT_EQ(setRecorder.Count("StatusText"), 1);
    EXPECT_EQ(model.SideFilters()[0].Label, "买卖双向");
    // The filter is stored as a value and not as its label, so a translated list of options
    // neither resets it nor announces it.
    EXPECT_EQ(model.SideFilter(), "Sell") << "filter values stay";
    EXPECT_EQ(model.KpiSetsDelta(), "已分发1个订单");
    EXPECT_EQ(model.LoadedOrders()[0]->StatusText(), AppSettings->Translate("LegStateClosed"));
}

// The settings object outlives the model's use, so a disposed model must no longer react to it.
// The model still exists here, and the silent recorder shows that the subscription itself has
// ended.
TEST_F(ExecutionLogViewModelTest, DisposalEndsTheLanguageSubscription) {
    auto& model = Model();
    auto disposal = ViewModels::Start(model.DisposeAsync());
    PumpUntil([&] { return disposal.Result->Done; });
    NotifyRecorder recorder(&model);
    AppSettings->SetLanguage(Norv::Vorerev::App::AppLanguage::SimplifiedChinese);
    EXPECT_TRUE(recorder.Names().isEmpty());
}

} // namespace
} // namespace Norv::Testing::History
