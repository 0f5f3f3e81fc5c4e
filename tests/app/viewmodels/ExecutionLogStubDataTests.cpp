/*
 * Checks the generated sample ledger that stands in for real history, from its raw records up to
 * the page that shows it. Each test starts from a snapshot built on the fixture's clock, and the
 * clock moves only the times: the drawn content is the same on each build, which is why exact ids,
 * counts and prices can be expected. The tests go from fixed values of the first sets to rules
 * that hold for every set and leg, and then to the stub reader and the design-time model, which
 * must deliver the same 38 sets.
 */
#include "HistoryTestSupport.h"

#include "Norv/Vorerev/App/ViewModels/History/ExecutionLogStubData.h"
#include "Norv/Vorerev/App/ViewModels/History/StubExecutionLogReader.h"

#include <algorithm>
#include <set>

namespace Norv::Testing::History {
namespace {

using Norv::Base::Decimal;
using Norv::Base::TimeSpan;
using Norv::Vorerev::Engine::OrderStatus;
using Svc::ExecSetStatus;
using Vm::ExecutionLogStubData;

class ExecutionLogStubDataTest : public HistoryFixture {
protected:
    // Built while the fixture is constructed, after the base class has set up its clock and before
    // the test body runs. A test that advances the clock therefore still holds the earlier
    // snapshot.
    Svc::ExecutionLogSnapshot Snapshot = ExecutionLogStubData::Build(*Clock);
};

// Keeps order and repeats, so one caller can compare the exact order of accounts and another can
// detect an account drawn twice.
std::vector<std::string> AccountIds(const Svc::ExecSetDto& set) {
    std::vector<std::string> ids;
    for (const auto& account : set.Accounts) ids.push_back(account.Id);
    return ids;
}

TEST_F(ExecutionLogStubDataTest, TheFirstTwoSetsMatchTheGeneratorsCheckValues) {
    // Stops the test here if the size is wrong, since the lines below index into the list.
    ASSERT_EQ(Snapshot.Sets.size(), 38u);
    const auto& first = Snapshot.Sets[0];
    EXPECT_EQ(first.Strategy.Id, "STR-MR-0288");
    EXPECT_EQ(first.Symbols, (std::vector<std::string>{"XAUUSD"}));
    EXPECT_EQ(AccountIds(first), (std::vector<std::string>{"10288417", "70034182"}));
    EXPECT_EQ(first.Status, ExecSetStatus::Running);
    EXPECT_EQ(first.Id, "SET-ME-58291");
    EXPECT_EQ(first.CandidateBasisPoints, Decimal(103));
    for (const auto& leg : first.Legs) EXPECT_EQ(leg.Status, OrderStatus::Submitted);

    const auto& second = Snapshot.Sets[1];
    EXPECT_EQ(second.Strategy.Id, "STR-NR-0117");
    EXPECT_EQ(second.Symbols, (std::vector<std::string>{"GBPJPY"}));
    EXPECT_EQ(second.Legs.size(), 3u);
    // 21 minutes is the largest gap allowed for the second set: 14 x 1 + 7.
    EXPECT_EQ(second.Created, Snapshot.Sets[0].Created - TimeSpan::FromMinutes(21));
    EXPECT_EQ(second.Id, "SET-NE-58290");
}

TEST_F(ExecutionLogStubDataTest, TheTablesTicketsAndIdsRunAsSpecified) {
    EXPECT_EQ(Snapshot.Accounts, ExecutionLogStubData::SampleAccounts());
    EXPECT_EQ(Snapshot.Accounts.size(), 7u);
    EXPECT_EQ(Snapshot.Strategies.size(), 3u);
    // Set numbers count down by one from 58291, so the last of 38 sets ends in 58291 - 37 = 58254.
    EXPECT_EQ(Snapshot.Sets.back().Id.substr(Snapshot.Sets.back().Id.size() - 5), "58254");
    std::size_t legs = 0;
    for (std::size_t i = 0; i < Snapshot.Sets.size(); ++i) {
        const auto& set = Snapshot.Sets[i];
        legs += set.Legs.size();
        for (std::size_t j = 0; j < set.Legs.size(); ++j) {
            // Each set reserves four ticket numbers, so sets of two or three legs never share one.
            // The third leg of the second set (i = 1, j = 2) has 218430 + 4 + 2 = 218436.
            EXPECT_EQ(set.Legs[j].Ticket, std::to_string(218430 + 4 * i + j));
            EXPECT_EQ(set.Legs[j].SetId, set.Id);
            EXPECT_EQ(set.Legs[j].Role, j == 0 ? Norv::Vorerev::App::LegRole::LegA
                                               : (j == 1 ? Norv::Vorerev::App::LegRole::LegB
                                                         : Norv::Vorerev::App::LegRole::LegC));
            // Sides alternate by position: Buy, Sell, and Buy again for a third leg.
            EXPECT_EQ(set.Legs[j].Side, j % 2 == 1 ? Svc::ExecSide::Sell : Svc::ExecSide::Buy);
        }
        const auto ids = AccountIds(set);
        const std::set<std::string> distinct(ids.begin(), ids.end());
        EXPECT_EQ(distinct.size(), set.Accounts.size()) << "an account is drawn once per set";
        if (i > 0) {
            // Age is counted in whole minutes back from the newest set. For i = 2 it must lie
            // between 28 and 35, and the next set starts at 42, so the ranges never overlap and
            // the sets are strictly newest first.
            const auto age = (Snapshot.Sets[0].Created.UtcTicks() - set.Created.UtcTicks()) / TimeSpan::TicksPerMinute;
            EXPECT_GE(age, 14 * static_cast<long long>(i));
            EXPECT_LE(age, 14 * static_cast<long long>(i) + 7);
        }
    }
    EXPECT_EQ(Snapshot.Orders.size(), legs);
}

// Flattens the legs set by set and compares the whole ticket sequence, so a missing, repeated or
// swapped order fails. Newest first follows from the order of the sets.
TEST_F(ExecutionLogStubDataTest, OrdersComeNewestFirstSetBySetInGenerationOrder) {
    std::vector<std::string> expected;
    for (const auto& set : Snapshot.Sets) {
        for (const auto& leg : set.Legs) expected.push_back(leg.Ticket);
    }
    std::vector<std::string> tickets;
    for (const auto& order : Snapshot.Orders) tickets.push_back(order.Ticket);
    EXPECT_EQ(tickets, expected);
}

TEST_F(ExecutionLogStubDataTest, StatusesDecideWhichTimesAndPricesExist) {
    std::set<ExecSetStatus> seen;
    for (const auto& set : Snapshot.Sets) {
        seen.insert(set.Status);
        if (set.Status == ExecSetStatus::Running) {
            EXPECT_FALSE(set.EntryBasisPoints);
            EXPECT_FALSE(set.ExitBasisPoints);
            EXPECT_FALSE(set.OpenConfirmedAt);
            EXPECT_FALSE(set.CloseSubmittedAt);
            EXPECT_FALSE(set.LatencyMs) << "no open confirmed: no latency";
        } else {
            EXPECT_TRUE(set.EntryBasisPoints);
            // If the latency were missing, -1 would give a time before the set was created, so the
            // comparison fails cleanly and no empty optional is read.
            EXPECT_EQ(set.OpenConfirmedAt, set.Created + TimeSpan::FromMilliseconds(set.LatencyMs.value_or(-1)));
        }
        // Sets that ended without completing have an entry but no exit.
        EXPECT_EQ(set.ExitBasisPoints.has_value(), set.Status == ExecSetStatus::Completed);
        if (set.Status == ExecSetStatus::Completed) {
            // A loss widens the exit and anything else narrows it: from an entry of 100, a losing
            // set exits at 118 and a winning one at 72. A zero or unknown result counts as not
            // losing.
            const Decimal shift = set.Pnl.ValueOr(Decimal()) < Decimal() ? Decimal(18) : Decimal(-28);
            EXPECT_EQ(*set.ExitBasisPoints, *set.EntryBasisPoints + shift);
        }
        for (const auto& leg : set.Legs) {
            const bool filled = leg.Status == OrderStatus::Closed;
            EXPECT_EQ(leg.ClosePrice.has_value(), filled);
            EXPECT_EQ(leg.CloseSubmittedAt.has_value(), filled);
            EXPECT_EQ(leg.CloseConfirmedAt.has_value(), filled);
            // Only a failed open lacks this time. A submitted leg of a running set has its own
            // confirmation even though the set as a whole has none yet.
            EXPECT_EQ(leg.OpenConfirmedAt.has_value(), leg.Status != OrderStatus::OpenFailed);
            // A fill time is read exactly when the open is confirmed.
            EXPECT_EQ(leg.FillMs.has_value(), leg.OpenConfirmedAt.has_value());
            if (leg.OpenConfirmedAt && leg.FillMs) {
                EXPECT_EQ(*leg.OpenConfirmedAt, set.Created + TimeSpan::FromMilliseconds(*leg.FillMs));
                // The fill comes at least 20 ms after the request time: with ReqMs at 30, FillMs
                // is 50 or more.
                EXPECT_GE(*leg.FillMs, leg.ReqMs + 20);
            }
            // Two decimals and 0.01 points for metal and yen symbols, else five and 0.00001;
            // slippage is a whole number of points from -9 to 9.
            const bool twoDecimals = leg.Symbol.rfind("XA", 0) == 0 || leg.Symbol.ends_with("JPY");
            const Decimal point = twoDecimals ? Dec("0.01") : Dec("0.00001");
            // Rounding must change nothing, which proves that the price has no further decimals.
            EXPECT_EQ(leg.Px, Decimal::Round(leg.Px, twoDecimals ? 2 : 5));
            // With a point of 0.01, a slippage of 0.05 is 5 points and passes; 0.055 would be 5.5
            // and fail the whole-number check.
            const Decimal points = leg.Slip / point;
            EXPECT_EQ(points, Decimal::Round(points, 0));
            EXPECT_LE(Decimal::Abs(points), Decimal(9));
            // Positive slippage is a worse fill on either side. At a fill of 2000.00 with 0.05
            // slippage, a buy had asked for 1999.95 and a sell for 2000.05.
            EXPECT_EQ(*leg.RequestedPrice, leg.Side == Svc::ExecSide::Buy ? leg.Px - leg.Slip : leg.Px + leg.Slip);
        }
    }
    EXPECT_EQ(seen.size(), 4u) << "the sample shows every set status";
}

TEST_F(ExecutionLogStubDataTest, TwoBuildsDifferOnlyByTheTimeBetweenThem) {
    // The fixture's snapshot already exists, so only the second build sees the advanced clock.
    Clock->Advance(TimeSpan::FromMinutes(5));
    auto later = ExecutionLogStubData::Build(*Clock);
    ASSERT_EQ(later.Sets.size(), Snapshot.Sets.size());
    for (std::size_t i = 0; i < later.Sets.size(); ++i) {
        EXPECT_EQ(later.Sets[i].Created, Snapshot.Sets[i].Created + TimeSpan::FromMinutes(5));
        later.Sets[i].Created = Snapshot.Sets[i].Created;
        EXPECT_EQ(later.Sets[i].Pnl, Snapshot.Sets[i].Pnl);
        EXPECT_EQ(later.Sets[i].Volume, Snapshot.Sets[i].Volume);
        EXPECT_EQ(later.Sets[i].Legs.size(), Snapshot.Sets[i].Legs.size());
    }
    // The reader ignores its query.
    Vm::StubExecutionLogReader reader(Clock);
    // Both limits would cut the result if they were applied, to one set or to none, so getting all
    // 38 back shows that the query has no effect.
    Svc::ExecutionLogQuery narrow;
    narrow.MaxSets = 1;
    narrow.AccountId = "nobody";
    EXPECT_EQ(reader.Load(narrow).Sets.size(), 38u);
    EXPECT_THROW(Vm::StubExecutionLogReader(nullptr), Norv::Base::ArgumentNullException);
}

TEST_F(ExecutionLogStubDataTest, TheDesignTimeModelShowsTheSampleAtOnce) {
    std::unique_ptr<Vm::ExecutionLogViewModel> model(Vm::ExecutionLogViewModel::CreateDesignTime(Settings));
    // Nothing is pumped or awaited first, so the model has to be filled by the time it is
    // returned.
    EXPECT_EQ(model->TotalSetCount(), 38);
    // This model does not get the fixture's clock, yet the counts agree, because the number of
    // legs does not depend on the time.
    EXPECT_EQ(model->TotalOrderCount(), static_cast<int>(Snapshot.Orders.size()));
    // The oldest set is at most 14 x 37 + 7 = 525 minutes old, which is 8 hours 45 minutes.
    EXPECT_EQ(model->Sets()->Count(), 38) << "the oldest sample set is under nine hours old";
    EXPECT_TRUE(model->LoadedSets()[0]->IsExpanded());
    // One entry more than the seven sample accounts.
    EXPECT_EQ(model->AccountFilters().size(), 8);
    EXPECT_EQ(model->KpiPnlDelta(), "across 7 bound accounts");
}

// The hedging sample goes by its type code, so its sets name it in the user's language; its
// set ids keep the name's letters.
TEST_F(ExecutionLogStubDataTest, TheHedgingSampleIsNamedInTheUsersLanguage) {
    const auto hedging = std::find_if(Snapshot.Sets.begin(), Snapshot.Sets.end(),
                                      [](const Svc::ExecSetDto& set) { return set.Strategy.Id == "STR-SH-0419"; });
    // Has to stop the test on a miss, because the iterator is dereferenced right after.
    ASSERT_NE(hedging, Snapshot.Sets.end());
    EXPECT_EQ(hedging->Id.substr(0, 7), "SET-HE-");
    EXPECT_EQ(AppSettings->TranslateStrategyTypeName(QString::fromStdString(hedging->Strategy.Kind)),
              "Hedging strategy");
    // The same record is translated again without a new build: the name follows the current
    // language, while the stored kind stays as it is.
    AppSettings->SetLanguage(Norv::Vorerev::App::AppLanguage::SimplifiedChinese);
    EXPECT_EQ(AppSettings->TranslateStrategyTypeName(QString::fromStdString(hedging->Strategy.Kind)),
              QStringLiteral("对冲策略"));
}

} // namespace
} // namespace Norv::Testing::History
