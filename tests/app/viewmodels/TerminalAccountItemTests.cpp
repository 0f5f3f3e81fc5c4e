// The Home tab's account row over the real local trading session (in-memory state database, vault,
// strategy host) with FakePlatforms, the real account snapshot service, a manual clock and a UI
// queue run by hand.

#include "../services/SessionTestSupport.h"
#include "HistoryTestSupport.h"
#include "HomeTestSupport.h"

#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/Accounts/AccountAggregateService.h"
#include "Norv/Vorerev/App/Services/Accounts/ColorHash.h"
#include "Norv/Vorerev/App/ViewModels/Home/TerminalAccountItem.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using namespace Norv::SessionTesting;
using Norv::Testing::ManualUiQueue;
using Norv::Testing::NotifyRecorder;
using Norv::Testing::OperationBlocker;
using Norv::Testing::Home::Dec;
using Norv::Testing::Home::Figures;
using Norv::Testing::Home::FinishOffThreadWork;
using Norv::Testing::Home::PumpUntil;
using Norv::Testing::Home::Record;
using Norv::Testing::Home::ScriptedEquityHistory;
using Norv::Testing::Home::Settle;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::ConnState;
using Norv::Vorerev::App::FigureTone;
using Norv::Vorerev::App::Controls::EquityCurveRange;
using Norv::Vorerev::App::ViewModels::Home::TerminalAccountItem;
using PlatformState = Abs::PlatformConnectionState;

// The text expected wherever a figure has no reading to show. It is kept apart from the empty
// string, which the percentage uses in that state.
const QString Dash = QStringLiteral("\u2014");

// Shared setup for the row tests. The session runs on the rig's clock while a row's poll runs on
// `m_rowClock`, so a test can step the poll without moving the session. Work handed to the UI
// waits in `m_ui` until a test drains or pumps it, which makes the state before and after delivery
// observable.
class TerminalAccountItemTest : public ::testing::Test {
protected:
    // The language is fixed before any row exists because the expected texts are English. The
    // session is initialized here so that each test can add accounts at once.
    TerminalAccountItemTest() {
        m_settings.SetLanguage(AppLanguage::English);
        m_rig.Session->Initialize();
    }
    // The rows go first, while the session, settings and queue they were given are still alive.
    // Only then is work that is still off the thread finished against the UI queue, and the
    // snapshot service, if a test made one, is disposed last.
    ~TerminalAccountItemTest() override {
        m_rows.clear();
        FinishOffThreadWork(m_ui.get());
        if (m_snapshots) m_snapshots->Dispose();
    }

    // A row of a record that is not bound, without platform or services.
    TerminalAccountItem& Offline(const Repos::BrokerAccountRecord& record, AppSettingsViewModel* settings) {
        // The null arguments are, in order, the platform, the poll clock, the equity history and
        // the snapshot service. Rows are held by `unique_ptr`, so a reference returned earlier
        // stays valid when the vector grows.
        m_rows.push_back(std::make_unique<TerminalAccountItem>(&record, nullptr, m_rig.Session, settings, nullptr,
                                                               nullptr, nullptr, m_ui));
        return *m_rows.back();
    }
    // The row of a bound account, following its platform (and polled with the row's clock).
    TerminalAccountItem& Bound(const std::shared_ptr<FakePlatform>& platform, bool withClock = true,
                               std::shared_ptr<Repos::IEquityHistoryRepository> history = nullptr) {
        // A local copy, so the pointer handed to the row is good only during the constructor call.
        // A row that read the record later through that pointer would read a dead object.
        const auto record = RecordOf(platform);
        // No snapshot service is passed, so the row has to observe the platform itself. With
        // `withClock` false it gets no clock either, and the test sees only states and updates it
        // causes.
        m_rows.push_back(std::make_unique<TerminalAccountItem>(&record, platform, m_rig.Session, &m_settings,
                                                               withClock ? m_rowClock : nullptr, std::move(history),
                                                               nullptr, m_ui));
        return *m_rows.back();
    }
    // Finds the session's record whose id is the platform's account id. With no match it records a
    // non-fatal failure and returns a blank record, so the test runs on but is already marked as
    // failed.
    Repos::BrokerAccountRecord RecordOf(const std::shared_ptr<FakePlatform>& platform) {
        for (const auto& record : m_rig.Session->AccountRecords()) {
            if (record.Id == platform->AccountId().ToString()) return record;
        }
        ADD_FAILURE() << "no record";
        return {};
    }

    // Members are destroyed in reverse order of declaration: the rig comes first here so that it
    // outlives everything below it, and `m_rows` comes last so that it would go first.
    SessionRig m_rig;
    AppSettingsViewModel m_settings;
    std::shared_ptr<ManualUiQueue> m_ui = std::make_shared<ManualUiQueue>();
    std::shared_ptr<Norv::Base::ManualTimeProvider> m_rowClock = std::make_shared<Norv::Base::ManualTimeProvider>(T0);
    // Null unless a test creates it; the destructor disposes it only when it is set.
    std::shared_ptr<Svc::AccountAggregateService> m_snapshots;
    std::vector<std::unique_ptr<TerminalAccountItem>> m_rows;
};

TEST_F(TerminalAccountItemTest, TitleBrokerPlatformAndColourComeFromTheRecord) {
    // `ColourKey` is the text the colour is hashed from: the company when it is not blank,
    // otherwise the login. It can therefore differ from the broker shown, as in the blank company
    // case, where "Beta-Demo" is shown but "5002" is hashed.
    struct Case {
        const char* Name;
        Repos::BrokerAccountRecord Record;
        QString Broker, Platform, Primary, Initial;
        std::string ColourKey;
    };
    // The primary text prefers the server and falls back to the company, while the broker prefers
    // the company and falls back to the server. With neither, both are empty and the initial
    // becomes "?".
    const Case cases[] = {
        {"company and server", Record("r1", "5001", "Alpha Markets", "Alpha-Live"), "Alpha Markets", "MT4",
         "Alpha-Live", "A", "Alpha Markets"},
        // A blank company shows the server as broker and is coloured from the login.
        {"blank company", Record("r2", "5002", "  ", "Beta-Demo", "Mt4"), "Beta-Demo", "MT4", "Beta-Demo", "B", "5002"},
        {"empty server", Record("r3", "5003", "Gamma", ""), "Gamma", "MT4", "Gamma", "G", "Gamma"},
        {"neither", Record("r4", "5004", "", ""), "", "MT4", "", "?", "5004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto& row = Offline(c.Record, &m_settings);
        EXPECT_EQ(row.Broker(), c.Broker);
        EXPECT_EQ(row.Platform(), c.Platform);
        EXPECT_EQ(row.AccountPrimaryDisplay(), c.Primary);
        EXPECT_EQ(row.Initial(), c.Initial);
        EXPECT_EQ(row.AccountIdDisplay(), QStringLiteral("#") + QString::fromStdString(c.Record.Login));
        EXPECT_EQ(row.AccountSecondaryDisplay(), row.AccountIdDisplay());
        // The expected colour comes from the same hash function, so the check pins the key and the
        // two factors rather than a literal colour.
        EXPECT_EQ(row.ColorHex().toStdString(), Svc::ColorHash::DeriveHex(c.ColourKey, 0.65, 0.5));
        EXPECT_EQ(row.RecordId(), QString::fromStdString(c.Record.Id));
        EXPECT_EQ(row.Conn(), ConnState::Offline);
        EXPECT_FALSE(row.ToggleConnectionCommand()->CanExecute()) << "no platform object";
        // Removal needs only the session and the record, so it stays available on a row that has
        // no platform to connect.
        EXPECT_TRUE(row.RemoveAccountCommand()->CanExecute());
    }
    // A row needs a record; the null is refused in the constructor rather than at first use.
    EXPECT_THROW(TerminalAccountItem(nullptr, nullptr, m_rig.Session, &m_settings, nullptr, nullptr, nullptr),
                 Norv::Base::ArgumentNullException);
    const auto record = Record("r5", "1", "c", "s");
    // Written as try and catch because the name of the refused parameter is checked too, which
    // `EXPECT_THROW` alone cannot do. The record is valid here, so only the missing session can be
    // the cause.
    try {
        TerminalAccountItem row(&record, nullptr, nullptr, &m_settings, nullptr, nullptr, nullptr);
        ADD_FAILURE() << "no session accepted";
    } catch (const Norv::Base::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "brokerSession");
    }
}

TEST_F(TerminalAccountItemTest, FiguresReadAsTheCardShowsThemOnlineAndOffline) {
    const auto record = Record("r1", "5001", "Alpha", "Alpha-Live");
    auto& row = Offline(record, &m_settings);
    // The arguments run balance, equity, margin, free margin, margin level and leverage, with an
    // optional profit and credit after them.
    row.ApplyAccountInfo(Figures("1000", "1012.5", "250.5", "762", "0", 500));

    // Offline: the dash for every money text, no percentage, and the leverage without a value.
    for (const QString& text : {row.EquityShort(), row.EquityFull(), row.BalanceFull(), row.MarginFull(),
                                row.FreeMarginFull(), row.MarginLevelText(), row.FloatingPnlText()}) {
        EXPECT_EQ(text, Dash);
    }
    EXPECT_EQ(row.FloatingPctText(), "");
    // The label stays and only the value is replaced, unlike the money texts, which turn into the
    // dash as a whole.
    EXPECT_EQ(row.LeverageDisplay(), QStringLiteral("Leverage ") + Dash);
    EXPECT_TRUE(row.FloatingIsUp());

    // Read while offline is no reading of the connection: the dash until it is read again.
    row.SetConn(ConnState::Online);
    EXPECT_EQ(row.EquityFull(), Dash);
    EXPECT_FALSE(row.HasLiveValues());
    row.ApplyAccountInfo(Figures("1000", "1012.5", "250.5", "762", "0", 500));
    // 1012.5 - 1000 = 12.5, and 12.5 / 1000 gives the 1.25% on the next line.
    EXPECT_EQ(row.FloatingPnlText(), "+$12.50") << "equity minus balance without profit or credit";
    EXPECT_EQ(row.FloatingPctText(), "+1.25%");
    // The short form has no decimals and rounds a half away from zero: 1012.5 becomes 1,013, where
    // rounding to the even neighbour would give 1,012.
    EXPECT_EQ(row.EquityShort(), "$1,013");
    EXPECT_EQ(row.EquityFull(), "$1,012.50");
    EXPECT_EQ(row.MarginFull(), "$250.50");
    EXPECT_EQ(row.FreeMarginFull(), "$762.00");
    EXPECT_EQ(row.MarginLevelText(), Dash) << "a reported margin level of 0 is none";
    EXPECT_EQ(row.LeverageDisplay(), "Leverage 1:500");
    EXPECT_EQ(row.ConnText(), "Connected");
    EXPECT_EQ(row.ConnectionStatText(), "Connected") << "no ping is measured here";

    struct Case {
        Abs::BrokerAccountInfo Info;
        QString Pnl, Pct, MarginLevel, Leverage;
        bool Up;
    };
    // In the first case -12.34 / 1000 is -1.234%, shown as -1.23%, although equity minus balance
    // would be -10. In the second, 1100 - 1000 - 100 of credit leaves 0, which counts as up, and a
    // leverage of 0 reads as the dash. In the third the zero balance must not be divided by.
    const Case cases[] = {
        // The reported profit wins over equity minus balance; a loss reads "-$" as on every screen.
        {Figures("1000", "990", "0", "0", "455.123", 200, "-12.34"), "-$12.34", "-1.23%", "455.12%", "Leverage 1:200",
         false},
        // The credit is not profit.
        {Figures("1000", "1100", "0", "0", "0", 0, std::nullopt, "100"), "+$0.00", "+0.00%", Dash,
         QStringLiteral("Leverage ") + Dash, true},
        // No balance: no percentage to compute.
        {Figures("0", "5", "0", "0", "0", 100), "+$5.00", "+0.00%", Dash, "Leverage 1:100", true},
    };
    // The cases run on one row, one after another, so a value left over from the case before would
    // show: the leverage of 200 has to give way to the dash when the next case reports 0.
    for (const Case& c : cases) {
        row.ApplyAccountInfo(c.Info);
        EXPECT_EQ(row.FloatingPnlText(), c.Pnl);
        EXPECT_EQ(row.FloatingPctText(), c.Pct);
        EXPECT_EQ(row.MarginLevelText(), c.MarginLevel);
        EXPECT_EQ(row.LeverageDisplay(), c.Leverage);
        EXPECT_EQ(row.FloatingIsUp(), c.Up);
    }
    // Five updates: the one applied while offline, the one after going online and the three cases.
    // The offline one counts as well, although its figures were never shown.
    EXPECT_EQ(row.LivePoints()->Count(), 5) << "each figure update is a live point";
}

// One row has settings and reads translated texts; the other has none and falls back to built-in
// English. The two agree except for the authentication error, where the built-in texts differ from
// the translated one and also from each other.
TEST_F(TerminalAccountItemTest, ConnectionTextsWithAndWithoutSettings) {
    const auto record = Record("r1", "5001", "Alpha", "Alpha-Live");
    auto& english = Offline(record, &m_settings);
    auto& bare = Offline(record, nullptr);
    struct Case {
        ConnState Conn;
        QString Text, Stat, BareText, BareStat;
    };
    const Case cases[] = {
        {ConnState::Online, "Connected", "Connected", "Connected", "Connected"},
        {ConnState::Connecting, QStringLiteral("Connecting\u2026"), QStringLiteral("Connecting\u2026"),
         QStringLiteral("Connecting\u2026"), QStringLiteral("Connecting\u2026")},
        {ConnState::Offline, "Offline", "Offline", "Offline", "Offline"},
        {ConnState::AuthError, "Connection issue", "Connection issue", "Auth error", "Error"},
    };
    // Both rows pass through the states in turn, so each text is checked after a change and not
    // only on a fresh row.
    for (const Case& c : cases) {
        english.SetConn(c.Conn);
        bare.SetConn(c.Conn);
        EXPECT_EQ(english.ConnText(), c.Text);
        EXPECT_EQ(english.ConnectionStatText(), c.Stat);
        EXPECT_EQ(bare.ConnText(), c.BareText);
        EXPECT_EQ(bare.ConnectionStatText(), c.BareStat);
        EXPECT_EQ(english.IsConnecting(), c.Conn == ConnState::Connecting);
        EXPECT_EQ(english.IsErrored(), c.Conn == ConnState::AuthError);
        EXPECT_EQ(english.IsOffline(), c.Conn == ConnState::Offline);
        // This holds for the online case too: being connected is not enough, a read must have
        // arrived since.
        EXPECT_FALSE(english.HasLiveValues()) << "never read";
    }
    bare.SetConn(ConnState::Online);
    // Once a ping is known, the online row shows it in the stat text in place of "Connected".
    bare.SetPingMs(18);
    EXPECT_EQ(bare.ConnectionStatText(), "18ms");
    EXPECT_EQ(bare.LeverageDisplay(), QStringLiteral("Leverage ") + Dash);

    // Unparsable colours are grey; the brush is the colour made opaque.
    english.SetColorHex("not a colour");
    EXPECT_EQ(english.ColorBrush(), QColor(128, 128, 128));
    // Qt reads eight digits as #AARRGGBB, so 80 is the alpha and 1c, 4f, 9c are the colour. The
    // expected colour is built without an alpha and is therefore opaque; a brush that kept 80
    // would not compare equal.
    english.SetColorHex("#801c4f9c");
    EXPECT_EQ(english.ColorBrush(), QColor(0x1c, 0x4f, 0x9c));
}

TEST_F(TerminalAccountItemTest, ChangesAnnounceTheirDependentsInOrder) {
    const auto record = Record("r1", "5001", "Alpha", "Alpha-Live");
    auto& row = Offline(record, &m_settings);
    NotifyRecorder names(&row);
    // The figures are announced along with the connection texts because the connection decides
    // whether they show a value or the dash. The whole list is compared, so a missing, extra or
    // reordered name fails the test.
    row.SetConn(ConnState::Online);
    EXPECT_EQ(names.Names(),
              (QStringList{"Conn", "ConnText", "ConnectionStatText", "IsConnected", "IsDisconnected", "IsConnecting",
                           "IsErrored", "IsOffline", "HasLiveValues", "EquityShort", "EquityFull", "BalanceFull",
                           "MarginFull", "FreeMarginFull", "MarginLevelText", "FloatingPnlText", "FloatingPctText",
                           "LeverageDisplay", "FloatingTone"}));
    names.Clear();
    row.SetConn(ConnState::Online);
    // "Alpha" is already the broker taken from the record's company, so this setter changes
    // nothing either.
    row.SetBroker("Alpha");
    EXPECT_TRUE(names.Names().isEmpty()) << "an unchanged value announces nothing";

    // Each setter announces its own property first and then the texts built from it. `Initial` and
    // `AccountPrimaryDisplay` appear twice because both the broker and the server feed them; with
    // the server emptied they rest on "Beta".
    row.SetBroker("Beta");
    row.SetServer("");
    row.SetId("7");
    row.SetColorHex("#000000");
    row.SetFloatingPnl(Dec("-1"));
    EXPECT_EQ(names.Names(), (QStringList{"Broker", "Initial", "AccountPrimaryDisplay", "AccountSecondaryDisplay",
                                          "Server", "Initial", "AccountPrimaryDisplay", "Id", "AccountIdDisplay",
                                          "AccountSecondaryDisplay", "ColorHex", "ColorBrush", "FloatingPnl",
                                          "FloatingPnlText", "FloatingIsUp", "FloatingTone"}));
    EXPECT_EQ(row.Initial(), "B");

    // A language switch re-reads the translated texts, until the row is disposed.
    names.Clear();
    // The floating profit and percentage are not in the expected list. The connection texts, the
    // balance, equity and margin texts and the leverage label are announced again.
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(names.Names(), (QStringList{"ConnText", "ConnectionStatText", "BalanceFull", "EquityFull", "EquityShort",
                                          "MarginFull", "FreeMarginFull", "MarginLevelText", "LeverageDisplay"}));
    // The row was set online above, so the text is the Chinese for "Connected".
    EXPECT_EQ(row.ConnText(), QStringLiteral("已连接"));
    names.Clear();
    // The fixture still owns the row and the recorder is still attached, so an announcement caused
    // by the next language switch would be caught.
    row.Dispose();
    m_settings.SetLanguage(AppLanguage::English);
    EXPECT_TRUE(names.Names().isEmpty());
}

TEST_F(TerminalAccountItemTest, TheLiveSeriesKeepsTheNewest720Points) {
    const auto record = Record("r1", "5001", "Alpha", "Alpha-Live");
    auto& row = Offline(record, &m_settings);
    // One point more than the limit, one second apart, with the index as equity. Points 0 to 720
    // go in and 1 to 720 remain, so the front and back show which end was trimmed.
    for (int i = 0; i < 721; ++i) {
        row.RecordEquitySnapshot(T0 + TimeSpan::FromSeconds(i), Norv::Base::Decimal(i));
    }
    const auto points = row.LivePoints()->Values();
    ASSERT_EQ(points.size(), 720u);
    EXPECT_EQ(points.front().Equity, Norv::Base::Decimal(1)) << "the 721st point removed the first";
    EXPECT_EQ(points.back().At, T0 + TimeSpan::FromSeconds(720));
}

TEST_F(TerminalAccountItemTest, FollowsItsPlatformAndPollsWithoutOverlap) {
    auto platform = m_rig.AddConnected("Alpha-Live", "5001");
    platform->SetAccountInfo(Figures("1000", "1010", "100", "910", "1010", 300));
    // Others may already observe the platform, the session among them, so the row's subscription
    // is counted against this number and not against zero.
    const auto sessionObservers = platform->ConnectionStateObserverCount();
    auto& row = Bound(platform);
    EXPECT_EQ(platform->ConnectionStateObserverCount(), sessionObservers + 1);
    EXPECT_EQ(row.Conn(), ConnState::Online);
    // Online at construction: one query at once.
    ASSERT_TRUE(PumpUntil(m_ui.get(), [&] { return row.LivePoints()->Count() == 1; }));
    EXPECT_EQ(row.EquityFull(), "$1,010.00");
    // The single active timer is the row's poll.
    EXPECT_EQ(m_rowClock->ActiveTimersCount(), 1u);

    // A poll held at the platform: later ticks start nothing until it is done.
    auto door = platform->Block(FakePlatformOperation::QueryAccount);
    const auto queriesBefore = platform->CallCount(FakePlatformOperation::QueryAccount);
    for (int i = 0; i < 3; ++i) {
        m_rowClock->Advance(TimeSpan::FromSeconds(1));
        Settle(m_ui.get());
    }
    // Waits until the held query is really inside the platform. Without this the two checks below
    // could run before the poll had begun.
    door->WaitUntilEntered(1);
    EXPECT_TRUE(row.IsRefreshRunning());
    EXPECT_EQ(platform->CallCount(FakePlatformOperation::QueryAccount), queriesBefore + 1);
    // The figures change while the query is held. The released query returns the new ones, so
    // 1,020 on the row shows that the held poll itself delivered its result.
    platform->SetAccountInfo(Figures("1000", "1020", "100", "920", "1020", 300));
    door->Release();
    ASSERT_TRUE(PumpUntil(m_ui.get(), [&] { return !row.IsRefreshRunning(); }));
    EXPECT_EQ(row.EquityFull(), "$1,020.00");
    m_rowClock->Advance(TimeSpan::FromSeconds(1));
    // Three points: the first query, the held poll and this tick's poll. Polling therefore resumes
    // after a long query, and the ticks that passed meanwhile added no points.
    ASSERT_TRUE(PumpUntil(m_ui.get(), [&] { return row.LivePoints()->Count() == 3; }));

    // Account updates and states come through the platform's streams, handed to the UI queue.
    platform->PublishAccountUpdate(Figures("1000", "1030", "100", "930", "1030", 300));
    EXPECT_EQ(row.EquityFull(), "$1,020.00") << "not before the UI queue runs";
    m_ui->Drain();
    EXPECT_EQ(row.EquityFull(), "$1,030.00");
    platform->PublishState(PlatformState::Reconnecting);
    m_ui->Drain();
    EXPECT_EQ(row.Conn(), ConnState::Connecting);

    // Disposed: the stream, the poll and the language leave it.
    row.Dispose();
    EXPECT_EQ(m_rowClock->ActiveTimersCount(), 0u);
    EXPECT_EQ(platform->ConnectionStateObserverCount(), sessionObservers);
    // The state, the ticks and the settling each give a leftover subscription or timer a chance to
    // act. The row must keep "connecting", the last state it saw before it was disposed.
    platform->PublishState(PlatformState::Disconnected);
    m_rowClock->Advance(TimeSpan::FromSeconds(5));
    Settle(m_ui.get());
    EXPECT_EQ(row.Conn(), ConnState::Connecting);
}

// The account panel's and the bound list's figures over the account's reads: "—" in the neutral
// colour from the moment it connects until its first read, the read figures after, the last
// read kept through a failed read, and the dash again from a loss of the connection until the
// next read.
TEST_F(TerminalAccountItemTest, FiguresAreADashUntilTheFirstReadSinceTheAccountConnected) {
    auto platform = m_rig.AddConnected("Alpha-Live", "5001");
    // The first query fails, as a black-holed login's does.
    platform->EnqueueFailure(FakePlatformOperation::QueryAccount, std::runtime_error("timed out"));
    platform->SetAccountInfo(Figures("1000", "987.5", "100", "887.5", "987.5", 300));
    auto& row = Bound(platform);
    // A failed read changes nothing that could be waited for, so the queue is settled instead of
    // pumped until a condition holds.
    Settle(m_ui.get());
    struct Expect {
        const char* When;
        QString Balance, Equity, EquityShort, Floating, Pct;
        FigureTone Tone;
        bool Live;
    };
    // The margin has no column of its own: each set of figures in this test has a margin of 100,
    // so its text follows from `Live` alone.
    const auto check = [&](const Expect& e) {
        EXPECT_EQ(row.BalanceFull(), e.Balance) << e.When;
        EXPECT_EQ(row.EquityFull(), e.Equity) << e.When;
        EXPECT_EQ(row.EquityShort(), e.EquityShort) << e.When;
        EXPECT_EQ(row.MarginFull(), e.Live ? "$100.00" : Dash) << e.When;
        EXPECT_EQ(row.FloatingPnlText(), e.Floating) << e.When;
        EXPECT_EQ(row.FloatingPctText(), e.Pct) << e.When;
        EXPECT_EQ(row.FloatingTone(), e.Tone) << e.When;
        EXPECT_EQ(row.HasLiveValues(), e.Live) << e.When;
    };
    ASSERT_EQ(row.Conn(), ConnState::Online);
    check({"connected, first read failed", Dash, Dash, Dash, Dash, "", FigureTone::Neutral, false});

    m_rowClock->Advance(TimeSpan::FromSeconds(1));
    ASSERT_TRUE(PumpUntil(m_ui.get(), [&] { return row.HasLiveValues(); }));
    // 987.5 - 1000 = -12.5, which is -1.25% of the balance; the short equity rounds 987.5 to 988.
    check({"read", "$1,000.00", "$987.50", "$988", "-$12.50", "-1.25%", FigureTone::Down, true});

    // A later failed read keeps the last figures read.
    platform->EnqueueFailure(FakePlatformOperation::QueryAccount, std::runtime_error("timed out"));
    // The platform now holds an equity of 1000, so the 987.50 checked below can only be the figure
    // kept from the earlier read.
    platform->SetAccountInfo(Figures("1000", "1000", "100", "900", "1000", 300));
    // Waits for the failing read itself: a poll not yet begun is not running either, and one
    // still running when the clock moves again makes that beat skip its read.
    const auto readsBefore = platform->CallCount(FakePlatformOperation::QueryAccount);
    m_rowClock->Advance(TimeSpan::FromSeconds(1));
    ASSERT_TRUE(PumpUntil(m_ui.get(), [&] {
        return platform->CallCount(FakePlatformOperation::QueryAccount) > readsBefore && !row.IsRefreshRunning();
    }));
    check({"failed read", "$1,000.00", "$987.50", "$988", "-$12.50", "-1.25%", FigureTone::Down, true});

    // A zero profit is a reading: shown, in the up colour.
    m_rowClock->Advance(TimeSpan::FromSeconds(1));
    // `HasLiveValues` is already true from the earlier read and would end the wait at once, so the
    // new equity is waited for.
    ASSERT_TRUE(PumpUntil(m_ui.get(), [&] { return row.EquityFull() == "$1,000.00"; }));
    check({"zero", "$1,000.00", "$1,000.00", "$1,000", "+$0.00", "+0.00%", FigureTone::Up, true});

    // Lost and connected again: the dash until the account is read anew.
    platform->EnqueueFailure(FakePlatformOperation::QueryAccount, std::runtime_error("timed out"));
    platform->PublishState(PlatformState::Reconnecting);
    m_ui->Drain();
    check({"reconnecting", Dash, Dash, Dash, Dash, "", FigureTone::Neutral, false});
    platform->PublishState(PlatformState::Connected);
    Settle(m_ui.get());
    check({"connected again, read failed", Dash, Dash, Dash, Dash, "", FigureTone::Neutral, false});
    // Nothing but the next poll tick is needed to recover from the failed read.
    m_rowClock->Advance(TimeSpan::FromSeconds(1));
    ASSERT_TRUE(PumpUntil(m_ui.get(), [&] { return row.HasLiveValues(); }));
    check({"read again", "$1,000.00", "$1,000.00", "$1,000", "+$0.00", "+0.00%", FigureTone::Up, true});
    row.Dispose();
}

TEST_F(TerminalAccountItemTest, WithTheSnapshotServiceNoPollRunsAndNoPingShows) {
    // The service runs on the rig's clock, not on the row's, so the two sources of figures can be
    // told apart by which clock has to move.
    m_snapshots = std::make_shared<Svc::AccountAggregateService>(m_rig.Session, m_rig.Clock, Norv::Base::NullLogger());
    auto platform = m_rig.AddConnected("Alpha-Live", "5001");
    platform->SetAccountInfo(Figures("2000", "2100", "100", "2000", "2100", 100));
    const auto record = RecordOf(platform);
    // The watcher is created before the observers are counted, so its own subscription is part of
    // the baseline and any increase would come from the row.
    m_snapshots->EnsureWatcher(platform->AccountId());
    const auto observers = platform->ConnectionStateObserverCount();
    // The row is given a clock as well, yet starts no timer below: with a snapshot service present
    // it takes its state and figures from there.
    TerminalAccountItem row(&record, platform, m_rig.Session, &m_settings, m_rowClock, nullptr, m_snapshots, m_ui);
    EXPECT_EQ(m_rowClock->ActiveTimersCount(), 0u);
    EXPECT_EQ(platform->ConnectionStateObserverCount(), observers) << "the watcher follows the platform, not the row";

    // Moves the rig's clock on each round, since that is what drives the service; the row's clock
    // stands still throughout.
    ASSERT_TRUE(PumpUntil(m_ui.get(), [&] {
        m_rig.Clock->Advance(TimeSpan::FromSeconds(1));
        return row.Conn() == ConnState::Online && row.LivePoints()->Count() > 0;
    }));
    EXPECT_EQ(row.EquityFull(), "$2,100.00");
    EXPECT_FALSE(row.PingMs().has_value());
    EXPECT_EQ(row.ConnectionStatText(), "Connected");
    row.Dispose();
}

TEST_F(TerminalAccountItemTest, OnlyTheNewestRangeLoadIsShown) {
    auto platform = m_rig.AddConnected("Alpha-Live", "5001");
    platform->SetAccountInfo(Figures("1000", "1000"));
    auto history = std::make_shared<ScriptedEquityHistory>();
    auto& row = Bound(platform, true, history);
    // A first load runs without any range being chosen, using the default of one hour.
    ASSERT_TRUE(PumpUntil(m_ui.get(), [&] { return row.LoadedSeries().has_value(); }));
    EXPECT_EQ(row.LoadedSeries()->RangeEnd - row.LoadedSeries()->RangeStart, TimeSpan::FromHours(1));

    // The first range's query ignores its cancellation and answers last: its series is dropped.
    auto slow = std::make_shared<OperationBlocker>();
    history->PushDoor(slow, true);
    // The spy is attached after the first load, so its count starts at zero and covers only the
    // ranges chosen below.
    QSignalSpy loaded(&row, &TerminalAccountItem::LoadedSeriesChanged);
    row.SetSelectedRange(EquityCurveRange::Day1);
    // The one-day query must be the one standing at the door. If the next range were chosen
    // earlier, its query could take the door instead and the order under test would be lost.
    slow->WaitUntilEntered(1);
    row.SetSelectedRangeValue(static_cast<int>(EquityCurveRange::Days7));
    // The seven-day load finishes while the one-day query is still held, so this one signal
    // belongs to the newer range.
    ASSERT_TRUE(PumpUntil(m_ui.get(), [&] { return loaded.count() == 1; }));
    // Lets the outdated answer arrive last and gives both the UI queue and Qt's event loop a
    // chance to deliver it. The count must stay at 1 and the series at seven days.
    slow->Release();
    Settle(m_ui.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(row.LoadedSeries()->RangeEnd - row.LoadedSeries()->RangeStart, TimeSpan::FromDays(7));
    EXPECT_EQ(history->Queries().back().AccountId, platform->AccountId().ToString());

    // A value outside the set spans one hour.
    row.SetSelectedRangeValue(9);
    ASSERT_TRUE(PumpUntil(m_ui.get(), [&] { return loaded.count() == 2; }));
    EXPECT_EQ(row.LoadedSeries()->RangeEnd - row.LoadedSeries()->RangeStart, TimeSpan::FromHours(1));
}

TEST_F(TerminalAccountItemTest, ToggleConnectsThroughThePlatformAndDisconnectsThroughTheSession) {
    auto platform = m_rig.AddConnected("Alpha-Live", "5001");
    platform->SetAccountInfo(Figures("1000", "1000"));
    // No clock, so no poll runs beside the connects and disconnects.
    auto& row = Bound(platform, false);
    ASSERT_TRUE(row.ToggleConnectionCommand()->CanExecute());

    // Connected: the session disconnects it (and audits the request).
    m_rig.Audit->Clear();
    // The awaited call ends when the platform is disconnected, but the row learns of it through
    // the UI queue, hence the drain before its state is checked.
    QCoro::waitFor(row.ToggleConnectionAsync());
    EXPECT_EQ(platform->State(), PlatformState::Disconnected);
    EXPECT_EQ(m_rig.Audit->Actions(), (std::vector<std::string>{"account.ui_disconnected"}));
    m_ui->Drain();
    EXPECT_EQ(row.Conn(), ConnState::Offline);

    // A failed connect while the platform stays disconnected reads as a connection issue, until
    // the next state reaches the row.
    platform->EnqueueFailure(FakePlatformOperation::Connect, Norv::Vorerev::Core::PlatformException("refused"));
    NotifyRecorder names(&row);
    QCoro::waitFor(row.ToggleConnectionAsync());
    // Both changes happen within the awaited call, before the queue is drained, so the row sets
    // them itself and does not take them from the platform's stream.
    EXPECT_EQ(names.Count("Conn"), 2) << "connecting, then the error";
    EXPECT_EQ(row.Conn(), ConnState::AuthError);
    EXPECT_EQ(row.ConnText(), "Connection issue");
    // The platform was disconnected all along; publishing that state again is enough to turn the
    // error back into plain offline.
    platform->PublishState(PlatformState::Disconnected);
    m_ui->Drain();
    EXPECT_EQ(row.Conn(), ConnState::Offline);

    // A connect that works: the platform's own states bring the row online.
    QCoro::waitFor(row.ToggleConnectionAsync());
    m_ui->Drain();
    EXPECT_EQ(row.Conn(), ConnState::Online);
    EXPECT_EQ(platform->CallCount(FakePlatformOperation::Connect), 3u) << "the session's start-up connect and two here";
}

TEST_F(TerminalAccountItemTest, RemoveGoesThroughTheSessionAndAFailureIsSwallowed) {
    auto kept = m_rig.AddConnected("Alpha-Live", "5001");
    auto removed = m_rig.AddConnected("Beta-Live", "5002");
    auto& keptRow = Bound(kept, false);
    auto& removedRow = Bound(removed, false);

    // The guard refuses: its dialog tells why and nothing changes.
    m_rig.Guard->Remove = Svc::AccountGuardDecision::Refused("AccountDeleteBlockedLiveBody");
    QCoro::waitFor(removedRow.RemoveAsync());
    EXPECT_EQ(m_rig.Session->AccountRecords().size(), 2u);
    EXPECT_EQ(m_rig.Modal->Requests().size(), 1u);

    m_rig.Guard->Remove = Svc::AccountGuardDecision::AllowedDecision();
    QCoro::waitFor(removedRow.RemoveAsync());
    EXPECT_EQ(m_rig.Session->AccountRecords().size(), 1u);
    const auto stored = m_rig.Row(removed->AccountId().ToString());
    // Either outcome counts as let go: the stored row is gone, or it is still there but disabled.
    EXPECT_TRUE(!stored || !stored->Enabled) << "the session lets the stored account go";

    // The store fails: the session still lets the account go, and the row reports nothing.
    m_rig.BrokerAccounts->FailDelete = true;
    EXPECT_NO_THROW(QCoro::waitFor(keptRow.RemoveAsync()));
    EXPECT_TRUE(m_rig.Session->AccountRecords().empty());

    // A default-constructed row has no record, session or platform, so neither command can run,
    // and its properties must still hold usable defaults.
    TerminalAccountItem design;
    EXPECT_FALSE(design.RemoveAccountCommand()->CanExecute());
    EXPECT_FALSE(design.ToggleConnectionCommand()->CanExecute());
    EXPECT_EQ(design.ColorHex(), "#6B7280");
    EXPECT_EQ(design.Conn(), ConnState::Offline);
    EXPECT_EQ(design.SelectedRange(), EquityCurveRange::Hour1);
}

} // namespace
