// The Home tab's view model over the real local trading session (in-memory state database, vault,
// strategy host, FakePlatforms), the real strategy-instance service and a scripted execution log,
// with a UI queue run by hand.

#include "../services/SessionTestSupport.h"
#include "HistoryTestSupport.h"
#include "HomeTestSupport.h"

#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceLegCloser.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstancesService.h"
#include "Norv/Base/ObservableHub.h"
#include "Norv/Vorerev/App/ViewModels/Home/VorerevTerminalViewModel.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetsRepository.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <thread>

namespace {

using namespace Norv::SessionTesting;
using Norv::Testing::ManualUiQueue;
using Norv::Testing::NotifyRecorder;
using Norv::Testing::OperationBlocker;
using Norv::Testing::Home::AccountLogReader;
using Norv::Testing::Home::FinishOffThreadWork;
using Norv::Testing::Home::LedgerOf;
using Norv::Testing::Home::LedgerSet;
using Norv::Testing::Home::PumpUntil;
using Norv::Testing::Home::Settle;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::AsyncRelayCommand;
using Norv::Vorerev::App::ViewModels::Home::AccountFormDialogViewModel;
using Norv::Vorerev::App::Services::ExecSetRow;
using Norv::Vorerev::App::ViewModels::Home::TerminalAccountItem;
using Norv::Vorerev::App::ViewModels::Home::VorerevTerminalViewModel;
using Status = Svc::ExecSetStatus;

// Builds the model over a real session and replaces the ledger reader and the UI queue with ones
// the test controls. The order matters: Store accounts, then Init, then WithInstances if
// strategies are needed, then queue ledger answers on m_reader, and only then call Model(),
// because constructing the model already starts the first load.
class TerminalViewModelTest : public ::testing::Test {
protected:
    // The expected texts in the tests, such as "2 sets", are English, so the language is fixed
    // before the model exists.
    TerminalViewModelTest() { m_settings.SetLanguage(AppLanguage::English); }
    ~TerminalViewModelTest() override {
        // Teardown goes from the user to what it uses: the model first, then work still running
        // off the thread, then the instance service with the UI work it leaves queued, and last
        // the session they all rely on.
        DisposeModel();
        FinishOffThreadWork(m_ui.get());
        if (m_instances) {
            m_instances->Dispose();
            m_ui->Drain();
        }
        m_rig.Session->Dispose();
    }

    // A bound account as an earlier run stored it; accounts list in the order they were stored.
    void Store(const std::string& id, const std::string& login, const std::string& company, const std::string& server,
               const std::string& platform = "mt4") {
        Repos::BrokerAccountRecord row;
        row.Id = id;
        row.DisplayName = id;
        row.CompanyName = company;
        row.Platform = platform;
        row.Server = server;
        row.Login = login;
        // Each account gets a creation time one minute after the previous one, the first at T0
        // plus one minute, so the order by creation time equals the order of the Store calls.
        row.CreatedAt = row.UpdatedAt = T0 + TimeSpan::FromMinutes(static_cast<int>(++m_stored));
        m_rig.RealAccounts->Insert(row);
    }
    // Waits for the automatic connection to end, so that its account changes do not arrive in the
    // middle of a test. Accounts must be stored before this call to be part of that start.
    void Init() {
        m_rig.Session->Initialize();
        m_rig.Session->WaitForAutoConnect();
    }
    // Must run before the first Model() call: the model receives m_instances in its constructor,
    // and a service made later would not reach it.
    void WithInstances() {
        m_instances = std::make_shared<Svc::StrategyInstancesService>(
            m_rig.Session, m_rig.Instances, std::make_shared<Repos::ExecutionSetsRepository>(m_rig.Db), m_rig.Orders,
            m_rig.Clock, Norv::Base::NullLogger(), m_rig.Modal, m_rig.Translator, m_ui);
        m_instances->EnsureInitialized();
        // Runs what the initialization posted to the queue, so that a test starts with that work
        // already done.
        m_ui->Drain();
    }

    // Created on first use, so that a test can queue ledger answers beforehand. After DisposeModel
    // the next call builds a fresh model with none of the earlier one's state, while the session,
    // the settings and the reader stay the same.
    VorerevTerminalViewModel& Model() {
        if (!m_model) {
            m_model = std::make_unique<VorerevTerminalViewModel>(
                m_rig.Session, &m_settings,
                [this] { return new AccountFormDialogViewModel(&m_settings, m_rig.Session, nullptr, m_rig.Clock); },
                nullptr, nullptr, m_reader, m_instances, [this](const QString& id) { m_opened.push_back(id); },
                nullptr, m_ui);
        }
        return *m_model;
    }
    void DisposeModel() {
        if (!m_model) return;
        // waitFor runs a nested event loop until the disposal ends. A test that holds a load at a
        // blocker must release it first or start the disposal itself, as the disposal tests do.
        QCoro::waitFor(m_model->DisposeAsync());
        m_model.reset();
    }
    // Until every ledger load has ended and its rows are shown.
    void Loaded() {
        // ASSERT_TRUE leaves only this helper when the wait runs out; the calling test goes on and
        // fails at its next expectation.
        ASSERT_TRUE(PumpUntil(m_ui.get(), [&] { return Model().PendingLoadCount() == 0; }));
    }

    // Indexes the full account list, not the filtered one, so a search or platform filter does not
    // shift the positions.
    TerminalAccountItem* Account(int index) { return static_cast<TerminalAccountItem*>(Model().Accounts()->At(index)); }
    // Indexes the sets as shown, after the status filter. The cast is unchecked, so the index must
    // be within the list.
    ExecSetRow* SetRow(int index) { return static_cast<ExecSetRow*>(Model().Sets()->At(index)); }
    // Serves both lists by testing the type of each row. For an account, Id() is the login and not
    // the record id: the account stored as "a1" with login "1001" is listed as "1001".
    std::vector<std::string> Ids(Norv::Vorerev::App::RowListModel* list) {
        std::vector<std::string> ids;
        for (QObject* object : list->Rows()) {
            if (auto* account = qobject_cast<TerminalAccountItem*>(object)) ids.push_back(account->Id().toStdString());
            if (auto* set = qobject_cast<ExecSetRow*>(object)) ids.push_back(set->Id().toStdString());
        }
        return ids;
    }
    // One character per shown row: 'S' selected and expanded, 'E' expanded only, 's' selected
    // only, '.' neither. "ES" thus means two open rows with the second one selected.
    std::string Expanded() {
        std::string marks;
        for (QObject* object : Model().Sets()->Rows()) {
            const auto* set = static_cast<ExecSetRow*>(object);
            marks += set->IsExpanded() ? (set->IsSelected() ? 'S' : 'E') : (set->IsSelected() ? 's' : '.');
        }
        return marks;
    }
    // A row that never passed through the ledger, for tests that need exact statuses and leg
    // counts.
    ExecSetRow* HandMade(const QString& id, Norv::Vorerev::App::Services::ExecSetStatus status, int legs) {
        Norv::Vorerev::App::Services::ExecSetDto dto;
        dto.Id = id.toStdString();
        dto.Status = status;
        std::vector<Norv::Vorerev::App::Services::ExecOrderRow*> orders;
        for (int i = 0; i < legs; ++i) orders.push_back(Norv::Vorerev::App::Services::ExecOrderRow::FromDto({}));
        auto* set = ExecSetRow::FromDto(dto, orders, nullptr, &m_owner);
        // Each order becomes a child of its set, and the set is a child of m_owner, so deleting
        // the set deletes its legs with it.
        for (auto* order : orders) order->setParent(set);
        return set;
    }

    SessionRig m_rig;
    // The model holds a raw pointer to these settings. They are declared before m_model, so they
    // are destroyed after it.
    AppSettingsViewModel m_settings;
    std::shared_ptr<ManualUiQueue> m_ui = std::make_shared<ManualUiQueue>();
    std::shared_ptr<AccountLogReader> m_reader = std::make_shared<AccountLogReader>();
    std::shared_ptr<Svc::StrategyInstancesService> m_instances;
    std::unique_ptr<VorerevTerminalViewModel> m_model;
    // Instance ids the model asked to open, in the order of the requests.
    std::vector<QString> m_opened;
    QObject m_owner;
    std::size_t m_stored = 0;
};

// Each case leaves out one required input and passes the other two, so the parameter named in the
// exception can only come from that input.
TEST_F(TerminalViewModelTest, TheThreeRequiredInputsAreNamedWhenMissing) {
    const auto factory = [] { return static_cast<AccountFormDialogViewModel*>(nullptr); };
    struct Case {
        std::shared_ptr<Svc::IGlobalSession> Session;
        AppSettingsViewModel* Settings;
        VorerevTerminalViewModel::BindFormFactory Factory;
        std::string Name;
    };
    const Case cases[] = {
        {nullptr, &m_settings, factory, "brokerSession"},
        {m_rig.Session, nullptr, factory, "settings"},
        {m_rig.Session, &m_settings, nullptr, "bindFormFactory"},
    };
    for (const Case& c : cases) {
        try {
            VorerevTerminalViewModel vm(c.Session, c.Settings, c.Factory);
            // Reached only when the constructor accepted the missing input. An exception of
            // another type is not caught here and fails the test on its own.
            ADD_FAILURE() << c.Name << " was not required";
        } catch (const Norv::Base::ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), c.Name);
        }
    }
    // Without the instance service the strategy commands do not exist.
    Init();
    // WithInstances was not called, so the model was built with a null instance service.
    EXPECT_EQ(Model().OpenInstanceDetailCommand(), nullptr);
    EXPECT_EQ(Model().PauseStrategyCommand(), nullptr);
    EXPECT_EQ(Model().StopStrategyCommand(), nullptr);
    EXPECT_TRUE(Model().HasNoActiveStrategies());
}

TEST_F(TerminalViewModelTest, SearchAndPlatformFilterKeepTheMatchingAccountsInOrder) {
    Store("a1", "82749301", "FXTM", "FXTM-Real07");
    Store("a2", "10288417", "IC Markets", "ICMarkets-Live22", "mt4");
    Store("a3", "70034182", "Live Capital", "Pepper-Demo");
    Store("a4", "30192847", "Exness", "Exness-Real4", "mt4");
    Init();
    auto& vm = Model();
    // The store keeps MetaTrader 4 accounts only; the first row plays a MetaTrader 5 one.
    Account(0)->SetPlatform("MT5");
    EXPECT_EQ(Account(1)->Platform(), "MT4");
    EXPECT_EQ(Ids(vm.Accounts()), (std::vector<std::string>{"82749301", "10288417", "70034182", "30192847"}));
    // With no search text and the platform filter at its initial value, the filtered list equals
    // the full one.
    EXPECT_EQ(Ids(vm.FilteredAccounts()), Ids(vm.Accounts()));
    EXPECT_TRUE(vm.IsAllSelected());

    // Trimmed, anywhere in login, broker or server, in any letter case.
    vm.SetSearchText(QStringLiteral("  live "));
    // "live" is found in the server "ICMarkets-Live22" of the second account and in the broker
    // name "Live Capital" of the third, which shows that one term is tried against each field.
    EXPECT_EQ(Ids(vm.FilteredAccounts()), (std::vector<std::string>{"10288417", "70034182"}));
    vm.SetSearchText(QStringLiteral("4192"));
    // "4192" comes close to the login 30192847, which contains "0192", but no field holds the term
    // itself, so nothing is kept.
    EXPECT_TRUE(Ids(vm.FilteredAccounts()).empty());
    vm.SetSearchText(QStringLiteral("9301"));
    EXPECT_EQ(Ids(vm.FilteredAccounts()), (std::vector<std::string>{"82749301"}));
    vm.SetSearchText(QString());
    EXPECT_EQ(vm.SearchText(), "");
    // A null string is stored as an empty one, so a reader of SearchText does not have to tell the
    // two apart.
    EXPECT_FALSE(vm.SearchText().isNull());

    NotifyRecorder names(&vm);
    vm.SetPlatformFilterCommand()->Execute(QStringLiteral("mt4"));
    // Only the first four notifications are compared, so others may follow. The filter itself is
    // announced before the three flags derived from it.
    EXPECT_EQ(names.Names().mid(0, 4), (QStringList{"PlatformFilter", "IsAllSelected", "IsMt4Selected", "IsMt5Selected"}));
    EXPECT_TRUE(vm.IsMt4Selected());
    EXPECT_EQ(Ids(vm.FilteredAccounts()), (std::vector<std::string>{"10288417", "70034182", "30192847"}));
    vm.SetPlatformFilter(QStringLiteral("MT5"));
    EXPECT_EQ(Ids(vm.FilteredAccounts()), (std::vector<std::string>{"82749301"}));
    // No trim here: a trailing blank matches no platform.
    vm.SetPlatformFilter(QStringLiteral("MT4 "));
    EXPECT_FALSE(vm.IsAllSelected() || vm.IsMt4Selected() || vm.IsMt5Selected());
    EXPECT_TRUE(Ids(vm.FilteredAccounts()).empty());
    // A command parameter without a value resets the filter to "All" instead of storing an empty
    // platform that would match nothing.
    vm.SetPlatformFilterCommand()->Execute(QVariant());
    EXPECT_EQ(vm.PlatformFilter(), "All");
    vm.SetPlatformFilter(QStringLiteral("all"));
    EXPECT_TRUE(vm.IsAllSelected());
    EXPECT_EQ(Ids(vm.FilteredAccounts()).size(), 4u);
}

// The search once folded only A to Z, so "SOCIÉTÉ" did not find "Société".
TEST_F(TerminalViewModelTest, TheSearchFoldsLetterCaseBeyondAscii) {
    // The three accounts hold accented Latin, a sharp s and Greek in the broker name, while their
    // server names are plain ASCII. A term can therefore match through either field.
    Store("a1", "82749301", "Société Générale", "SG-Real");
    Store("a2", "10288417", "Straße Markets", "Strasse-Live");
    Store("a3", "70034182", "ΑΛΦΑ Brokers", "Alpha-Demo");
    Init();
    auto& vm = Model();
    struct Case {
        const char* Term;
        std::vector<std::string> Kept;
    };
    // "strasse" is found through the server "Strasse-Live", so that case does not show ß being
    // folded to "ss". "é" keeps only the first account although all three contain a plain "e", so
    // accents are not dropped. The Cyrillic "ё" looks like a Latin letter but matches none.
    const Case cases[] = {
        {"SOCIÉTÉ", {"82749301"}},
        {"société", {"82749301"}},
        {"  GÉNÉRALE ", {"82749301"}},
        {"é", {"82749301"}},
        {"STRAßE", {"10288417"}},
        {"strasse", {"10288417"}},
        {"αλφα", {"70034182"}},
        {"ΑλΦα bro", {"70034182"}},
        {"ALPHA", {"70034182"}},
        {"e", {"82749301", "10288417", "70034182"}},
        {"ё", {}},
    };
    for (const auto& c : cases) {
        // The terms are UTF-8 literals and have to be decoded as such for the letters beyond ASCII
        // to arrive intact.
        vm.SetSearchText(QString::fromUtf8(c.Term));
        EXPECT_EQ(Ids(vm.FilteredAccounts()), c.Kept) << c.Term;
    }
}

TEST_F(TerminalViewModelTest, AnAccountsChangeReplacesEveryRowAndSelectsTheFirstShown) {
    Store("a1", "1001", "Alpha", "Alpha-Live");
    Store("a2", "1002", "Beta", "Beta-Live");
    Init();
    auto& vm = Model();
    Loaded();
    vm.SetSearchText("beta");
    // With the search at "beta" the first filtered row is the second account, so the selection
    // differs from the default first row and the later checks can tell whether it was kept.
    vm.SelectAccountCommand()->Execute(QVariant::fromValue<QObject*>(vm.FilteredAccounts()->At(0)));
    ASSERT_EQ(vm.SelectedAccount()->Id(), "1002");
    // A QPointer turns null when its object is deleted, which lets the test see the release below
    // without touching freed memory.
    QPointer<TerminalAccountItem> old = vm.SelectedAccount();
    vm.SelectAccountCommand()->Execute(QVariant());
    EXPECT_EQ(vm.SelectedAccount(), old) << "a null parameter does nothing";

    m_rig.Session->AddAccount(Form("Gamma-Live", "1003"), "pw");
    // The session has three accounts by now, but the list still shows two, because the change only
    // takes effect when the queue is drained.
    EXPECT_EQ(vm.Accounts()->Count(), 2) << "handed to the UI queue";
    m_ui->Drain();
    EXPECT_EQ(Ids(vm.Accounts()), (std::vector<std::string>{"1001", "1002", "1003"}));
    // The search survives the rebuild: "1001" and "1003" are in the full list but do not match
    // "beta".
    EXPECT_EQ(Ids(vm.FilteredAccounts()), (std::vector<std::string>{"1002"}));
    // The same account, but a new row: the old one is released.
    EXPECT_NE(vm.SelectedAccount(), old.data());
    EXPECT_EQ(vm.SelectedAccount()->Id(), "1002");
    EXPECT_TRUE(old->IsDisposed());
    Settle(m_ui.get());
    // Objects given to deleteLater wait for an event loop, and pumping by hand does not run those
    // deletions. Sending the DeferredDelete events explicitly does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());

    // The search is cleared first, so that when the selected account goes there are other shown
    // rows to fall back on; the first of them, "1001", takes the selection.
    vm.SetSearchText("");
    m_rig.Session->RemoveAccount(AccountId("a2"));
    m_ui->Drain();
    EXPECT_EQ(Ids(vm.Accounts()), (std::vector<std::string>{"1001", "1003"}));
    EXPECT_EQ(vm.SelectedAccount()->Id(), "1001");
}

TEST_F(TerminalViewModelTest, CachedSetsShowAtOnceAndTheLoadReplacesThemKeepingSelectionAndExpansion) {
    Store("a1", "1001", "Alpha", "Alpha-Live");
    Store("a2", "1002", "Beta", "Beta-Live");
    Init();
    // Answers for one account are used in the order they were pushed: this one for the load at
    // construction, the next one for the load when the account is selected again.
    m_reader->Push("a1", LedgerOf({LedgerSet("s1", Status::Running, {"a1", "a2"}),
                                    LedgerSet("s2", Status::Completed, {"a1"})}));
    m_reader->Push("a1", LedgerOf({LedgerSet("s3", Status::Running, {"a1"}), LedgerSet("s1", Status::Completed, {"a1"}),
                                    LedgerSet("s2", Status::Completed, {"a1"})}));
    auto& vm = Model();
    Loaded();
    EXPECT_EQ(m_reader->Queries()[0].MaxSets, 50);
    EXPECT_FALSE(m_reader->Queries()[0].Since.has_value());
    EXPECT_EQ(m_reader->Queries()[0].AccountId, std::optional<std::string>("a1")) << "by record id, not login";
    EXPECT_EQ(Ids(vm.Sets()), (std::vector<std::string>{"s1", "s2"}));
    // After a first load the first set is selected and expanded, the others are collapsed.
    EXPECT_EQ(Expanded(), "S.");
    EXPECT_EQ(vm.SetsCountText(), "2 sets");
    // Orders are counted as legs over the shown sets: two in s1 and one in s2.
    EXPECT_EQ(vm.OrdersCountText(), "3 orders");
    EXPECT_EQ(SetRow(0)->Legs()[1]->Side(), Norv::Vorerev::App::Services::ExecSide::Sell);
    EXPECT_EQ(SetRow(0)->StatusText(), "running");
    vm.ToggleSetCommand()->Execute(QVariant::fromValue<QObject*>(SetRow(1)));
    // Toggling s2 selects and expands it, while s1 loses the selection but stays open.
    EXPECT_EQ(Expanded(), "ES");

    // The other account (held at the ledger), then back: the cached rows at once, the selection
    // of the reload first (a reload starts collapsed), then the new rows with it carried over.
    auto held = std::make_shared<OperationBlocker>();
    // This load is never released, so Loaded() further down can finish only because selecting the
    // first account again cancels it.
    m_reader->Push("a2", LedgerOf({LedgerSet("b1", Status::Running, {"a2"})}), held);
    vm.SetSelectedAccount(Account(1));
    // The second account has no cached rows yet, so the list is emptied at once instead of showing
    // the first account's sets during the load.
    EXPECT_TRUE(Ids(vm.Sets()).empty());
    EXPECT_FALSE(vm.HasSelectedSet());
    // Makes sure the load is really under way at the ledger before the selection moves on;
    // otherwise it might be cancelled before it started.
    held->WaitUntilEntered(1);
    const QList<ExecSetRow*> cached = vm.CachedSets("a1");
    vm.SetSelectedAccount(Account(0));
    EXPECT_EQ(Ids(vm.Sets()), (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(vm.SelectedSet(), cached[0]);
    EXPECT_EQ(Expanded(), "S.");
    // Setting the selection directly does not expand the row, unlike ToggleSetCommand: s2 becomes
    // 's' while s1 stays open.
    vm.SetSelectedSet(cached[1]);
    EXPECT_EQ(Expanded(), "Es");
    QPointer<ExecSetRow> replaced = cached[0];
    // Losing its settings makes a row announce its status text again, so a count of one shows that
    // the replaced row was detached exactly once.
    QSignalSpy detached(cached[0], &ExecSetRow::StatusTextChanged);
    Loaded();
    // The reload returns s3 in front of the old two. Selection and expansion follow the set ids,
    // not the positions, so they move down by one row.
    EXPECT_EQ(Ids(vm.Sets()), (std::vector<std::string>{"s3", "s1", "s2"}));
    EXPECT_EQ(Expanded(), ".ES") << "the new s2 selected and expanded, the new s1 expanded as the old one was";
    EXPECT_NE(vm.SelectedSet(), cached[1]);
    EXPECT_EQ(vm.SelectedSet()->Settings(), &m_settings);
    EXPECT_EQ(detached.count(), 1) << "the replaced row left the settings object";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(replaced.isNull()) << "and was released";
    // The other account's held load was cancelled by the new selection and left its cache alone.
    EXPECT_TRUE(vm.CachedSets("a2").isEmpty());
}

TEST_F(TerminalViewModelTest, AStaleLoadNeverReplacesTheRowsOfTheAccountNowSelected) {
    Store("a1", "1001", "Alpha", "Alpha-Live");
    Store("a2", "1002", "Beta", "Beta-Live");
    Init();
    // The first account's first load is deaf to its cancellation and answers last.
    auto late = std::make_shared<OperationBlocker>();
    // The last argument makes the read ignore its stop token, so it still delivers rows after the
    // account has changed.
    m_reader->Push("a1", LedgerOf({LedgerSet("old", Status::Completed, {"a1"})}), late, true);
    m_reader->Push("a2", LedgerOf({LedgerSet("b1", Status::Failed, {"a2"})}));
    auto& vm = Model();
    late->WaitUntilEntered(1);
    vm.SetSelectedAccount(Account(1));
    // Waits for the row itself rather than through Loaded(), since the first account's read is
    // still held and has not ended.
    ASSERT_TRUE(PumpUntil(m_ui.get(), [&] { return vm.Sets()->Count() == 1; }));
    late->Release();
    Loaded();
    EXPECT_EQ(Ids(vm.Sets()), (std::vector<std::string>{"b1"}));
    EXPECT_TRUE(vm.CachedSets("a1").isEmpty()) << "a cancelled load stops before the cache";

    // Nothing selected: a load that ends afterwards fills the cache only.
    auto open = std::make_shared<OperationBlocker>();
    // This read obeys its token, unlike the one above. Deselecting does not stop it, so it
    // completes and its rows go into the cache, whereas selecting another account cancels the load
    // before that.
    m_reader->Push("a1", LedgerOf({LedgerSet("a1-later", Status::Completed, {"a1"})}), open);
    vm.SetSelectedAccount(Account(0));
    open->WaitUntilEntered(1);
    vm.SetSelectedAccount(nullptr);
    EXPECT_TRUE(Ids(vm.Sets()).empty());
    open->Release();
    Loaded();
    EXPECT_TRUE(Ids(vm.Sets()).empty());
    ASSERT_EQ(vm.CachedSets("a1").size(), 1);
    EXPECT_EQ(vm.CachedSets("a1")[0]->Id(), "a1-later");
    // A status filter change shows nothing of the account that was selected before.
    vm.SetSetStatusFilter("failed");
    vm.SetSetStatusFilter("all");
    EXPECT_TRUE(Ids(vm.Sets()).empty());

    // A failing load does not keep what was shown: it may no longer be what the ledger holds.
    m_reader->PushFailure("a2", "database is locked");
    vm.SetSelectedAccount(Account(1));
    Loaded();
    EXPECT_TRUE(Ids(vm.Sets()).empty());
    EXPECT_TRUE(vm.LedgerReadFailed());
}

// A read that fails as a damaged ledger does: the list says so, nothing is counted (never "0
// sets"), the account's cached rows go, and Retry reads again and shows the sets.
TEST_F(TerminalViewModelTest, AFailedLedgerReadIsShownAsFailedAndRetryReadsAgain) {
    Store("a1", "1001", "Alpha", "Alpha-Live");
    Store("a2", "1002", "Beta", "Beta-Live");
    Init();
    // The answers for a1 in order: a good read at construction, a damaged one for the first retry,
    // a damaged one for the return from a2, and a good one for the last retry.
    m_reader->Push("a1", LedgerOf({LedgerSet("s1", Status::Completed, {"a1", "a2"})}));
    m_reader->PushDamage("a1");
    m_reader->PushDamage("a1");
    m_reader->Push("a1", LedgerOf({LedgerSet("s1", Status::Completed, {"a1", "a2"}),
                                   LedgerSet("s2", Status::Failed, {"a1"})}));
    m_reader->Push("a2", LedgerOf({LedgerSet("b1", Status::Completed, {"a2"})}));
    auto& vm = Model();
    // Checked before the queue is pumped, while the first load is still pending.
    EXPECT_EQ(vm.SetsReadState(), Norv::Vorerev::App::LedgerReadState::Reading);
    EXPECT_EQ(vm.SetsCountText(), QStringLiteral("\u2014 sets")) << "nothing read yet is not counted";
    EXPECT_EQ(vm.OrdersCountText(), QStringLiteral("\u2014 orders"));
    Loaded();
    ASSERT_EQ(vm.SetsCountText(), "1 set");
    ASSERT_FALSE(vm.LedgerReadFailed());

    // Attached after the first load, so its counts cover only what the retry and the later steps
    // raise.
    NotifyRecorder changes(&vm);
    // Loaded() is part of the step, so each retry has ended and its rows are in place when the
    // lambda returns.
    const auto retry = [&] {
        ASSERT_TRUE(vm.RetryLedgerReadCommand()->CanExecute(QVariant()));
        vm.RetryLedgerReadCommand()->Execute(QVariant());
        Loaded();
    };
    retry();
    EXPECT_TRUE(vm.LedgerReadFailed());
    EXPECT_EQ(vm.SetsReadState(), Norv::Vorerev::App::LedgerReadState::Failed);
    // Raised once for the whole retry: the flag goes from false to true without flickering in
    // between.
    EXPECT_EQ(changes.Count("LedgerReadFailed"), 1);
    EXPECT_GT(changes.Count("SetsCountText"), 0);
    EXPECT_EQ(vm.Sets()->Count(), 0) << "the rows shown before are not kept";
    EXPECT_FALSE(vm.HasSelectedSet());
    // The dash stands for "unknown". "0 sets" is kept for a read that succeeded and found nothing,
    // as the status filter test shows with an empty list.
    EXPECT_EQ(vm.SetsCountText(), QStringLiteral("\u2014 sets"));
    EXPECT_EQ(vm.OrdersCountText(), QStringLiteral("\u2014 orders"));
    EXPECT_TRUE(vm.CachedSets("a1").isEmpty()) << "nor cached for the next visit";
    // A filter change shows nothing of the failed account either.
    vm.SetSetStatusFilter("failed");
    vm.SetSetStatusFilter("all");
    EXPECT_EQ(vm.Sets()->Count(), 0);

    // Another account reads on its own; coming back reads again, and fails again.
    vm.SetSelectedAccount(Account(1));
    Loaded();
    EXPECT_FALSE(vm.LedgerReadFailed());
    EXPECT_EQ(Ids(vm.Sets()), (std::vector<std::string>{"b1"}));
    vm.SetSelectedAccount(Account(0));
    // The failed read had dropped the cached rows, so unlike a normal return to an account there
    // is nothing to show until the new read ends.
    EXPECT_EQ(vm.SetsCountText(), QStringLiteral("\u2014 sets")) << "no cache: reading";
    Loaded();
    EXPECT_TRUE(vm.LedgerReadFailed());

    // Taken as a difference, because the steps above have already read this account several times.
    const std::size_t before = m_reader->QueriesFor("a1");
    retry();
    EXPECT_EQ(m_reader->QueriesFor("a1"), before + 1) << "Retry reads again";
    EXPECT_FALSE(vm.LedgerReadFailed());
    EXPECT_EQ(vm.SetsReadState(), Norv::Vorerev::App::LedgerReadState::Read);
    EXPECT_EQ(Ids(vm.Sets()), (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(vm.SetsCountText(), "2 sets");
    EXPECT_EQ(vm.OrdersCountText(), "3 orders");
    EXPECT_EQ(vm.CachedSets("a1").size(), 2);
}

TEST_F(TerminalViewModelTest, TheStatusFilterKeepsSelectionAndOnlyVisibleRowsPassTheirExpansionOn) {
    Store("a1", "1001", "Alpha", "Alpha-Live");
    Init();
    auto& vm = Model();
    // The load at construction has to end first, or its result would replace the hand-made rows
    // passed in below.
    Loaded();
    using Norv::Vorerev::App::Services::ExecSetStatus;
    auto* completed = HandMade("r1", ExecSetStatus::Completed, 2);
    auto* partial = HandMade("r2", ExecSetStatus::Partial, 2);
    auto* running = HandMade("r3", ExecSetStatus::Running, 3);
    auto* failed = HandMade("r4", ExecSetStatus::Failed, 1);
    vm.PopulateSets({completed, partial, running, failed});
    EXPECT_EQ(completed->Settings(), &m_settings);
    EXPECT_EQ(Expanded(), "S...");
    // Toggling r3 moves the selection there and opens it, while r1 stays open. This leaves two
    // open rows to follow through the filters.
    vm.ToggleSetCommand()->Execute(QVariant::fromValue<QObject*>(running));
    EXPECT_EQ(Expanded(), "E.S.");
    // Two, two, three and one legs make eight. The count follows the shown rows, so it shrinks
    // with the filter.
    EXPECT_EQ(vm.OrdersCountText(), "8 orders");

    NotifyRecorder names(&vm);
    vm.SetStatusFilterCommand()->Execute(QStringLiteral("Active"));
    EXPECT_EQ(names.Names().mid(0, 4),
              (QStringList{"SetStatusFilter", "IsSetFilterAll", "IsSetFilterActive", "IsSetFilterFailed"}));
    EXPECT_TRUE(vm.IsSetFilterActive());
    EXPECT_EQ(Ids(vm.Sets()), (std::vector<std::string>{"r2", "r3"})) << "running and partial sets are active";
    // r3 stays visible under this filter and keeps its selection and expansion; r2 was collapsed
    // before and remains so.
    EXPECT_EQ(Expanded(), ".S");
    EXPECT_EQ(vm.SetsCountText(), "2 sets");

    vm.SetSetStatusFilter("FAILED");
    EXPECT_EQ(Ids(vm.Sets()), (std::vector<std::string>{"r4"}));
    EXPECT_EQ(Expanded(), "S") << "the selected set is gone: the first row is selected and expanded";

    // Rows the failed filter hid come back collapsed, and unmarked.
    vm.SetStatusFilterCommand()->Execute(QVariant());
    EXPECT_EQ(vm.SetStatusFilter(), "all");
    // r4 stays selected from the failed filter. r1 and r3 were open earlier but were hidden in
    // between, and expansion is carried over only from rows visible at the moment of a rebuild.
    EXPECT_EQ(Expanded(), "...S");

    // A set that is not listed: stored, and every mark cleared.
    auto* stranger = HandMade("x", ExecSetStatus::Completed, 0);
    vm.SetSelectedSet(stranger);
    EXPECT_EQ(vm.SelectedSet(), stranger);
    // r4 gives up the selection mark but stays expanded: setting the selection does not collapse
    // anything.
    EXPECT_EQ(Expanded(), "...E");
    vm.SetSelectedSet(nullptr);
    EXPECT_FALSE(vm.HasSelectedSet());

    vm.PopulateSets({});
    // An empty list after a successful read is counted as zero, not shown as a dash.
    EXPECT_EQ(vm.SetsCountText(), "0 sets");
    EXPECT_EQ(vm.OrdersCountText(), "0 orders");
    names.Clear();
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    // The complete list is compared: with no rows held, a language switch raises the two count
    // texts on the model and nothing else.
    EXPECT_EQ(names.Names(), (QStringList{"SetsCountText", "OrdersCountText"}));
    EXPECT_EQ(vm.OrdersCountText(), QStringLiteral("0 个订单"));
}

// The rows follow the language through the model: the ones it holds after a reload say their
// texts again (a replaced row is released, as the cache test shows).
TEST_F(TerminalViewModelTest, ALanguageSwitchReachesTheSetsHeldAfterAReload) {
    Store("a1", "1001", "Alpha", "Alpha-Live");
    Init();
    // Two equal answers, one for the first load and one for the reload, so the rows differ only in
    // being new objects.
    m_reader->Push("a1", LedgerOf({LedgerSet("s1", Status::Running, {"a1"})}));
    m_reader->Push("a1", LedgerOf({LedgerSet("s1", Status::Running, {"a1"})}));
    auto& vm = Model();
    Loaded();
    QPointer<ExecSetRow> replaced = vm.CachedSets("a1")[0];
    vm.ReloadSetsForAccount();
    Loaded();
    ExecSetRow* held = SetRow(0);
    // If the model had kept the old row, the check below would prove nothing about rows created by
    // a reload.
    ASSERT_NE(held, replaced.data());
    // Exactly one signal per switch is expected below, so a row attached to the settings twice
    // would be noticed as well.
    QSignalSpy heldStatus(held, &ExecSetRow::StatusTextChanged);
    QSignalSpy heldLegCount(held, &ExecSetRow::LegsHeaderTextChanged);

    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(heldStatus.count(), 1);
    EXPECT_EQ(heldLegCount.count(), 1);
    // Compared with the settings' own translation, so the test follows the text table instead of
    // repeating its wording.
    EXPECT_EQ(held->StatusText(), m_settings.Translate("ExecLogSetStatusRunning"));
    EXPECT_EQ(held->Legs().front()->SideText(), m_settings.Translate("OrderSideBuy"));
}

TEST_F(TerminalViewModelTest, TheBindDialogIsNewPerOpeningAndReleasedWhenClosedOrReplaced) {
    Init();
    auto& vm = Model();
    // The second argument also records the notifications sent before a change, listed with the
    // prefix "changing:".
    NotifyRecorder names(&vm, true);
    vm.OpenBindModalCommand()->Execute();
    QPointer<AccountFormDialogViewModel> first = vm.BindForm();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(vm.IsBindModalOpen());
    // The form is set before the modal is announced as open, so a view reacting to IsBindModalOpen
    // already finds its dialog.
    EXPECT_EQ(names.Names(), (QStringList{"changing:BindForm", "BindForm", "changing:IsBindModalOpen",
                                          "IsBindModalOpen"}));
    // Something typed into the first dialog, so that its release below also means the password is
    // not carried into the next opening.
    first->SetPassword("typed-secret");

    // Opened again without closing, which must give a new dialog and not the one already filled
    // in.
    vm.OpenBindModal();
    QPointer<AccountFormDialogViewModel> second = vm.BindForm();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    Settle(m_ui.get());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the replaced dialog is disposed and released";

    // Only the current dialog closes the modal.
    names.Clear();
    second->CancelCommand()->Execute();
    EXPECT_FALSE(vm.IsBindModalOpen());
    EXPECT_EQ(vm.BindForm(), nullptr);
    // Closing runs in the opposite order to opening: the modal is hidden first and the form
    // cleared after it, so an open modal is not left without its form.
    EXPECT_EQ(names.Names(), (QStringList{"changing:IsBindModalOpen", "IsBindModalOpen", "changing:BindForm",
                                          "BindForm"}));
    Settle(m_ui.get());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    // Closing a modal that is already closed is allowed and changes nothing.
    vm.CloseBindModalCommand()->Execute();
    EXPECT_FALSE(vm.IsBindModalOpen());
}

TEST_F(TerminalViewModelTest, DisposalWaitsForAPendingLoadAndReportsNothing) {
    Store("a1", "1001", "Alpha", "Alpha-Live");
    Init();
    m_reader->Push("a1", LedgerOf({LedgerSet("s1", Status::Completed, {"a1"})}));
    auto& vm = Model();
    Loaded();
    // Copies the list of row pointers so that the row can still be examined after the disposal.
    const QList<ExecSetRow*> cached = vm.CachedSets("a1");
    auto deaf = std::make_shared<OperationBlocker>();
    // A read deaf to its token: asking it to stop is not enough, so the disposal has to wait until
    // the door opens.
    m_reader->Push("a1", LedgerOf({LedgerSet("s2", Status::Completed, {"a1"})}), deaf, true);
    vm.ReloadSetsForAccount();
    deaf->WaitUntilEntered(1);

    // Started without blocking, unlike in DisposeModel, where waitFor would sit in its loop with
    // nobody left to release the held load.
    auto dispose = Norv::Testing::ViewModels::Start(vm.DisposeAsync());
    Settle(m_ui.get());
    EXPECT_FALSE(dispose.Result->Done) << "still waiting for the load";
    deaf->Release();
    ASSERT_TRUE(PumpUntil(m_ui.get(), [&] { return dispose.Result->Done; }));
    EXPECT_FALSE(dispose.Result->Error);
    EXPECT_EQ(Ids(vm.Sets()), (std::vector<std::string>{"s1"})) << "the cancelled load changed nothing";
    // Disposal detaches the rows from the settings, so a later language switch does not reach
    // them.
    EXPECT_EQ(cached[0]->Settings(), nullptr);
    EXPECT_TRUE(Account(0)->IsDisposed());
    // The model is already disposed, so it is dropped here and the fixture's teardown has no
    // second disposal to run.
    m_model.reset();
}

// A sign-out once waited for a ledger load as long as the load took, for ever if it hung.
TEST_F(TerminalViewModelTest, DisposalAsksTheLoadToStopAndGivesUpOnItAfterFiveSecondsOnTheClock) {
    Store("a1", "1001", "Alpha", "Alpha-Live");
    Init();
    auto deaf = std::make_shared<OperationBlocker>();
    m_reader->Push("a1", LedgerOf({LedgerSet("s1", Status::Completed, {"a1"})}), deaf, true);
    // Built by hand instead of through Model(), which passes null where this one passes the rig's
    // clock. With that clock the limit of the disposal is reached by Advance, not by real waiting.
    auto vm = std::make_unique<VorerevTerminalViewModel>(
        m_rig.Session, &m_settings,
        [this] { return new AccountFormDialogViewModel(&m_settings, m_rig.Session, nullptr, m_rig.Clock); },
        m_rig.Clock, nullptr, m_reader, nullptr, [](const QString&) {}, nullptr, m_ui);
    deaf->WaitUntilEntered(1);
    // Confirms that a load is pending; with none, the disposal would have nothing to wait for and
    // the checks on the limit would be empty.
    ASSERT_EQ(vm->PendingLoadCount(), 1);

    auto dispose = Norv::Testing::ViewModels::Start(vm->DisposeAsync());
    Settle(m_ui.get());
    EXPECT_FALSE(dispose.Result->Done);
    // Stops one millisecond short of the limit, and the next step adds exactly that millisecond,
    // so the two checks pin the limit down from both sides.
    m_rig.Clock->Advance(VorerevTerminalViewModel::DisposeLoadWaitLimit - TimeSpan::FromMilliseconds(1));
    Settle(m_ui.get());
    EXPECT_FALSE(dispose.Result->Done) << "not before the limit";
    m_rig.Clock->Advance(TimeSpan::FromMilliseconds(1));
    Settle(m_ui.get());
    ASSERT_TRUE(dispose.Result->Done);
    EXPECT_FALSE(dispose.Result->Error);
    EXPECT_TRUE(vm->Sets()->Rows().isEmpty()) << "the load shows nothing";

    // The load ends later: it finds its stop asked and changes nothing.
    deaf->Release();
    // The late read must end before the model is destroyed, since it still reports back to it, as
    // the pending count falling to zero shows.
    FinishOffThreadWork(m_ui.get());
    EXPECT_EQ(vm->PendingLoadCount(), 0);
    EXPECT_TRUE(vm->Sets()->Rows().isEmpty());
    EXPECT_TRUE(vm->CachedSets("a1").isEmpty());
    vm.reset();
}

TEST_F(TerminalViewModelTest, WorkFromOtherThreadsIsHandedToTheUiQueue) {
    Init();
    auto& vm = Model();
    // The test's own thread plays the UI thread; the model was created on it.
    QThread* const ui = QThread::currentThread();
    std::vector<QThread*> ranOn;
    // Declared outside the worker because the task started there is finished and examined on this
    // thread. It is optional because it can only be filled inside the worker.
    std::optional<Norv::Testing::ViewModels::Running<void>> handOver;
    std::thread worker([&] {
        vm.RunOnUiThread([&] { ranOn.push_back(QThread::currentThread()); });
        // Started here; it resumes on the UI thread once the queue has run the action.
        handOver.emplace(Norv::Testing::ViewModels::Start(vm.InvokeOnUiAsync([&] {
            ranOn.push_back(QThread::currentThread());
            throw Norv::Base::InvalidOperationException("refused");
        })));
    });
    // Joining before the checks makes everything the worker wrote visible here, so ranOn needs no
    // lock: afterwards only this thread touches it.
    worker.join();
    EXPECT_TRUE(ranOn.empty()) << "nothing runs on the worker";
    EXPECT_FALSE(handOver->Result->Done);
    m_ui->Drain();
    // Both actions run on the UI thread, one entry each. The second one records its thread before
    // it throws, so a failing action is counted too.
    EXPECT_EQ(ranOn, (std::vector<QThread*>{ui, ui}));
    ASSERT_TRUE(handOver->Result->Done);
    // The exception travels in the task to whoever awaits it and does not come out of Drain().
    EXPECT_TRUE(handOver->Result->FailedWith<Norv::Base::InvalidOperationException>()) << "the action's failure";

    // On the UI thread both run at once.
    bool direct = false;
    vm.RunOnUiThread([&] { direct = true; });
    // No Drain() in between: the action has run by the time the call returns.
    EXPECT_TRUE(direct);
    auto now = Norv::Testing::ViewModels::Start(vm.InvokeOnUiAsync([] {}));
    EXPECT_TRUE(now.Result->Done);
}

// The strategy commands against the real host running an instance on two FakePlatforms.
class TerminalStrategyCommandsTest : public TerminalViewModelTest {
protected:
    // The service must exist before StartRunning first calls Model(), or the strategy commands
    // would be missing.
    TerminalStrategyCommandsTest() {
        Store("a1", "1001", "Alpha", "Alpha-Live");
        Store("a2", "1002", "Beta", "Beta-Live");
        Init();
        WithInstances();
    }

    std::string StartRunning() {
        const auto accounts = m_rig.Session->Accounts();
        auto request = m_rig.HedgingRequest({accounts[0], accounts[1]});
        // The snapshot is written from the same configuration the request carries, so the stored
        // text and the running strategy agree.
        request.ConfigSnapshotJson = Engine::HedgingConfigJson::Serialize(request.Config);
        const auto id = m_rig.Session->StartHedgingStrategy(request);
        // Returns only once the model lists the instance, so that ActiveRow() has a row to give.
        // EXPECT is used because ASSERT cannot leave a function that returns a value.
        EXPECT_TRUE(PumpUntil(m_ui.get(), [&] { return Model().ActiveStrategies()->Count() == 1; }));
        return id;
    }
    Svc::StrategyInstanceItem* ActiveRow() {
        return static_cast<Svc::StrategyInstanceItem*>(Model().ActiveStrategies()->At(0));
    }
    bool StatusBecomes(Engine::StrategyInstanceStatus status) {
        return PumpUntil(m_ui.get(), [&] {
            // The host runs on a clock moved by hand, so each poll pushes it forward 250 ms;
            // without that its loop would not tick and the status would not change.
            m_rig.HostClock->Advance(TimeSpan::FromMilliseconds(250));
            return m_rig.Host->CurrentStatus() == status;
        });
    }
    // Runs a command to its end while the host's loop ticks.
    void Run(Norv::Vorerev::App::CommandBase* command, const QVariant& parameter) {
        // Awaits the command's own task instead of calling Execute, so the test knows when the
        // command has ended and whether it failed.
        auto run = Norv::Testing::ViewModels::Start(static_cast<AsyncRelayCommand*>(command)->ExecuteAsync(parameter));
        ASSERT_TRUE(PumpUntil(m_ui.get(), [&] {
            m_rig.HostClock->Advance(TimeSpan::FromMilliseconds(250));
            return run.Result->Done;
        }));
        ASSERT_FALSE(run.Result->Error);
    }
};

TEST_F(TerminalStrategyCommandsTest, PauseResumeAndStopActOnlyOnTheHostedInstancesRow) {
    auto& vm = Model();
    EXPECT_TRUE(vm.HasNoActiveStrategies());
    const auto id = StartRunning();
    EXPECT_TRUE(vm.HasActiveStrategies());
    // The model may list the row before the host has reached its waiting state, so the status is
    // awaited separately.
    ASSERT_TRUE(Eventually([&] { return m_rig.Host->CurrentStatus() == Engine::StrategyInstanceStatus::WaitingEntry; }));
    EXPECT_EQ(ActiveRow()->Settings(), &m_settings);
    vm.OpenInstanceDetailCommand()->Execute(QString());
    vm.OpenInstanceDetailCommand()->Execute(QString::fromStdString(id));
    EXPECT_EQ(m_opened, (std::vector<QString>{QString::fromStdString(id)})) << "an empty id opens nothing";

    // Another row's id (an instance the host does not run): refused, and executing does nothing.
    const QVariant other = QStringLiteral("SI-260302-0099");
    EXPECT_FALSE(vm.PauseStrategyCommand()->CanExecute(other));
    EXPECT_FALSE(vm.StopStrategyCommand()->CanExecute(QVariant()));
    // Executed although CanExecute refuses it: the command must check the id itself, end without
    // an error and leave the hosted instance alone.
    Run(vm.PauseStrategyCommand(), other);
    EXPECT_EQ(m_rig.Host->CurrentStatus(), Engine::StrategyInstanceStatus::WaitingEntry);

    const QVariant hosted = QString::fromStdString(id);
    EXPECT_TRUE(vm.PauseStrategyCommand()->CanExecute(hosted));
    // True although the instance is not paused: the command is tied to the hosted instance's row,
    // not to its current status.
    EXPECT_TRUE(vm.ResumeStrategyCommand()->CanExecute(QVariant::fromValue<QObject*>(ActiveRow())))
        << "the row itself names its instance too";
    Run(vm.PauseStrategyCommand(), hosted);
    EXPECT_TRUE(StatusBecomes(Engine::StrategyInstanceStatus::Paused));
    Run(vm.ResumeStrategyCommand(), hosted);
    EXPECT_TRUE(StatusBecomes(Engine::StrategyInstanceStatus::WaitingEntry));

    // Stop waits while a row waits for the user, and hears when that changes.
    QSignalSpy stopChanged(vm.StopStrategyCommand(), &Norv::Vorerev::App::CommandBase::CanExecuteChanged);
    ActiveRow()->SetIsRuntimeManualIntervention(true);
    EXPECT_EQ(stopChanged.count(), 1);
    EXPECT_FALSE(vm.StopStrategyCommand()->CanExecute(hosted));
    ActiveRow()->SetIsRuntimeManualIntervention(false);
    EXPECT_TRUE(vm.StopStrategyCommand()->CanExecute(hosted));

    // Drops what the start, pause and resume may have logged, so the comparison below covers the
    // stop alone.
    m_rig.Audit->Clear();
    Run(vm.StopStrategyCommand(), hosted);
    EXPECT_FALSE(m_rig.Host->IsRunning());
    EXPECT_EQ(m_rig.Audit->Actions(), (std::vector<std::string>{"strategy.stopped"}));
    ASSERT_TRUE(PumpUntil(m_ui.get(), [&] { return vm.HasNoActiveStrategies(); }));
    EXPECT_FALSE(vm.PauseStrategyCommand()->CanExecute(hosted)) << "nothing is hosted any more";
}

// Closes a ledger order as the instance screen's closer does, answering as told; a close may be
// held at a door until the test lets it answer.
class ScriptedLegCloser final : public Svc::IInstanceLegCloser {
public:
    explicit ScriptedLegCloser(Svc::LegCloseOutcome answer) : m_answer(std::move(answer)) {}
    bool IsRunByEngine(std::string_view) const override { return false; }
    Svc::LegCloseOutcome CloseOnce(std::string_view orderId, std::stop_token token) override {
        {
            // The lock covers only the recording and is released before the door. Otherwise
            // Closed() would block the test for as long as a close is held.
            std::lock_guard lock(m_mutex);
            m_closed.emplace_back(orderId);
        }
        if (Door) Door->Enter(token);
        return m_answer;
    }
    bool CloseWithRetry(const Repos::OrderRecord&, std::stop_token) override { return false; }
    Svc::SendReadBack ReadBackSend(const Repos::OrderRecord&, std::stop_token) override { return {}; }
    void BookNeverOpened(const Repos::OrderRecord&, std::stop_token) override {}
    std::vector<std::string> Closed() const {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }
    // Optional: with no door a close answers at once. It must be set before the closer is given to
    // the model.
    std::shared_ptr<OperationBlocker> Door;

private:
    Svc::LegCloseOutcome m_answer;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_closed;
};

// Keeps the toasts in the order they were shown. Nothing is published through the hub, so a
// subscriber to Messages() receives none of them.
class ToastRecorder final : public Svc::IToastService {
public:
    Norv::Base::IObservable<Svc::ToastMessage>& Messages() override { return m_hub; }
    void Show(const Svc::ToastMessage& message) override { Shown.push_back(message); }
    std::vector<Svc::ToastMessage> Shown;

private:
    Norv::Base::ObservableHub<Svc::ToastMessage> m_hub;
};

// A set whose A leg's close the broker refused (still open, with its ticket) beside a B leg that
// is closed, and an A leg whose send nobody confirmed (no ticket).
Svc::ExecutionLogSnapshot CloseRefusedLedger() {
    // Starts with three legs on the accounts a1, a2 and a1; the lines below then give each the
    // state its close button depends on.
    auto set = LedgerSet("s1", Status::Running, {"a1", "a2", "a1"});
    set.Legs[0].OrderId = "ord-a";
    set.Legs[0].Ticket = "7001";
    set.Legs[0].Status = Norv::Vorerev::Engine::OrderStatus::CloseFailed;
    set.Legs[0].FailureMessage = "Market is closed";
    set.Legs[1].OrderId = "ord-b";
    set.Legs[1].Ticket = "7002";
    set.Legs[2].OrderId = "ord-c";
    // With the ticket gone, this leg has nothing the broker could be asked to close, and the test
    // expects no close to be offered for it.
    set.Legs[2].Ticket.clear();
    set.Legs[2].Status = Norv::Vorerev::Engine::OrderStatus::Unknown;
    return LedgerOf({set});
}

TEST_F(TerminalViewModelTest, ACloseFailedLegCanBeClosedAgainFromItsRowOnHome) {
    using Kind = Svc::LegCloseOutcome::Kind;
    using Norv::Vorerev::Platforms::Abstractions::CloseOrderStatus;
    const auto outcome = [](Kind kind, CloseOrderStatus status, std::string message, bool gone) {
        Svc::LegCloseOutcome o;
        o.What = kind;
        o.Status = status;
        o.Message = std::move(message);
        o.GoneAtBroker = gone;
        return o;
    };
    struct Case {
        const char* Name;
        Svc::LegCloseOutcome Answer;
        Norv::Vorerev::App::StatusKind Toast;
        QString Text;
    };
    // The third case carries the status Closed and still expects a warning: the kind of outcome is
    // decisive, and the status only counts when the kind is Result.
    const Case cases[] = {
        {"closed", outcome(Kind::Result, CloseOrderStatus::Closed, "", true), Norv::Vorerev::App::StatusKind::Success,
         "Close submitted for #7001 on "},
        {"refused again", outcome(Kind::Result, CloseOrderStatus::Rejected, "Market is closed", false),
         Norv::Vorerev::App::StatusKind::Warning, "Close rejected for #7001 on "},
        {"not connected", outcome(Kind::NoPlatform, CloseOrderStatus::Closed, "", false),
         Norv::Vorerev::App::StatusKind::Warning, "Cannot close #7001 on "},
    };
    Store("a1", "1001", "Alpha", "Alpha-Live");
    Store("a2", "1002", "Beta", "Beta-Live");
    Init();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        m_reader->Push("a1", CloseRefusedLedger());
        m_reader->Push("a1", CloseRefusedLedger());  // the read after the close
        auto& vm = Model();
        Loaded();
        ASSERT_EQ(vm.Sets()->Count(), 1);
        const auto legs = SetRow(0)->Legs();
        ASSERT_EQ(legs.size(), 3u);
        EXPECT_TRUE(legs[0]->CanClose()) << "open at its broker with a ticket";
        EXPECT_FALSE(legs[1]->CanClose()) << "closed";
        EXPECT_FALSE(legs[2]->CanClose()) << "unconfirmed without a ticket: nothing to name at the broker";
        const QVariant refused = QVariant::fromValue<QObject*>(legs[0]);
        // Each pass starts with a model that was never given a closer, thanks to DisposeModel at
        // the end of the loop. The leg itself can be closed, so the missing closer is the only
        // reason for the refusal.
        EXPECT_FALSE(vm.CloseLegCommand()->CanExecute(refused)) << "no closer yet";

        auto closer = std::make_shared<ScriptedLegCloser>(c.Answer);
        // The door holds the close in the middle, which makes the state between the click and the
        // answer observable.
        closer->Door = std::make_shared<OperationBlocker>();
        auto toasts = std::make_shared<ToastRecorder>();
        vm.SetLegCloser(closer, toasts);
        EXPECT_FALSE(vm.CloseLegCommand()->CanExecute(QVariant::fromValue<QObject*>(legs[1])));
        ASSERT_TRUE(vm.CloseLegCommand()->CanExecute(refused));
        vm.CloseLegCommand()->Execute(refused);
        vm.CloseLegCommand()->Execute(refused);  // the second click of a double click
        closer->Door->WaitUntilEntered();
        EXPECT_FALSE(vm.CloseLegCommand()->CanExecute(refused)) << "while its close is out";
        closer->Door->Release();
        // Waits for the toast and for the reload that follows the close; stopping at the toast
        // alone could leave the new rows unread.
        ASSERT_TRUE(PumpUntil(m_ui.get(), [&] { return !toasts->Shown.empty() && vm.PendingLoadCount() == 0; }));
        EXPECT_EQ(closer->Closed(), (std::vector<std::string>{"ord-a"})) << "one close, by the ledger's id";
        ASSERT_EQ(toasts->Shown.size(), 1u);
        EXPECT_EQ(toasts->Shown[0].Severity, c.Toast);
        // Only the start of the text is compared, so what follows "on " is left open.
        EXPECT_TRUE(toasts->Shown[0].Body.startsWith(c.Text)) << toasts->Shown[0].Body.toStdString();
        // The reader is shared by all the passes and each one reads twice, so the total is two,
        // four and six after the three cases. An odd number would mean that the read after the
        // close is missing.
        EXPECT_EQ(m_reader->Queries().size() % 2, 0u) << "the rows were read again after the close";
        ASSERT_EQ(vm.Sets()->Count(), 1);
        // The second queued answer is the same ledger as the first, so the button follows what was
        // read back and not the outcome of the close.
        EXPECT_TRUE(SetRow(0)->Legs()[0]->CanClose()) << "as the ledger holds it, still offered";
        DisposeModel();
        FinishOffThreadWork(m_ui.get());
    }
}

} // namespace
