// The Home tab's sample content and the preview's view model built on it.

#include "HistoryTestSupport.h"

#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/ViewModels/Home/TerminalStubData.h"
#include "Norv/Vorerev/App/ViewModels/Home/VorerevTerminalViewModel.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::ConnState;
using Norv::Vorerev::App::LegRole;
using Norv::Vorerev::App::RowListModel;
using namespace Norv::Vorerev::App::ViewModels::Home;
using Norv::Vorerev::App::Services::ExecOrderRow;
using Norv::Vorerev::App::Services::ExecSetRow;
using Norv::Vorerev::App::Services::ExecSide;

// Every value a set and its legs carry, as text, for comparing two generations.
QStringList Describe(const QList<ExecSetRow*>& sets) {
    // The text keeps the order of the sets and, under each set, of its legs, so two generations
    // compare equal only when their order matches too.
    QStringList lines;
    for (const ExecSetRow* set : sets) {
        lines << set->Id() + "|" + set->CreatedText() + "|" + set->SymbolsText() + "|" + set->StatusText() + "|" +
                     QString::fromStdString(set->Volume().ToString()) +
                     "|" + QString::fromStdString(set->PnlFigure().ToString()) + "|" + set->LatencyText();
        for (const ExecOrderRow* leg : set->Legs()) {
            // The two leading spaces tell a leg's line from a set's. A leg without a fill time is
            // written as -1, so a missing time still differs from a time of 0.
            lines << "  " + leg->Ticket() + "|" + leg->Login() + "|" + leg->SideText() + "|" + leg->Symbol() + "|" +
                         QString::fromStdString(leg->Lot().ToString()) + "|" +
                         QString::fromStdString(leg->Px().ToString()) + "|" + QString::number(leg->FillMs().value_or(-1)) + "|" +
                         QString::fromStdString(leg->Slip().ToString()) + "|" +
                         QString::fromStdString(leg->ShownPnl().ToString()) + "|" + leg->Broker() + "|" + leg->ColorHex();
        }
    }
    return lines;
}

// Each test gets its own fixture and so its own freshly generated accounts. m_rows holds plain
// pointers and frees nothing itself; what is parented to m_owner goes when m_owner does. Members
// are destroyed in reverse order, so m_owner goes before the model m_accounts.
class TerminalStubDataTest : public ::testing::Test {
protected:
    TerminalStubDataTest() : m_accounts(TerminalAccountItem::staticMetaObject) {
        m_rows = TerminalStubData::PopulateAccounts(m_accounts, &m_owner);
    }
    RowListModel m_accounts;
    QObject m_owner;
    QList<TerminalAccountItem*> m_rows;
};

TEST_F(TerminalStubDataTest, SevenSampleAccountsWithTheirFiguresAndStates) {
    ASSERT_EQ(m_accounts.Count(), 7);
    const TerminalAccountItem& first = *m_rows[0];
    EXPECT_EQ(first.Id(), "82749301");
    EXPECT_EQ(first.Platform(), "MT5");
    EXPECT_EQ(first.AccountPrimaryDisplay(), "FXTM-Real07");
    EXPECT_EQ(first.EquityFull(), "$48,894.18");
    EXPECT_EQ(first.MarginLevelText(), "770.50%");
    EXPECT_EQ(first.FloatingPnlText(), "+$683.78");
    EXPECT_EQ(first.ConnectionStatText(), "18ms");
    EXPECT_EQ(first.LeverageDisplay(), "Leverage 1:500");
    EXPECT_EQ(first.ColorBrush(), QColor(0x1c, 0x4f, 0x9c));
    const TerminalAccountItem& exness = *m_rows[3];
    EXPECT_EQ(exness.MarginLevelText(), QStringLiteral("\u2014")) << "no margin level";
    EXPECT_EQ(m_rows[4]->Conn(), ConnState::Offline);
    EXPECT_EQ(m_rows[4]->EquityShort(), QStringLiteral("\u2014"));
    const TerminalAccountItem& fxcm = *m_rows[5];
    EXPECT_EQ(fxcm.Conn(), ConnState::AuthError);
    EXPECT_EQ(fxcm.ConnectionStatText(), "Error") << "no settings: the fixed fallback";
    EXPECT_FALSE(fxcm.FloatingIsUp());
    EXPECT_EQ(m_rows[6]->ConnectionStatText(), "22ms");
}

TEST_F(TerminalStubDataTest, TheGeneratorsCheckValues) {
    // 848 is 77 * 11 + 1, and 77 is the character code of 'M', the first letter of this row's
    // platform "MT5". That is the same form as the fallback below.
    EXPECT_EQ(TerminalStubData::SeedOf(*m_rows[0]), 848);
    TerminalAccountItem bare;
    bare.SetId("82749301");
    // The bare row has the first account's id but no platform, so 7 takes the place of the 77: 7 *
    // 11 + 1 = 78.
    EXPECT_EQ(TerminalStubData::SeedOf(bare), 7 * 11 + 1) << "an empty platform counts as 7";

    const auto table = TerminalStubData::BuildAllSets(m_rows, &m_owner);
    // The size matters for the loop below: value() also returns an empty list for a key that is
    // not there. Seven entries, of which four are shown to hold 14 sets, mean that three accounts
    // are present with an empty list.
    ASSERT_EQ(table.size(), 7);
    for (const char* none : {"30192847", "55821047", "92140381"}) {
        EXPECT_TRUE(table.value(none).isEmpty()) << none;
    }
    const QList<ExecSetRow*> sets = table.value("82749301");
    ASSERT_EQ(sets.size(), 14);
    for (const char* login : {"10288417", "70034182", "44073922"}) {
        EXPECT_EQ(table.value(login).size(), 14) << login;
    }

    const ExecSetRow& newest = *sets[0];
    EXPECT_EQ(newest.Id(), "SET-MT5-58291");
    EXPECT_EQ(newest.Symbols(), std::vector<std::string>{"EURUSD"});
    EXPECT_EQ(newest.Status(), Norv::Vorerev::App::Services::ExecSetStatus::Running);
    EXPECT_EQ(newest.LatencyMs(), 170);
    EXPECT_EQ(newest.CreatedText(), QStringLiteral("Today · 14:00:00"));
    EXPECT_EQ(QString::fromStdString(newest.Strategy().Id), TerminalStubData::SampleStrategy()->Id());
    EXPECT_EQ(newest.Strategy().Id, "STR-SH-0419");
    ASSERT_EQ(newest.Legs().size(), 3);
    // The account's own leg comes first and the legs on other accounts of the pool follow, in the
    // order their roles are listed below.
    const QStringList logins{"82749301", "10288417", "70034182"};
    const LegRole roles[] = {LegRole::LegA, LegRole::LegB, LegRole::LegC};
    // Starts at zero and adds up the legs as they are, without rounding in between.
    Norv::Base::Decimal pnl;
    for (int j = 0; j < 3; ++j) {
        const ExecOrderRow& leg = *newest.Legs()[j];
        EXPECT_EQ(leg.Login(), logins[j]);
        EXPECT_EQ(leg.AccountId(), logins[j]);
        EXPECT_EQ(leg.Role(), roles[j]);
        // Only the middle leg sells: Buy, Sell, Buy for j = 0, 1, 2.
        EXPECT_EQ(leg.Side(), j == 1 ? ExecSide::Sell : ExecSide::Buy);
        EXPECT_EQ(leg.Ticket(), QString::number(218430 + j));
        EXPECT_TRUE(leg.HasSlippage());
        // An upper bound, not an exact scale: a lot or a price may need fewer decimals than its
        // limit.
        EXPECT_LE(leg.Lot().Scale(), 2);
        EXPECT_LE(leg.Px().Scale(), 5) << "EURUSD prices have five decimals";
        // Stops the test before the two lines below read an optional that holds nothing. They keep
        // the time within 30 to 249 ms.
        ASSERT_TRUE(leg.FillMs());
        EXPECT_GE(*leg.FillMs(), 30);
        EXPECT_LT(*leg.FillMs(), 250);
        ASSERT_TRUE(leg.ShownPnl().IsKnown()) << "a sample is a reading";
        pnl = pnl + *leg.ShownPnl().Value();
    }
    // The set's figure is the sum rounded once to two decimals. Rounding each leg first could give
    // another total: three legs of 0.004 add up to 0.012 and round to 0.01, while three rounded
    // legs add up to 0.00.
    EXPECT_EQ(newest.PnlFigure(), Norv::Vorerev::App::Figure::Known(Norv::Base::Decimal::Round(pnl, 2)));
    EXPECT_EQ(newest.Legs()[1]->Broker(), "IC Markets");

    // Sets run from newest to oldest, with ids counting down from 58291 to 58291 - 13 = 58278. By
    // day, 0 to 5 are today's, 6 to 11 yesterday's, and 12 and 13 fall on May 6.
    for (int i = 0; i < 14; ++i) {
        const ExecSetRow& set = *sets[i];
        EXPECT_EQ(set.Id(), QStringLiteral("SET-MT5-") + QString::number(58291 - i));
        // First tickets lie four apart while a set has at most three legs, so consecutive tickets
        // within a set do not run into the next one: set 0 uses 218430 to 218432 and set 1 starts
        // at 218434.
        EXPECT_EQ(set.Legs()[0]->Ticket(), QString::number(218430 + 4 * i));
        EXPECT_TRUE(set.CreatedText().startsWith(i <= 5 ? "Today · " : i <= 11 ? "Yesterday · " : "May 6 · ")) << i;
        // Only the newest set may still be running.
        if (i > 0) {
            EXPECT_NE(set.Status(), Norv::Vorerev::App::Services::ExecSetStatus::Running) << i;
        }
        EXPECT_GE(set.Legs().size(), 2);
        EXPECT_LE(set.Legs().size(), 3);
    }
    EXPECT_EQ(sets[13]->Id(), "SET-MT5-58278");

    // Deterministic: a second generation over equal rows is the same, value for value.
    QObject other;
    // The second generation has its own model, owner and rows, so nothing is shared with the
    // first. That is why the comparison goes by text: the pointers differ even when the values are
    // equal.
    RowListModel again(TerminalAccountItem::staticMetaObject);
    const auto rows = TerminalStubData::PopulateAccounts(again, &other);
    const auto second = TerminalStubData::BuildAllSets(rows, &other);
    for (const TerminalAccountItem* row : m_rows) {
        EXPECT_EQ(Describe(second.value(row->Id())), Describe(table.value(row->Id()))) << row->Id().toStdString();
    }
}

TEST_F(TerminalStubDataTest, PoolsAndRepeatedLoginsBoundTheLegs) {
    // An empty pool is valid input and gives a table without entries.
    EXPECT_TRUE(TerminalStubData::BuildAllSets({}, &m_owner).isEmpty());
    // A pool of one account: every set has the account's own leg only.
    const auto alone = TerminalStubData::BuildAllSets({m_rows[0]}, &m_owner);
    // Asserted first, because the loop below would pass without checking anything on an empty
    // list.
    ASSERT_EQ(alone.value("82749301").size(), 14);
    for (const ExecSetRow* set : alone.value("82749301")) {
        EXPECT_EQ(set->Legs().size(), 1);
    }
    // A repeated login keeps the list of its last occurrence; the other's rows are released.
    const auto twice = TerminalStubData::BuildAllSets({m_rows[1], m_rows[1]}, &m_owner);
    // One key remains, with 14 sets and not 28: the later list replaces the earlier one and is not
    // appended to it.
    EXPECT_EQ(twice.size(), 1);
    EXPECT_EQ(twice.value("10288417").size(), 14);
    // The prefix follows the account's platform, and the number starts again at 58291 for the
    // second list. If the count ran on across both, this id would end in 58277.
    EXPECT_EQ(twice.value("10288417")[0]->Id(), "SET-MT4-58291");
}

TEST(TerminalDesignTime, ThePreviewShowsTheSampleAccountsAndTheFirstAccountsSets) {
    // CreateDesignTime returns a plain pointer that the test takes over. Each preview test waits
    // for DisposeAsync at its end, before the pointer deletes the view model.
    std::unique_ptr<VorerevTerminalViewModel> vm(VorerevTerminalViewModel::CreateDesignTime());
    ASSERT_NE(vm->Settings(), nullptr);
    EXPECT_EQ(vm->Accounts()->Count(), 7);
    EXPECT_EQ(vm->FilteredAccounts()->Count(), 7) << "the preview filters its rows at once";
    ASSERT_TRUE(vm->HasSelectedAccount());
    EXPECT_EQ(vm->SelectedAccount()->Id(), "82749301");
    EXPECT_EQ(vm->Sets()->Count(), 14);
    ASSERT_TRUE(vm->HasSelectedSet());
    EXPECT_EQ(vm->SelectedSet()->Id(), "SET-MT5-58291");
    EXPECT_TRUE(vm->SelectedSet()->IsExpanded());
    EXPECT_TRUE(vm->SelectedSet()->IsSelected());
    // The set carries the preview's own settings object, which is how a language switch reaches
    // its texts.
    EXPECT_EQ(vm->SelectedSet()->Settings(), vm->Settings());
    // These commands are null in the preview, so a view shown with it has to cope with that.
    EXPECT_EQ(vm->PauseStrategyCommand(), nullptr);
    EXPECT_EQ(vm->OpenInstanceDetailCommand(), nullptr);
    EXPECT_TRUE(vm->HasNoActiveStrategies());

    // Set explicitly, so the English count texts below do not depend on the language the preview
    // starts in.
    vm->Settings()->SetLanguage(AppLanguage::English);
    EXPECT_EQ(vm->SetsCountText(), "14 sets");
    vm->SetPlatformFilter("MT4");
    EXPECT_EQ(vm->FilteredAccounts()->Count(), 3);
    // An account without sample sets shows none, and keeps none of the one before.
    vm->SelectAccountCommand()->Execute(QVariant::fromValue<QObject*>(vm->FilteredAccounts()->At(1)));
    // Index 1 counts within the three MT4 rows left by the filter, not within all seven. This
    // login is one of those that BuildAllSets gives an empty list.
    EXPECT_EQ(vm->SelectedAccount()->Id(), "30192847");
    EXPECT_EQ(vm->Sets()->Count(), 0);
    EXPECT_FALSE(vm->HasSelectedSet());
    // Changing the filter builds the list again. Had the previous account's 14 sets been kept as
    // the source, they could come back here.
    vm->SetSetStatusFilter("failed");
    EXPECT_EQ(vm->Sets()->Count(), 0);
    EXPECT_EQ(vm->OrdersCountText(), "0 orders");

    // No dialog factory: the modal opens without a form.
    vm->OpenBindModalCommand()->Execute();
    EXPECT_TRUE(vm->IsBindModalOpen());
    EXPECT_EQ(vm->BindForm(), nullptr);
    QCoro::waitFor(vm->DisposeAsync());
}

// The sample accounts say their state and leverage in the preview's language, as live rows do,
// and follow a switch.
TEST(TerminalDesignTime, TheSampleAccountsTextsComeFromTheLanguageTable) {
    std::unique_ptr<VorerevTerminalViewModel> vm(VorerevTerminalViewModel::CreateDesignTime());
    ASSERT_TRUE(vm->HasSelectedAccount());
    // Taken once, before any switch: the same row object has to change its texts, without being
    // fetched again.
    const TerminalAccountItem& online = *vm->SelectedAccount();
    ASSERT_EQ(online.Settings(), vm->Settings());
    const auto* offline = static_cast<const TerminalAccountItem*>(vm->Accounts()->At(4));
    // Guards the unchecked cast and the index: row 4 is the sample account that is offline.
    ASSERT_EQ(offline->Conn(), ConnState::Offline);

    // Both languages are set in turn, so whichever one the preview starts in, at least one of the
    // two calls is a real change.
    vm->Settings()->SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(online.ConnText(), QStringLiteral("已连接"));
    EXPECT_EQ(online.LeverageDisplay(), QStringLiteral("杠杆 1:500"));
    EXPECT_EQ(offline->ConnText(), QStringLiteral("离线"));

    vm->Settings()->SetLanguage(AppLanguage::English);
    EXPECT_EQ(online.ConnText(), "Connected");
    EXPECT_EQ(online.LeverageDisplay(), "Leverage 1:500");
    QCoro::waitFor(vm->DisposeAsync());
}

// The sample sets name the strategy and the day in the preview's language, and follow a switch.
TEST(TerminalDesignTime, TheSampleSetsTextsComeFromTheLanguageTable) {
    std::unique_ptr<VorerevTerminalViewModel> vm(VorerevTerminalViewModel::CreateDesignTime());
    ASSERT_EQ(vm->Sets()->Count(), 14);
    // Reads the row from the model on each call. The cast is unchecked and relies on Sets holding
    // ExecSetRow objects.
    const auto set = [&vm](int i) { return static_cast<const ExecSetRow*>(vm->Sets()->At(i)); };
    // English is set before the spy exists, so the next call is a real change and the spy counts
    // nothing from this one.
    vm->Settings()->SetLanguage(AppLanguage::English);
    // The signal is named by text and resolved at run time; a name that does not match would leave
    // the count at 0 and fail the check below.
    QSignalSpy created(set(0), SIGNAL(DateTextChanged()));

    vm->Settings()->SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(set(0)->CreatedText(), QStringLiteral("今天 · 14:00:00"));
    // Rows 6 and 12 are the first of yesterday's and of May 6's sets. Only the day is compared,
    // since their times are not fixed by this test.
    EXPECT_TRUE(set(6)->CreatedText().startsWith(QStringLiteral("昨天 · "))) << set(6)->CreatedText().toStdString();
    EXPECT_TRUE(set(12)->CreatedText().startsWith(QStringLiteral("5月 6 · "))) << set(12)->CreatedText().toStdString();
    EXPECT_EQ(set(0)->StrategyKindDisplay(), QStringLiteral("对冲策略"));
    EXPECT_GE(created.count(), 1) << "a switch re-reads the day";

    vm->Settings()->SetLanguage(AppLanguage::English);
    EXPECT_EQ(set(0)->CreatedText(), QStringLiteral("Today · 14:00:00"));
    EXPECT_TRUE(set(12)->CreatedText().startsWith(QStringLiteral("May 6 · ")));
    EXPECT_EQ(set(0)->StrategyKindDisplay(), "Hedging strategy");
    QCoro::waitFor(vm->DisposeAsync());
}

// A fill slips by a few points, as brokers' fills do, on every symbol of the samples.
TEST_F(TerminalStubDataTest, TheSampleSlippageIsAFewPoints) {
    const auto table = TerminalStubData::BuildAllSets(m_rows, &m_owner);
    int legs = 0;
    bool anyNonZero = false;
    // Iterating a Qt associative container yields its values, so this walks each account's list of
    // sets without the logins.
    for (const auto& sets : table) {
        for (const ExecSetRow* set : sets) {
            for (const ExecOrderRow* leg : set->Legs()) {
                ++legs;
                // Measured in points, not in price, so one limit fits symbols with different
                // numbers of decimals.
                const Norv::Base::Decimal points = leg->SlipPoints();
                EXPECT_LE(Norv::Base::Decimal::Abs(points), Norv::Base::Decimal(3))
                    << leg->Symbol().toStdString() << " " << points.ToString();
                // Together with the limit above this leaves the whole numbers from -3 to 3. A slip
                // of 2.5 would truncate to 2 and fail.
                EXPECT_EQ(Norv::Base::Decimal::Truncate(points), points) << "whole points";
                anyNonZero = anyNonZero || points != Norv::Base::Decimal();
            }
        }
    }
    // These two checks keep the loop honest: without them an empty table, or samples that all slip
    // by zero, would pass.
    EXPECT_GT(legs, 0);
    EXPECT_TRUE(anyNonZero);
}

} // namespace
