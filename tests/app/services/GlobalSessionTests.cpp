/*
 * Drives a global session of bound trading accounts through start-up load, add, remove, UI
 * disconnect, connection preview, reset and dispose, against fakes held by a rig. Tests act on the
 * session and then compare the places where an action leaves its mark: stored rows, vault
 * passwords, the account list, change events, audit entries and log lines. Races are made
 * repeatable with blockers, promises and barriers that hold a background step at a known point,
 * and the rig's clock is moved by hand. Tests that wait on such points run inside a deadline, so a
 * lost signal fails instead of hanging.
 */
#include "SessionTestSupport.h"

#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/App/Services/Session/BoundAccountExceptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <future>
#include <set>
#include <thread>

namespace {

using namespace Norv::SessionTesting;
using Norv::Base::LogLevel;
using Norv::Testing::RunWithDeadline;
using AccountsChangedEvent = Abs::AccountsChangedEvent;
using Svc::Logging::AuditEvent;

// What AccountsChanged delivered, as "Added <id>" / "Removed <id>".
class ChangeLog {
public:
    // The callback keeps text and not the event: an Added event carries the platform object and a
    // Removed one only the id, and both come down to one line that is easy to compare. Events may
    // arrive on another thread than the one that calls Items, hence the lock on both sides.
    explicit ChangeLog(Svc::GlobalSession& session)
        : m_subscription(session.AccountsChanged().Subscribe([this](const AccountsChangedEvent& e) {
              std::lock_guard lock(m_mutex);
              if (const auto* added = e.As<AccountsChangedEvent::Added>()) {
                  m_items.push_back("Added " + added->Account->AccountId().ToString());
              } else if (const auto* removed = e.As<AccountsChangedEvent::Removed>()) {
                  m_items.push_back("Removed " + removed->AccountId.ToString());
              }
          })) {}
    // Returns a copy made under the lock, so an event that arrives later cannot change the list a
    // test is comparing.
    std::vector<std::string> Items() const {
        std::lock_guard lock(m_mutex);
        return m_items;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_items;
    // Declared last so that it is set up after the mutex and the list its callback uses, and
    // destroyed before them. Moved higher, an event could reach members that do not exist yet or
    // any more.
    Norv::Base::Subscription m_subscription;
};

class GlobalSessionTests : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so every test has a rig of its own and
    // no account, audit entry or log line carries over through it.
    SessionRig m_rig;
    Svc::GlobalSession& Session() { return *m_rig.Session; }
};

// ---- Initialize ----

TEST_F(GlobalSessionTests, InitializeStoresTheTemplateOnceLoadsEnabledRowsAndConnectsThemInParallel) {
    RunWithDeadline([&] {
        // The row with the later time is stored first, so finding a-first at index 0 below shows
        // that the list does not simply follow the order of insertion.
        m_rig.StoreRow("b-second", true, T0 + TimeSpan::FromMinutes(2));
        m_rig.StoreRow("a-first", true, T0 + TimeSpan::FromMinutes(1));
        m_rig.StoreRow("c-disabled", false, T0);
        std::vector<std::shared_ptr<Norv::Testing::OperationBlocker>> doors;
        // The callback runs while the session is making a platform, which is early enough to block
        // Connect before the start-up connect reaches it. The vector of doors has no lock of its
        // own: it is filled during Initialize and read after Initialize has returned.
        m_rig.Factory->OnCreate = [&](const Repos::BrokerAccountRecord& record, FakePlatform& platform) {
            doors.push_back(platform.Block(FakePlatformOperation::Connect));
            if (record.Id == "b-second") {
                // The failure is queued behind the door, so b-second enters Connect like the other
                // account and fails only once it is let through. That keeps the check for parallel
                // connects apart from the check for the failure.
                platform.EnqueueFailure(FakePlatformOperation::Connect, Norv::Vorerev::Core::PlatformException("no route"));
            }
        };

        Session().Initialize();

        const auto tpl = m_rig.Templates->GetById("tpl-hedging-default");
        ASSERT_TRUE(tpl.has_value());
        EXPECT_EQ(*tpl, (Repos::StrategyTemplateRecord{"tpl-hedging-default", "multi_account_hedge_arbitrage",
                                                       "Hedging (default)", 1, "{}", std::nullopt, true, T0, T0}));
        const auto records = Session().AccountRecords();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0], *m_rig.Row("a-first"));
        EXPECT_EQ(records[1].Id, "b-second");
        const auto accounts = Session().Accounts();
        ASSERT_EQ(accounts.size(), 2u);
        EXPECT_EQ(accounts[0]->AccountId(), AccountId("a-first"));
        EXPECT_TRUE(m_rig.Log->HasEvent(1000, "Loaded 2 bound trading account(s)."));

        // Both connects are under way at once before either may finish.
        doors[0]->WaitUntilEntered();
        doors[1]->WaitUntilEntered();
        for (const auto& door : doors) door->Release();
        // The wait returns normally although one of the two connects fails. A start-up failure
        // ends as a warning that carries the exception, and neither the waiter nor the other
        // account is affected by it.
        Session().WaitForAutoConnect();
        EXPECT_EQ(m_rig.Fake(accounts[0])->State(), Abs::PlatformConnectionState::Connected);
        EXPECT_EQ(m_rig.Fake(accounts[1])->State(), Abs::PlatformConnectionState::Disconnected);
        const auto warnings = m_rig.Log->ByLevel(LogLevel::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].Message, "Auto-connect on startup failed for account b-second.");
        EXPECT_NE(warnings[0].Exception, nullptr);

        // A second call does nothing; the template is never rewritten.
        m_rig.Clock->Advance(TimeSpan::FromHours(1));
        Session().Initialize();
        EXPECT_EQ(Session().Accounts().size(), 2u);
        EXPECT_EQ(m_rig.Templates->GetById("tpl-hedging-default")->UpdatedAt, T0);
        EXPECT_TRUE(m_rig.Audit->Events().empty());
    });
}

TEST_F(GlobalSessionTests, WaitingForTheStartUpConnectEndsAtOnceWithoutOneAndOnlyTheWaitIsCancelled) {
    RunWithDeadline([&] {
        Session().WaitForAutoConnect();  // before Initialize
        Session().Initialize();
        Session().WaitForAutoConnect();  // no enabled account

        // A second session over the same rig is needed, because the first one has already loaded
        // while no row existed and a repeated Initialize on it would not pick up the row stored
        // next.
        auto session = m_rig.MakeSession();
        m_rig.StoreRow("a", true, T0);
        std::shared_ptr<Norv::Testing::OperationBlocker> door;
        m_rig.Factory->OnCreate = [&](const Repos::BrokerAccountRecord&, FakePlatform& platform) {
            door = platform.Block(FakePlatformOperation::Connect);
        };
        session->Initialize();
        door->WaitUntilEntered();
        std::stop_source stop;
        // Stop is requested before the wait starts, and the connect is still held at the door, so
        // the wait has nothing to return for and can end only by throwing.
        stop.request_stop();
        EXPECT_THROW(session->WaitForAutoConnect(stop.get_token()), Norv::Base::OperationCanceledException);
        door->Release();
        // The account ends up connected after the release, which shows that the token reached the
        // wait alone. Had it been passed on to the connect, this second wait would have left the
        // account disconnected.
        session->WaitForAutoConnect();
        EXPECT_EQ(session->Accounts()[0]->State(), Abs::PlatformConnectionState::Connected);
        session->Dispose();
    });
}

// A transient failure at start-up once left the session empty until a reset.
TEST_F(GlobalSessionTests, AFailedLoadLeavesNothingBehindAndTheNextInitializeLoadsAgain) {
    m_rig.StoreRow("a", true, T0);
    m_rig.StoreRow("b", true, T0 + TimeSpan::FromSeconds(1));
    // Row a has the earlier time, so its platform already exists when b is refused. The failure
    // thus falls in the middle of the load, where there is something to undo.
    m_rig.Factory->OnCreate = [](const Repos::BrokerAccountRecord& record, FakePlatform&) {
        if (record.Id == "b") throw Norv::Vorerev::Core::PlatformException("Unsupported platform 'mt5'.");
    };
    try {
        Session().Initialize();
        FAIL() << "the factory's refusal propagates";
    } catch (const Norv::Vorerev::Core::PlatformException& e) {
        EXPECT_STREQ(e.what(), "Unsupported platform 'mt5'.");
    }
    EXPECT_TRUE(Session().Accounts().empty());
    EXPECT_TRUE(Session().AccountRecords().empty());
    ASSERT_EQ(m_rig.Factory->Created().size(), 1u);
    EXPECT_TRUE(m_rig.Factory->Created()[0]->IsDisposed()) << "the object made for the first row is disposed";
    // No connect was started for a, although its platform was complete. Connects begin only once
    // every row has its platform, so a load that fails has no connection under way that it would
    // have to stop.
    EXPECT_EQ(m_rig.Factory->Created()[0]->CallCount(FakePlatformOperation::Connect), 0u);

    m_rig.Factory->OnCreate = nullptr;
    Session().Initialize();
    EXPECT_EQ(Session().Accounts().size(), 2u);
    // Lets the background connects finish before the rig they use is destroyed.
    Session().WaitForAutoConnect();
}

// ---- Add ----

TEST_F(GlobalSessionTests, AnAddStoresTheRowAndPasswordPublishesAuditsAndConnectsInTheBackground) {
    ChangeLog changes(Session());
    // The blanks tell stored text from compared text. Row, audit entry and log line must keep
    // server and login exactly as typed, while the duplicate check, tested further down, ignores
    // blanks at both ends.
    auto form = Form("  Broker-Live  ", " 5001 ");
    form.CompanyName = "";

    const auto platform = m_rig.Fake(Session().AddAccount(form, "s3cret"));

    ASSERT_NE(platform, nullptr);
    const std::string id = platform->AccountId().ToString();
    EXPECT_THAT(id, ::testing::MatchesRegex("[0-9a-f]{32}"));
    EXPECT_EQ(m_rig.Password(id), "s3cret");
    const auto row = m_rig.Row(id);
    ASSERT_TRUE(row.has_value());
    // The empty company name is replaced by the server, blanks included, because the fallback
    // copies the typed value and does not trim it. Both times are T0 since the clock has not been
    // moved.
    EXPECT_EQ(*row, (Repos::BrokerAccountRecord{id, "Gold account", "  Broker-Live  ", std::nullopt, "mt4",
                                                "  Broker-Live  ", "10.0.0.1:443", " 5001 ", true, T0, T0,
                                                R"(["10.0.0.2:443"])"}))
        << "values as typed, the company from the server";
    EXPECT_EQ(Session().AccountRecords(), std::vector<Repos::BrokerAccountRecord>{*row});
    EXPECT_EQ(Session().GetAccountApi(AccountId(id)), platform);
    EXPECT_EQ(changes.Items(), std::vector<std::string>{"Added " + id});
    EXPECT_EQ(m_rig.Audit->Events(),
              (std::vector<AuditEvent>{{T0,
                                        "account.added",
                                        "id=" + id,
                                        {{"server", "  Broker-Live  "}, {"login", " 5001 "}, {"platform", "mt4"}}}}));
    EXPECT_TRUE(m_rig.Log->HasEvent(1001, "Bound trading account " + id + " (  Broker-Live  / 5001 )."));
    const auto scoped = m_rig.Log->Single(1001);
    ASSERT_TRUE(scoped.has_value());
    // The run of three blanks before "login=" is not a slip: two belong to the end of the typed
    // server and one separates the scope values. Trimming the server in the scope would leave just
    // one.
    EXPECT_EQ(scoped->JoinScopes(), "op=AddAccount accountId=" + id + " server=  Broker-Live   login= 5001 ");
    // AddAccount does not wait for the connect, so the state has to be polled; checking it
    // directly would depend on how fast the background work runs.
    EXPECT_TRUE(Eventually([&] { return platform->State() == Abs::PlatformConnectionState::Connected; }));
}

TEST_F(GlobalSessionTests, TheCompanyNameFallsBackToTheServerThenThePlatform) {
    struct Case {
        const char* Company;
        const char* Server;
        const char* Expected;
    };
    // The third server is all blanks and counts as empty, so the name falls through to "mt4". Each
    // login is built from the expected name, such as "login-Srv-2", which keeps the three accounts
    // distinct, and three stay below the limit of five.
    const Case cases[] = {{"Broker Ltd", "Srv-1", "Broker Ltd"}, {"", "Srv-2", "Srv-2"}, {"", "   ", "mt4"}};
    for (const auto& c : cases) {
        auto form = Form(c.Server, std::string("login-") + c.Expected);
        form.CompanyName = c.Company;
        const auto id = Session().AddAccount(form, "pw")->AccountId().ToString();
        EXPECT_EQ(m_rig.Row(id)->CompanyName, c.Expected) << c.Server;
    }
}

TEST_F(GlobalSessionTests, AnAddReturnsBeforeTheConnectAndAConnectFailureOnlyWarns) {
    RunWithDeadline([&] {
        std::shared_ptr<Norv::Testing::OperationBlocker> door;
        m_rig.Factory->OnCreate = [&](const Repos::BrokerAccountRecord&, FakePlatform& platform) {
            // The door makes the next check certain: as long as Connect is held, the state must
            // still be Disconnected when AddAccount returns. If the add waited for its connect, it
            // would never come back and the deadline would end the test.
            door = platform.Block(FakePlatformOperation::Connect);
            platform.EnqueueFailure(FakePlatformOperation::Connect, Norv::Vorerev::Core::PlatformException("timeout"));
        };
        const auto platform = Session().AddAccount(Form("Srv", "1"), "pw");
        EXPECT_EQ(platform->State(), Abs::PlatformConnectionState::Disconnected);
        door->Release();
        const std::string id = platform->AccountId().ToString();
        // The warning is written by the background connect some time after the release, so the log
        // is polled before its first entry is read. Reading index 0 at once could hit an empty
        // list.
        EXPECT_TRUE(Eventually([&] { return !m_rig.Log->ByLevel(LogLevel::Warning).empty(); }));
        EXPECT_EQ(m_rig.Log->ByLevel(LogLevel::Warning)[0].Message,
                  "Auto-connect after add failed for account " + id + " (Srv/1).");
        EXPECT_EQ(Session().Accounts().size(), 1u) << "the account stays bound, disconnected";
    });
}

TEST_F(GlobalSessionTests, TheSixthAccountAndDuplicatesAreRefusedBeforeAnythingIsStored) {
    std::vector<std::shared_ptr<Abs::IPlatformApi>> bound;
    // Stored with blanks around; the check trims both sides (it once compared a trimmed form with
    // untrimmed stored values).
    bound.push_back(Session().AddAccount(Form(" Broker-Live ", " ab01 "), "pw"));
    // Four accounts are bound now, which leaves one slot free. The limit is checked before
    // duplicates, so with five bound the forms below would be refused for the wrong reason.
    for (int i = 2; i <= 4; ++i) bound.push_back(Session().AddAccount(Form("Srv", std::to_string(i)), "pw"));
    m_rig.Audit->Clear();
    const auto rowsBefore = m_rig.RowCount();

    struct Case {
        const char* Name;
        const char* Server;
        const char* Login;
        const char* Message;
    };
    // U+3000 is the ideographic space, so trimming has to know more than ASCII blanks. The message
    // quotes the form after trimming but in the letter case typed: "  BROKER-live" plus that space
    // becomes 'BROKER-live', although the stored account is spelled Broker-Live.
    const Case duplicates[] = {
        {"server in other case and blanks", "  BROKER-live\u3000", "ab01",
         "Account already exists for server 'BROKER-live' login 'ab01'."},
        {"same after trimming", "Broker-Live", " ab01", "Account already exists for server 'Broker-Live' login 'ab01'."},
    };
    for (const auto& c : duplicates) {
        try {
            Session().AddAccount(Form(c.Server, c.Login), "pw");
            ADD_FAILURE() << c.Name;
        } catch (const Svc::DuplicateAccountException& e) {
            EXPECT_STREQ(e.what(), c.Message) << c.Name;
        }
    }
    EXPECT_EQ(m_rig.RowCount(), rowsBefore);
    EXPECT_TRUE(m_rig.Audit->Events().empty());
    EXPECT_EQ(Session().Accounts().size(), 4u);

    // A login that differs only in letter case is another account.
    bound.push_back(Session().AddAccount(Form("broker-live", "AB01"), "pw"));
    // The limit holds even though one of the five is disconnected.
    m_rig.Fake(bound[1])->SetState(Abs::PlatformConnectionState::Disconnected);
    try {
        Session().AddAccount(Form("Other", "9"), "pw");
        FAIL() << "a sixth account";
    } catch (const Svc::MaxAccountsReachedException& e) {
        EXPECT_STREQ(e.what(), "Maximum of 5 bound trading accounts has been reached.");
        EXPECT_EQ(e.Limit(), 5);
    }
    // The one extra row belongs to the fifth account, whose login differs in letter case. The
    // sixth was turned away before the insert, so it did not leave even a disabled row.
    EXPECT_EQ(m_rig.RowCount(), rowsBefore + 1);
    // Unlike a disconnect, a removal gives the slot back: five go down to four, and the form that
    // was refused a moment ago is accepted.
    Session().RemoveAccount(bound[1]->AccountId());
    EXPECT_NO_THROW(Session().AddAccount(Form("Other", "9"), "pw"));
}

TEST_F(GlobalSessionTests, AServerOrLoginHoldingAControlCharacterIsRefusedBeforeAnythingIsStored) {
    // The forms cover a line break, a tab, U+0085 written as its two UTF-8 bytes C2 85, and DEL
    // (7F). The third would slip through a check that looks only at single bytes below 20 hex, and
    // the fourth through one that stops at that range.
    const std::pair<const char*, const char*> forms[] = {
        {"Srv\r\nforged", "1"}, {"Srv", "10\t01"}, {"Srv\xC2\x85", "1"}, {"Srv", "1\x7F"}};
    for (const auto& [server, login] : forms) {
        try {
            Session().AddAccount(Form(server, login), "pw");
            ADD_FAILURE() << server << "/" << login;
        } catch (const Norv::Base::ArgumentException& e) {
            EXPECT_EQ(e.ParamName(), "config");
        }
    }
    EXPECT_EQ(m_rig.RowCount(), 0u);
    EXPECT_TRUE(m_rig.Audit->Events().empty());
    EXPECT_TRUE(m_rig.Factory->Created().empty());
    // The Chinese characters are also multi-byte UTF-8, so their acceptance shows that the check
    // works on decoded characters and does not simply reject every byte above 7F.
    EXPECT_NO_THROW(Session().AddAccount(Form("Srv \u4E2D\u6587", "1"), "pw")) << "other text passes";
}

TEST_F(GlobalSessionTests, AFailedAddLeavesADisabledRowAndNoKeyEventAuditOrListedObject) {
    ChangeLog changes(Session());
    m_rig.Factory->OnCreate = [](const Repos::BrokerAccountRecord&, FakePlatform&) {
        throw Norv::Vorerev::Core::PlatformException("No MT4 API adapter is registered.");
    };
    try {
        Session().AddAccount(Form("Srv", "1"), "pw");
        FAIL() << "the factory's failure propagates";
    } catch (const Norv::Vorerev::Core::PlatformException& e) {
        EXPECT_STREQ(e.what(), "No MT4 API adapter is registered.");
    }
    // The add threw, so the test has no id to look up and takes it from the store. The filter must
    // be All because the row that a failed add leaves behind is disabled.
    const auto rows = m_rig.RealAccounts->List(Repos::BrokerAccountFilter::All);
    ASSERT_EQ(rows.size(), 1u);
    // The insert comes before the factory call, and a failure there is answered by disabling the
    // row, not by deleting it. A disabled row is not loaded at the next start and does not count
    // as a bound account.
    EXPECT_FALSE(rows[0].Enabled);
    EXPECT_EQ(m_rig.Password(rows[0].Id), std::nullopt);
    EXPECT_TRUE(changes.Items().empty());
    EXPECT_TRUE(m_rig.Audit->Events().empty());
    EXPECT_TRUE(Session().Accounts().empty());
    EXPECT_TRUE(Session().AccountRecords().empty());

    // The reservation went with the failure: the same account can be added now.
    m_rig.Factory->OnCreate = nullptr;
    EXPECT_NO_THROW(Session().AddAccount(Form("Srv", "1"), "pw"));
}

// The compensation once left an object in the account list when the announcement failed.
TEST_F(GlobalSessionTests, AFailingAnnouncementTakesTheListedObjectBackAndDisposesIt) {
    // Throwing from an observer makes the add fail at a later point than a factory failure does:
    // the platform is built and already listed when the event goes out, so there is more to take
    // back.
    auto failing = Session().AccountsChanged().Subscribe([](const AccountsChangedEvent&) {
        throw Norv::Base::InvalidOperationException("observer failed");
    });
    EXPECT_THROW(Session().AddAccount(Form("Srv", "1"), "pw"), Norv::Base::InvalidOperationException);
    failing.Dispose();

    ASSERT_EQ(m_rig.Factory->Created().size(), 1u);
    const auto platform = m_rig.Factory->Created()[0];
    EXPECT_TRUE(platform->IsDisposed());
    EXPECT_TRUE(Session().Accounts().empty());
    // The lookup by id is checked besides the list, so that a platform which has been disposed can
    // be reached by neither way.
    EXPECT_EQ(Session().GetAccountApi(platform->AccountId()), nullptr);
    EXPECT_FALSE(m_rig.Row(platform->AccountId().ToString())->Enabled);
    EXPECT_EQ(m_rig.Password(platform->AccountId().ToString()), std::nullopt);
    EXPECT_TRUE(m_rig.Audit->Events().empty());
}

// Two adds racing for the last slot, or for the same account, once could both pass.
TEST_F(GlobalSessionTests, AnAddInFlightHoldsItsSlotAndItsAccountUntilItEnds) {
    RunWithDeadline([&] {
        // Four accounts are bound, so the add that is held in the factory below stands for the
        // fifth and last slot.
        for (int i = 1; i <= 4; ++i) Session().AddAccount(Form("Srv", std::to_string(i)), "pw");
        std::promise<void> entered;
        std::promise<void> release;
        auto released = release.get_future().share();
        // Only the first creation for login 5 stops here. The exchange turns the flag off, so the
        // retry at the end of the test passes the same callback without waiting or throwing.
        std::atomic<bool> holdOnce{true};
        m_rig.Factory->OnCreate = [&](const Repos::BrokerAccountRecord& record, FakePlatform&) {
            if (record.Login == "5" && holdOnce.exchange(false)) {
                entered.set_value();
                released.wait();
                throw Norv::Vorerev::Core::PlatformException("refused");
            }
        };
        auto first = std::async(std::launch::async, [&] { return Session().AddAccount(Form("Last", "5"), "pw"); });
        // From here on the first add is known to be inside the factory. Its account is not listed
        // yet, so whatever refuses the following adds can only be the place it has reserved.
        entered.get_future().wait();

        // Four bound plus one in flight make five, so another login finds no slot. The call must
        // also return while the first add is stuck, which means that no lock needed by other adds
        // is held during the factory call.
        EXPECT_THROW(Session().AddAccount(Form("Other", "6"), "pw"), Svc::MaxAccountsReachedException);
        // Removing one account brings the count to three bound plus one in flight. Without this
        // step the limit would refuse the next form first and the duplicate check would not be
        // reached.
        Session().RemoveAccount(Session().Accounts()[0]->AccountId());
        // " last " meets the reserved "Last" only after trimming and without regard to letter
        // case, so an add in flight is compared by the same rule as a bound account.
        EXPECT_THROW(Session().AddAccount(Form(" last ", "5"), "pw"), Svc::DuplicateAccountException);

        release.set_value();
        EXPECT_THROW(first.get(), Norv::Vorerev::Core::PlatformException);
        EXPECT_NO_THROW(Session().AddAccount(Form("Last", "5"), "pw")) << "the failed add gave its slot back";
    });
}

TEST_F(GlobalSessionTests, RacingAddsForTheLastSlotOrTheSameAccountLetExactlyOneWin) {
    RunWithDeadline([&] {
        for (int i = 1; i <= 4; ++i) Session().AddAccount(Form("Srv", std::to_string(i)), "pw");
        for (int round = 0; round < 20; ++round) {
            // Even rounds race two different logins, such as "r2" and "r2-other", for the one free
            // slot. Odd rounds race the same login, such as "r3" twice. In both cases only one add
            // may succeed.
            const bool sameAccount = round % 2 == 1;
            std::barrier start(2);
            const auto add = [&](const std::string& login) -> std::shared_ptr<Abs::IPlatformApi> {
                // The barrier lets both threads go at the same moment; started one after the
                // other, the first add would often be over before the second began.
                start.arrive_and_wait();
                try {
                    return Session().AddAccount(Form("Race", login), "pw");
                } catch (const Svc::MaxAccountsReachedException&) {
                    // Also for the same account: the limit is checked first, and the other's
                    // reservation fills the last slot.
                } catch (const Svc::DuplicateAccountException&) {
                    // A duplicate may be reported only when both threads use the same login. With
                    // different logins the loser has to be stopped by the limit.
                    EXPECT_TRUE(sameAccount);
                }
                return nullptr;
            };
            const std::string a = "r" + std::to_string(round);
            const std::string b = sameAccount ? a : a + "-other";
            auto left = std::async(std::launch::async, add, a);
            auto right = std::async(std::launch::async, add, b);
            // Both results are collected before anything is checked, so neither add is still
            // running when the list is counted and the barrier of this round goes out of scope.
            const auto wins = std::vector<std::shared_ptr<Abs::IPlatformApi>>{left.get(), right.get()};
            const auto winners = std::count_if(wins.begin(), wins.end(), [](const auto& p) { return p != nullptr; });
            ASSERT_EQ(winners, 1) << "round " << round;
            ASSERT_EQ(Session().Accounts().size(), 5u);
            // Taking the winner out again returns the session to four accounts, so the next round
            // has one free slot once more.
            Session().RemoveAccount(wins[0] ? wins[0]->AccountId() : wins[1]->AccountId());
        }
    }, std::chrono::seconds(120));
}

// The start-up load once appended every stored row: an add whose row it also read was listed
// twice, and adds checked against a table that did not yet know the stored accounts.
TEST_F(GlobalSessionTests, BeforeTheLoadAnAddCountsTheStoredAccountsAndTheLoadListsItOnce) {
    RunWithDeadline([&] {
        for (int i = 1; i <= 3; ++i) m_rig.StoreRow("s" + std::to_string(i), true, T0 + TimeSpan::FromMinutes(i));
        // The disabled row must not count. If it did, three enabled rows plus this one would leave
        // a single slot, and the second of the two adds below would be refused.
        m_rig.StoreRow("gone", false, T0);

        EXPECT_THROW(Session().AddAccount(Form(" broker-S2 ", "100s2"), "pw"), Svc::DuplicateAccountException)
            << "a stored account is a duplicate before the load too";
        const auto added = Session().AddAccount(Form("Srv", "4"), "pw");
        // The connect started by the add has to be over before Initialize runs. Otherwise the
        // count of connects further down might be taken while this one is still on its way.
        ASSERT_TRUE(Eventually([&] { return added->State() == Abs::PlatformConnectionState::Connected; }));
        Session().AddAccount(Form("Srv", "5"), "pw");
        EXPECT_THROW(Session().AddAccount(Form("Srv", "6"), "pw"), Svc::MaxAccountsReachedException)
            << "three stored and two added make five";

        // The load now finds five enabled rows: three it has never seen and two whose accounts the
        // earlier adds have already bound. It must build platforms for the first three only.
        Session().Initialize();
        Session().WaitForAutoConnect();
        std::vector<std::string> ids;
        for (const auto& platform : Session().Accounts()) ids.push_back(platform->AccountId().ToString());
        ASSERT_EQ(ids.size(), 5u);
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 5u) << "no account listed twice";
        EXPECT_EQ(Session().AccountRecords().size(), 5u);
        // The same object has to come back, not just the same id. Callers may still hold the
        // pointer that AddAccount returned, and a second platform for the account would split its
        // state in two.
        EXPECT_EQ(Session().GetAccountApi(added->AccountId()), added);
        EXPECT_EQ(m_rig.Fake(added)->CallCount(FakePlatformOperation::Connect), 1u)
            << "the load connects only what it loaded";
        EXPECT_THROW(Session().AddAccount(Form("Srv", "6"), "pw"), Svc::MaxAccountsReachedException);
    });
}

// Adds racing the start-up load: whichever runs first, no account is listed twice, the stored
// ones are all listed and the table never holds more than five.
TEST_F(GlobalSessionTests, AddsRacingTheStartUpLoadNeverListAnAccountTwiceNorMoreThanFive) {
    RunWithDeadline([&] {
        for (int i = 1; i <= 4; ++i) m_rig.StoreRow("s" + std::to_string(i), true, T0 + TimeSpan::FromMinutes(i));
        const auto drop = [&](const std::string& id) {
            // The winner's row is deleted outright. Reset leaves rows enabled, so the row would be
            // loaded in the next round as a fifth stored account and no add could win any more.
            m_rig.Db->Execute([&](Norv::Sqlite::Connection& connection, std::stop_token) {
                auto statement = connection.Prepare("DELETE FROM broker_accounts WHERE id = $id;");
                statement.Bind("$id", id);
                statement.Step();
            });
        };
        for (int round = 0; round < 1000; ++round) {
            // Odd rounds: one of the adds is a stored account typed in another letter case.
            const bool duplicate = round % 2 == 1;
            // Three parties meet here: two adds and the load. Depending on the schedule, the adds
            // are checked against the store before the load, during it or after it, and many
            // rounds are run to meet these orders.
            std::barrier start(3);
            const auto add = [&](AccountConfig form) -> std::shared_ptr<Abs::IPlatformApi> {
                start.arrive_and_wait();
                try {
                    return Session().AddAccount(form, "pw");
                } catch (const Svc::MaxAccountsReachedException&) {
                } catch (const Svc::DuplicateAccountException&) {
                }
                return nullptr;
            };
            auto left = std::async(std::launch::async, add, Form("Race", "r" + std::to_string(round)));
            auto right = std::async(std::launch::async, add,
                                    duplicate ? Form("BROKER-s3", "100s3") : Form("Race", "q" + std::to_string(round)));
            auto load = std::async(std::launch::async, [&] {
                start.arrive_and_wait();
                Session().Initialize();
            });
            // Initialize is joined first and rethrows here if the load failed. Both adds are
            // joined before the list is read, so the counts below are taken when nothing is
            // running.
            load.get();
            const std::vector<std::shared_ptr<Abs::IPlatformApi>> wins{left.get(), right.get()};

            std::vector<std::string> ids;
            for (const auto& platform : Session().Accounts()) ids.push_back(platform->AccountId().ToString());
            std::set<std::string> unique(ids.begin(), ids.end());
            // A set drops repeated ids, so a smaller set than list means that an account was
            // listed twice. For example, ids s1, s2, s2 give a list of three and a set of two.
            ASSERT_EQ(unique.size(), ids.size()) << "round " << round;
            ASSERT_EQ(ids.size(), 5u) << "round " << round << ": the four stored and exactly one add";
            for (int i = 1; i <= 4; ++i) ASSERT_EQ(unique.count("s" + std::to_string(i)), 1u) << "round " << round;
            ASSERT_EQ(Session().AccountRecords().size(), 5u) << "round " << round;
            ASSERT_EQ(std::count(wins.begin(), wins.end(), nullptr), 1) << "round " << round;
            // In odd rounds the second add repeats stored account s3 and may never win, whatever
            // the order. The single success counted above must then be the first add.
            ASSERT_TRUE(!duplicate || wins[1] == nullptr) << "round " << round;

            // The reset comes before the row is dropped, so the session has let go of the account
            // by the time its row disappears. It also makes the next Initialize load again.
            Session().Reset();
            for (const auto& win : wins) {
                if (win) drop(win->AccountId().ToString());
            }
        }
    }, std::chrono::seconds(900));
}

// A failing observer once left those before it holding an object the compensation disposed.
TEST_F(GlobalSessionTests, AFailingObserverOfTheAddMakesThoseThatHeardItHearTheRemovalToo) {
    ChangeLog before(Session());
    // The position between the two logs matters, because observers are called in the order in
    // which they subscribed: the first log hears the account, this one throws, and the last is not
    // reached. It throws for Added only, so it cannot disturb the removal that follows.
    auto failing = Session().AccountsChanged().Subscribe([](const AccountsChangedEvent& e) {
        if (e.As<AccountsChangedEvent::Added>()) throw Norv::Base::InvalidOperationException("observer failed");
    });
    ChangeLog after(Session());

    EXPECT_THROW(Session().AddAccount(Form("Srv", "1"), "pw"), Norv::Base::InvalidOperationException);
    failing.Dispose();

    ASSERT_EQ(m_rig.Factory->Created().size(), 1u);
    const std::string id = m_rig.Factory->Created()[0]->AccountId().ToString();
    EXPECT_EQ(before.Items(), (std::vector<std::string>{"Added " + id, "Removed " + id}));
    EXPECT_TRUE(after.Items().empty()) << "it never heard of the account";
    EXPECT_TRUE(m_rig.Factory->Created()[0]->IsDisposed());
    EXPECT_TRUE(Session().Accounts().empty());
}

// A failed add whose row the start-up load had read before the add took it back was listed by
// that load: a platform object for an account the user was told was not added.
TEST_F(GlobalSessionTests, AnAddThatFailsWhileTheLoadReadsItsRowIsNotListedByTheLoad) {
    RunWithDeadline([&] {
        std::promise<void> heard;
        std::promise<void> fail;
        // The observer waits on this future, which holds the add in its announcement: row
        // inserted, outcome still open. The wait is limited to 60 seconds so that a missed signal
        // lets the add end.
        std::shared_future<void> failed = fail.get_future().share();
        auto observer = Session().AccountsChanged().Subscribe([&](const AccountsChangedEvent& e) {
            if (!e.As<AccountsChangedEvent::Added>()) return;
            heard.set_value();
            failed.wait_for(std::chrono::seconds(60));
            throw Norv::Base::InvalidOperationException("observer failed");
        });
        std::future<void> add;
        // The add has inserted its row and is announcing it when the load's query runs; it fails
        // and is taken back before the load looks at its rows.
        m_rig.BrokerAccounts->AroundNextList(
            [&] {
                // The add needs a thread of its own, because the thread that runs Initialize is
                // inside this hook and must go on to the query while the add is still held in its
                // announcement.
                add = std::async(std::launch::async, [&] {
                    EXPECT_THROW(Session().AddAccount(Form("Srv", "1"), "pw"), Norv::Base::InvalidOperationException);
                });
                // The query may start only after the Added event has been heard, since the row is
                // certain to be in the store by then. This is what makes the load read a row whose
                // add will fail.
                EXPECT_EQ(heard.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
            },
            [&] {
                // The rows have been read and still show the account as enabled. Letting the add
                // fail now and joining it means that the load goes on with a result that has
                // become out of date, which it has to notice by itself.
                fail.set_value();
                add.get();
            });

        Session().Initialize();
        // The observer has to go before the last add of the test. It would set the same promise a
        // second time and throw again, so that add could not succeed.
        observer.Dispose();
        // The one platform was made by the add itself. A second would mean that the load had
        // trusted the row it read earlier.
        ASSERT_EQ(m_rig.Factory->Created().size(), 1u) << "nothing is built for the failed add's row";
        const std::string id = m_rig.Factory->Created()[0]->AccountId().ToString();
        EXPECT_TRUE(Session().Accounts().empty());
        EXPECT_TRUE(Session().AccountRecords().empty());
        EXPECT_FALSE(m_rig.Row(id)->Enabled);
        EXPECT_NO_THROW(Session().AddAccount(Form("Srv", "1"), "pw")) << "the login is free again";
    });
}

// A vault that refuses deletes while a test says so.
class ArmableVault final : public Norv::Vorerev::Credentials::ICredentialVault {
public:
    explicit ArmableVault(std::shared_ptr<Norv::Vorerev::Credentials::ICredentialVault> inner) : m_inner(std::move(inner)) {}
    // Atomic because the test switches it while session work may be running on other threads.
    std::atomic<bool> FailDelete{false};

    std::optional<std::string> Get(std::string_view key, std::stop_token token) override { return m_inner->Get(key, token); }
    void Set(std::string_view key, std::string_view value, std::stop_token token) override {
        m_inner->Set(key, value, token);
    }
    void Delete(std::string_view key, std::stop_token token) override {
        // Throws before the inner vault is asked, so the password stays where it was, as it would
        // in a vault that is locked.
        if (FailDelete) throw Norv::Base::IOException("vault is locked");
        m_inner->Delete(key, token);
    }
    bool IsInMemory() const noexcept override { return false; }

private:
    std::shared_ptr<Norv::Vorerev::Credentials::ICredentialVault> m_inner;
};

// A removal whose vault delete failed once left the password there for good.
TEST_F(GlobalSessionTests, APasswordARemovalCouldNotDeleteIsDeletedAtTheNextStart) {
    auto vault = std::make_shared<ArmableVault>(m_rig.Vault);
    // Each call builds a new session over the same stores, which stands for a restart of the
    // program: memory is lost, while rows and passwords remain. The vault that can refuse deletes
    // takes the place of the rig's own.
    const auto start = [&] {
        return std::make_shared<Svc::GlobalSession>(m_rig.BrokerAccounts, m_rig.Templates, vault, m_rig.Factory,
                                                    m_rig.Host, m_rig.Events,
                                                    std::make_shared<Svc::HedgingDefaultsProvider>(), m_rig.Clock,
                                                    m_rig.Audit, m_rig.Guard, m_rig.Modal, m_rig.Translator, m_rig.Log);
    };
    auto first = start();
    first->Initialize();
    const std::string id = first->AddAccount(Form("Srv", "1"), "pw")->AccountId().ToString();
    const std::string kept = first->AddAccount(Form("Srv", "2"), "pw2")->AccountId().ToString();
    vault->FailDelete = true;
    // The row is disabled before the vault is asked, so the account is gone although the call
    // throws. The disabled row together with the password still present is what a later start can
    // recognise as unfinished.
    EXPECT_THROW(first->RemoveAccount(AccountId(id)), Norv::Base::IOException);
    EXPECT_FALSE(m_rig.Row(id)->Enabled);
    EXPECT_EQ(m_rig.Password(id), "pw");
    EXPECT_TRUE(m_rig.Log->HasMessage(LogLevel::Warning, "The password of removed account " + id +
                                                             " is still in the vault; the next start deletes it."));
    first->Dispose();

    // A start while the vault still refuses: the load goes on, the failure is logged.
    auto second = start();
    second->Initialize();
    // Only the second account is loaded. The clean-up of left-over passwords is tried at start,
    // but its failure must not keep the user from the accounts that are still bound.
    EXPECT_EQ(second->Accounts().size(), 1u);
    EXPECT_EQ(m_rig.Password(id), "pw");
    EXPECT_TRUE(m_rig.Log->HasMessage(LogLevel::Warning,
                                      "Deleting the passwords of removed accounts failed; the next start tries again."));
    second->Dispose();

    vault->FailDelete = false;
    auto third = start();
    third->Initialize();
    // The password goes because its row is disabled. The next check is the other half of the rule:
    // a clean-up that deleted too much would lock out an account that is in use.
    EXPECT_EQ(m_rig.Password(id), std::nullopt);
    EXPECT_EQ(m_rig.Password(kept), "pw2") << "a bound account keeps its password";
    EXPECT_TRUE(m_rig.Log->HasMessage(LogLevel::Information,
                                      "Deleted the password that removed account " + id + " left in the vault."));
    third->Dispose();
}

// ---- Remove and disconnect ----

TEST_F(GlobalSessionTests, ARefusedRemoveOrDisconnectShowsOneDialogAndChangesNothing) {
    ChangeLog changes(Session());
    const auto platform = m_rig.AddConnected("Srv", "1");
    const auto id = platform->AccountId();
    // Drops the entry that binding the account wrote, so that the empty audit at the end speaks
    // for the refused calls alone.
    m_rig.Audit->Clear();

    struct Case {
        const char* Name;
        std::optional<std::string> ReasonKey;
        bool Disconnect;
        QString Body;
    };
    // A reason key selects its own text. Without one the text depends on the action, so the same
    // missing key gives one body for a removal and another for a disconnect.
    const Case cases[] = {
        {"remove, open orders", "AccountDeleteBlockedOpenOrdersBody", false,
         "This account still has open orders in the ledger. Close them before removing the account."},
        {"remove, no key", std::nullopt, false,
         "A live strategy instance is still bound to this account. End that instance first."},
        {"disconnect, no key", std::nullopt, true,
         "A live strategy instance is bound to this account, so it cannot be disconnected from here. Stop the "
         "strategy first."},
    };
    for (const auto& c : cases) {
        // The count is taken anew for each case, so exactly one more request afterwards proves a
        // single dialog per refusal, whatever the earlier cases have left in the list.
        const auto before = m_rig.Modal->Requests().size();
        const Svc::AccountGuardDecision refused{false, c.ReasonKey};
        if (c.Disconnect) {
            m_rig.Guard->Disconnect = refused;
            EXPECT_FALSE(Session().RequestUiDisconnect(id)) << c.Name;
        } else {
            m_rig.Guard->Remove = refused;
            // A refused removal neither throws nor returns a result, so the dialog is the only
            // sign of it. A refused disconnect also reports false to its caller.
            Session().RemoveAccount(id);
        }
        const auto requests = m_rig.Modal->Requests();
        ASSERT_EQ(requests.size(), before + 1) << c.Name;
        EXPECT_EQ(requests.back(), (Dialogs::ModalAlertRequest{"Cannot remove this account", c.Body, "OK", std::nullopt,
                                                              Dialogs::ModalAlertKind::NeedsAttention}))
            << c.Name;
    }
    EXPECT_EQ(Session().GetAccountApi(id), platform);
    EXPECT_EQ(platform->State(), Abs::PlatformConnectionState::Connected);
    EXPECT_TRUE(m_rig.Row(id.ToString())->Enabled);
    EXPECT_EQ(m_rig.Password(id.ToString()), "pw");
    EXPECT_EQ(changes.Items(), std::vector<std::string>{"Added " + id.ToString()});
    EXPECT_TRUE(m_rig.Audit->Events().empty());
}

TEST_F(GlobalSessionTests, ARemoveDisconnectsDisposesDisablesDeletesThenAnnouncesAndAudits) {
    ChangeLog changes(Session());
    const auto platform = m_rig.AddConnected("Srv", "1");
    // The second account is there to show that a removal touches only its target: it must still be
    // listed afterwards, as the same object.
    const auto keep = m_rig.AddConnected("Srv", "2");
    const std::string id = platform->AccountId().ToString();
    m_rig.Audit->Clear();

    Session().RemoveAccount(platform->AccountId());

    EXPECT_EQ(platform->CallCount(FakePlatformOperation::Disconnect), 1u);
    EXPECT_TRUE(platform->IsDisposed());
    EXPECT_EQ(Session().Accounts(), std::vector<std::shared_ptr<Abs::IPlatformApi>>{keep});
    EXPECT_EQ(Session().AccountRecords().size(), 1u);
    const auto row = m_rig.Row(id);
    ASSERT_TRUE(row.has_value()) << "a soft delete keeps the row";
    EXPECT_FALSE(row->Enabled);
    EXPECT_EQ(m_rig.Password(id), std::nullopt);
    EXPECT_EQ(changes.Items().back(), "Removed " + id);
    EXPECT_EQ(m_rig.Audit->Events(), (std::vector<AuditEvent>{{AuditStamp, "account.removed", "id=" + id, {}}}));

    // An id that is not bound is still disabled, its key deleted, announced and audited.
    m_rig.StoreRow("stale", true, T0);
    // The row was stored after the session was built and Initialize was not called, so this id has
    // no platform. The password is put under the session's own key so that the removal can find
    // it.
    m_rig.Vault->Set(Svc::GlobalSession::CredentialKey("stale"), "old");
    Session().RemoveAccount(AccountId("stale"));
    EXPECT_FALSE(m_rig.Row("stale")->Enabled);
    EXPECT_EQ(m_rig.Password("stale"), std::nullopt);
    EXPECT_EQ(changes.Items().back(), "Removed stale");
    EXPECT_EQ(m_rig.Audit->Actions(), (std::vector<std::string>{"account.removed", "account.removed"}));
}

TEST_F(GlobalSessionTests, ADisconnectStillRunningAfterFiveSecondsIsCancelledAndTheRemoveGoesOn) {
    RunWithDeadline([&] {
        const auto platform = m_rig.AddConnected("Srv", "1");
        const auto door = platform->Block(FakePlatformOperation::Disconnect);
        auto remove = std::async(std::launch::async, [&] { Session().RemoveAccount(platform->AccountId()); });
        // The disconnect must be running before the clock moves, as the test is about ending one
        // that is stuck. Advancing earlier would not show that.
        door->WaitUntilEntered();
        m_rig.Clock->Advance(TimeSpan::FromSeconds(5));
        // The removal finishes while the door is still shut, so it was the time limit that ended
        // the wait, not a disconnect that completed. The door is opened only after the checks.
        remove.get();
        EXPECT_TRUE(platform->IsDisposed());
        EXPECT_FALSE(m_rig.Row(platform->AccountId().ToString())->Enabled);
        EXPECT_TRUE(m_rig.Log->HasMessage(LogLevel::Warning, "Disconnect during remove failed for account " +
                                                                 platform->AccountId().ToString() +
                                                                 "; proceeding with removal."));
        door->Release();
    });
}

// A failed store delete once left a dead account on the screens with no announcement.
TEST_F(GlobalSessionTests, ARemoveWhoseStoreDeleteFailsStillAnnouncesButAuditsNothing) {
    ChangeLog changes(Session());
    const auto platform = m_rig.AddConnected("Srv", "1");
    const std::string id = platform->AccountId().ToString();
    m_rig.Audit->Clear();
    // The failure is switched on after the account has been bound, so it meets the removal when
    // the platform is already being taken down and can no longer be handed back.
    m_rig.BrokerAccounts->FailDelete = true;

    EXPECT_THROW(Session().RemoveAccount(platform->AccountId()), Norv::Base::IOException);

    // Disposal and announcement happen although the store failed, since a disposed platform must
    // not stay on show. The audit entry is left out because the removal did not complete in the
    // store.
    EXPECT_EQ(changes.Items().back(), "Removed " + id);
    EXPECT_TRUE(Session().Accounts().empty());
    EXPECT_TRUE(platform->IsDisposed());
    EXPECT_TRUE(m_rig.Audit->Events().empty());
}

TEST_F(GlobalSessionTests, AUiDisconnectKeepsTheAccountBoundAndAuditsOnlyWhenItHappened) {
    const auto platform = m_rig.AddConnected("Srv", "1");
    const std::string id = platform->AccountId().ToString();
    m_rig.Audit->Clear();

    // An id that is not bound gives false, not an exception. Nothing was disconnected, so nothing
    // is audited.
    EXPECT_FALSE(Session().RequestUiDisconnect(AccountId("not-bound")));
    EXPECT_TRUE(m_rig.Audit->Events().empty());

    // One failure is queued and the next Disconnect uses it up. The first request therefore throws
    // and the same request right after it succeeds, which gives a failed and a successful
    // disconnect on one account.
    platform->EnqueueFailure(FakePlatformOperation::Disconnect, Norv::Vorerev::Core::PlatformException("stuck"));
    EXPECT_THROW(Session().RequestUiDisconnect(platform->AccountId()), Norv::Vorerev::Core::PlatformException);
    EXPECT_TRUE(m_rig.Audit->Events().empty());

    EXPECT_TRUE(Session().RequestUiDisconnect(platform->AccountId()));
    EXPECT_EQ(platform->State(), Abs::PlatformConnectionState::Disconnected);
    EXPECT_EQ(Session().GetAccountApi(platform->AccountId()), platform);
    EXPECT_EQ(Session().AccountRecords().size(), 1u);
    EXPECT_EQ(m_rig.Audit->Events(),
              (std::vector<AuditEvent>{{AuditStamp, "account.ui_disconnected", "id=" + id, {}}}));
}

TEST_F(GlobalSessionTests, LookupNeedsAnExactNonBlankId) {
    const auto platform = m_rig.AddConnected("Srv", "1");
    const std::string id = platform->AccountId().ToString();
    EXPECT_EQ(Session().GetAccountApi(AccountId(id)), platform);
    std::string upper = id;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, and plain char may be signed.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& other : {AccountId(), AccountId(""), AccountId("  "), AccountId(upper)}) {
        EXPECT_EQ(Session().GetAccountApi(other), nullptr) << other;
    }
}

// ---- Test connection ----

TEST_F(GlobalSessionTests, ATestConnectionReportsTheAccountOrFailsAndLeavesNoTraceEitherWay) {
    ChangeLog changes(Session());
    const auto result = Session().TryConnectPreview(Form("Srv", "1"), "right-password");
    // The factory keeps previews in a list apart from the platforms made for bound accounts. That
    // is how the test can show at the end that no regular platform was created.
    ASSERT_EQ(m_rig.Factory->Previews().size(), 1u);
    const auto preview = m_rig.Factory->Previews()[0];
    EXPECT_EQ(result.Info.Leverage, 100);
    EXPECT_EQ(result.NetworkRtt, TimeSpan::FromMilliseconds(42));
    EXPECT_TRUE(preview->IsDisposed());
    // The preview has a generated id of the same form as a bound account, so the keys and log
    // lines built from it cannot meet those of an existing account.
    EXPECT_THAT(preview->AccountId().ToString(), ::testing::MatchesRegex("[0-9a-f]{32}"));

    try {
        Session().TryConnectPreview(Form("Srv", "1"), "wrong");
        FAIL() << "a wrong password fails";
    } catch (const Norv::Vorerev::Core::PlatformException& e) {
        EXPECT_STREQ(e.what(), "Invalid account or password.");
    }
    const auto failed = m_rig.Factory->Previews()[1];
    EXPECT_TRUE(failed->IsDisposed());
    // The key is looked up under the id of the failed preview itself. The failure path has to
    // leave the vault as empty as the successful one does.
    EXPECT_EQ(m_rig.Vault->Get(Svc::GlobalSession::CredentialKey(failed->AccountId().ToString())), std::nullopt);
    EXPECT_EQ(m_rig.RowCount(), 0u);
    EXPECT_TRUE(Session().Accounts().empty());
    EXPECT_TRUE(changes.Items().empty());
    EXPECT_TRUE(m_rig.Audit->Events().empty());
    EXPECT_TRUE(m_rig.Factory->Created().empty());
}

// ---- Reset and shut-down ----

TEST_F(GlobalSessionTests, AResetAnnouncesEveryRemovalInOrderAndTheNextInitializeLoadsAgain) {
    ChangeLog changes(Session());
    Session().Initialize();
    const auto a = m_rig.AddConnected("Srv", "1");
    const auto b = m_rig.AddConnected("Srv", "2");
    const std::string idA = a->AccountId().ToString(), idB = b->AccountId().ToString();
    m_rig.Audit->Clear();

    Session().Reset();

    // The removals follow the order in which the accounts were bound. Both observers' lists and
    // this test rely on every account getting its own event, not one event for the whole reset.
    EXPECT_EQ(changes.Items(),
              (std::vector<std::string>{"Added " + idA, "Added " + idB, "Removed " + idA, "Removed " + idB}));
    EXPECT_TRUE(a->IsDisposed());
    EXPECT_TRUE(b->IsDisposed());
    EXPECT_EQ(a->CallCount(FakePlatformOperation::Disconnect), 1u);
    EXPECT_TRUE(Session().Accounts().empty());
    EXPECT_TRUE(m_rig.Row(idA)->Enabled) << "a reset writes nothing";
    EXPECT_EQ(m_rig.Password(idA), "pw");
    EXPECT_TRUE(m_rig.Audit->Events().empty()) << "nothing ran, so nothing was detached";

    // The reset has also cleared the mark that makes a repeated Initialize do nothing. Both rows
    // are still enabled, so both accounts come back.
    Session().Initialize();
    EXPECT_EQ(Session().Accounts().size(), 2u);
    Session().WaitForAutoConnect();
}

TEST_F(GlobalSessionTests, DisposeAnnouncesNothingAndASecondDisposeDoesNothing) {
    ChangeLog changes(Session());
    const auto a = m_rig.AddConnected("Srv", "1");
    // The disconnect fails on purpose: Dispose must log this, go on to dispose the platform and
    // not let the exception out.
    a->EnqueueFailure(FakePlatformOperation::Disconnect, Norv::Vorerev::Core::PlatformException("gone"));
    Session().Dispose();
    Session().Dispose();
    // The one entry is the Added event from binding. Reset reports each removal, whereas Dispose
    // is silent, and the count would be two if it announced as well.
    EXPECT_EQ(changes.Items().size(), 1u);
    EXPECT_EQ(a->DisposeCount(), 1u);
    EXPECT_TRUE(m_rig.Log->HasMessage(LogLevel::Warning, "Failed to disconnect account '" + a->AccountId().ToString() +
                                                             "' during session dispose."));
}

TEST_F(GlobalSessionTests, ResettingWhileAStrategyRunsDetachesItBeforeAnyAccountIsDisconnected) {
    RunWithDeadline([&] {
        Session().Initialize();  // the default template
        const auto a = m_rig.AddConnected("Srv", "1");
        const auto b = m_rig.AddConnected("Srv", "2");
        for (const auto& platform : {a, b}) {
            // Platform states, host events and audit entries go into the same list of steps, so
            // their order can be compared. The id is captured by value because the loop variable
            // is gone when the state changes, and Release keeps the observer active after this
            // statement.
            platform->ConnectionStates().Subscribe([&, id = platform->AccountId().ToString()](
                                                       const Abs::PlatformConnectionState& state) {
                if (state == Abs::PlatformConnectionState::Disconnected) m_rig.Steps.Add("disconnected " + id);
            }).Release();
        }
        auto lifecycle = m_rig.Events->LifecycleEvents().Subscribe([&](const Engine::StrategyLifecycleEvent& e) {
            if (std::holds_alternative<Engine::StrategyLifecycleEvent::Detached>(e.Get())) m_rig.Steps.Add("host detached");
        });
        const auto id = Session().StartHedgingStrategy(m_rig.HedgingRequest({a, b}));
        ASSERT_TRUE(m_rig.Host->IsRunning());

        Session().Reset();

        const auto steps = m_rig.Steps.Steps();
        const auto detached = std::find(steps.begin(), steps.end(), "audit strategy.detached reason=session_teardown");
        ASSERT_NE(detached, steps.end());
        // The search stops at the audit entry, so getting that position back means that nothing
        // was found. Any other result means that the host's release came earlier.
        EXPECT_NE(std::find(steps.begin(), detached, "host detached"), detached) << "the host released it first";
        for (auto it = steps.begin(); it != detached; ++it) EXPECT_THAT(*it, ::testing::Not(::testing::StartsWith("disconnected")));
        // Together with the loop above this settles the order: no account went down before the
        // detach was recorded, and both did afterwards.
        EXPECT_EQ(std::count_if(detached, steps.end(), [](const std::string& s) { return s.starts_with("disconnected"); }), 2);
        EXPECT_FALSE(m_rig.Host->IsRunning());
        // The stored instance keeps its Live state. A detach only takes the strategy out of this
        // session, while ending it would have changed the record.
        EXPECT_EQ(m_rig.Instances->GetById(id)->Lifecycle, "Live") << "detached, not ended";
        EXPECT_EQ(Session().CurrentConfig(), nullptr);
    });
}

// The engine once wrote the role of an account on no leg as the number 0.
TEST_F(GlobalSessionTests, ADisconnectOfAnAccountOnNoLegIsWrittenWithRoleUnknown) {
    RunWithDeadline([&] {
        Session().Initialize();  // the default template
        const auto a = m_rig.AddConnected("Srv", "1");
        const auto b = m_rig.AddConnected("Srv", "2");
        const auto spare = m_rig.AddConnected("Srv", "3");
        const auto id = Session().StartHedgingStrategy(m_rig.HedgingRequest({a, b, spare}));
        // The disconnect must find the strategy already running. If the account dropped while it
        // was still starting, the event might not be written for this instance.
        ASSERT_TRUE(Eventually([&] { return m_rig.Host->CurrentStatus() == Engine::StrategyInstanceStatus::WaitingEntry; }));

        spare->SetState(Abs::PlatformConnectionState::Disconnected);

        std::vector<std::string> payloads;
        // The ledger entry is written some time after the state change, so it is polled. The
        // payloads are kept outside the lambda for the check that follows.
        ASSERT_TRUE(Eventually([&] {
            payloads = m_rig.LedgerPayloads(id, "account.disconnected");
            return !payloads.empty();
        }));
        EXPECT_THAT(payloads[0], ::testing::HasSubstr(R"("account":")" + spare->AccountId().ToString() +
                                                      R"(","role":"Unknown",)"));
        // Stops the strategy before the test ends, so that the engine is not still working on
        // accounts and stores of a rig that is being destroyed.
        Session().StopStrategy(Engine::StopReason::UserStop);
    });
}

} // namespace
