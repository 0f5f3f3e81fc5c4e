/*
 * Checks the account form's view model by itself, with a fake session and a fake broker directory
 * in place of the network. A test sets the fake's Preview or Add function, fills the form, awaits
 * the connection test and then, where needed, confirms. A successful test yields the preview that
 * confirming requires, and a changed input drops it. The session functions run on worker threads
 * while the view model is driven from the test's thread, so the fakes count with atomics and tests
 * that do not await a task pump events through SpinUntil. The remaining tests cover formatting,
 * masking, search and the property list the bindings rely on.
 */
#include "Norv/Base/Culture.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/ObservableHub.h"
#include "Norv/Testing/ExpectPropertySurface.h"
#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/Controls/SearchSelectItems.h"
#include "Norv/Vorerev/App/Services/Session/BoundAccountExceptions.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/App/ViewModels/Home/AccountFormDialogViewModel.h"
#include "Norv/Vorerev/Core/PlatformException.h"
#include "VorerevAPI/MT4Server/ServerException.h"
#include "VorerevAPI/MT4Server/ServerTimeoutException.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using Norv::Base::Decimal;
using Norv::Base::TimeSpan;
using Norv::Testing::NotifyRecorder;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::Core::AccountConfig;
using Norv::Vorerev::Core::Money;
using Norv::Vorerev::Platforms::Abstractions::BrokerInfo;
using Norv::Vorerev::Platforms::Abstractions::IAsyncReader;
using Norv::Vorerev::Platforms::Abstractions::IBrokerDirectory;
using namespace Norv::Vorerev::App::Services;
using namespace Norv::Vorerev::App::ViewModels::Home;
namespace Engine = Norv::Vorerev::Engine;

// Marked noreturn so that overrides with a return type can consist of this call alone. A session
// call the dialog is not expected to make then shows up as an exception instead of a made-up
// value.
[[noreturn]] void Refuse() { throw Norv::Base::InvalidOperationException("not used by the dialog"); }

// The two session calls the dialog makes, answered by the test; the rest is never used.
class DialogSession final : public IGlobalSession {
public:
    // Must be set before a connection is tested, as calling an empty std::function throws. The
    // fixture installs one that succeeds. Add may stay empty, which means the account is accepted.
    std::function<AccountPreviewResult(const AccountConfig&, std::string_view, std::stop_token)> Preview;
    std::function<void(const AccountConfig&, std::string_view, std::stop_token)> Add;
    std::atomic<int> PreviewCalls{0};
    std::atomic<int> AddCalls{0};
    // Guards the two vectors below, which are filled on worker threads. Tests read them without
    // the lock, but only after the call that fills them has ended.
    std::mutex Lock;
    std::vector<AccountConfig> Added;
    std::vector<std::string> Passwords;

    std::vector<PlatformPtr> Accounts() const override { return {}; }
    std::vector<Norv::Vorerev::State::Repositories::BrokerAccountRecord> AccountRecords() const override { return {}; }
    void Initialize(std::stop_token) override {}
    void WaitForAutoConnect(std::stop_token) override {}
    void Reset(std::stop_token) override { Refuse(); }
    // The call is counted before Add runs and recorded after it, so when Add throws, AddCalls has
    // gone up while Added and Passwords stay as they were. Added therefore holds accepted accounts
    // only.
    PlatformPtr AddAccount(const AccountConfig& config, std::string_view password, std::stop_token token) override {
        ++AddCalls;
        if (Add) Add(config, password, token);
        std::lock_guard lock(Lock);
        Added.push_back(config);
        Passwords.emplace_back(password);
        return nullptr;
    }
    void RemoveAccount(const Norv::Vorerev::Core::AccountId&, std::stop_token) override { Refuse(); }
    bool RequestUiDisconnect(const Norv::Vorerev::Core::AccountId&, std::stop_token) override { Refuse(); }
    // The password is recorded before Preview runs, so it can be checked even when the connection
    // test fails. AddAccount does it the other way round.
    AccountPreviewResult TryConnectPreview(const AccountConfig& config, std::string_view password,
                                           std::stop_token token) override {
        ++PreviewCalls;
        {
            // The lock is released before Preview is called, because that function may block until
            // it is cancelled and would hold up every other user of the vectors.
            std::lock_guard lock(Lock);
            Passwords.emplace_back(password);
        }
        return Preview(config, password, token);
    }
    PlatformPtr GetAccountApi(const Norv::Vorerev::Core::AccountId&) const override { return nullptr; }
    std::string StartHedgingStrategy(const Engine::StartHedgingRequest&, std::stop_token) override { Refuse(); }
    Engine::StopOutcome StopStrategy(Engine::StopReason, std::stop_token) override { Refuse(); }
    void DetachStrategy(std::stop_token) override { Refuse(); }
    Engine::ManualOpenResult ForceOpenManual(Engine::HedgingDirection, std::stop_token) override { Refuse(); }
    Engine::ManualCloseResult ForceCloseManual(std::stop_token) override { Refuse(); }
    std::shared_ptr<const Engine::HedgingConfig> CurrentConfig() const override { return nullptr; }
    std::shared_ptr<Engine::IStrategyHost> StrategyHost() const override { return nullptr; }
    std::shared_ptr<Engine::IStrategyEvents> StrategyEvents() const override { return nullptr; }
    std::shared_ptr<Norv::Vorerev::App::Services::HedgingDefaultsProvider> HedgingDefaultsProvider() const override { return nullptr; }
    Norv::Base::IObservable<Norv::Vorerev::Platforms::Abstractions::AccountsChangedEvent>& AccountsChanged() override {
        return m_changed;
    }

private:
    // The interface hands out a reference, so the hub has to live as long as the session object.
    Norv::Base::ObservableHub<Norv::Vorerev::Platforms::Abstractions::AccountsChangedEvent> m_changed;
};

// Hands out its items one by one and then either ends with nullopt or throws. The failure comes
// after the last item, so a consumer has already received good results when it happens.
class ListReader final : public IAsyncReader<BrokerInfo> {
public:
    ListReader(std::vector<BrokerInfo> items, bool failAtEnd) : m_items(std::move(items)), m_failAtEnd(failAtEnd) {}
    std::optional<BrokerInfo> Read(std::stop_token) override {
        if (m_next < m_items.size()) return m_items[m_next++];
        if (m_failAtEnd) throw std::runtime_error("directory down");
        return std::nullopt;
    }

private:
    std::vector<BrokerInfo> m_items;
    std::size_t m_next = 0;
    bool m_failAtEnd;
};

class FakeDirectory final : public IBrokerDirectory {
public:
    std::vector<BrokerInfo> Items;
    bool FailAtEnd = false;
    std::atomic<int> Calls{0};
    std::string LastQuery;
    // The query is only recorded and does not filter, so every search sees all of Items. The
    // reader gets its own copy, which leaves a test free to change Items between two searches.
    std::unique_ptr<IAsyncReader<BrokerInfo>> SearchBrokers(std::string query, std::stop_token) override {
        ++Calls;
        LastQuery = query;
        return std::make_unique<ListReader>(Items, FailAtEnd);
    }
};

// With no list given, the single address is the only one the broker has. The tests on address
// lists pass both, to see which one wins.
BrokerInfo Broker(const std::string& server, std::string address = "10.0.0.1:443",
                  std::shared_ptr<const std::vector<std::string>> addresses = nullptr) {
    return BrokerInfo{"Acme Markets", server, "MT4", std::move(address), std::move(addresses)};
}

// The figures are chosen so that formatting shows: 1234.5 needs a thousands separator and a second
// decimal, and 13000.456 has to be rounded to 13,000.46. Credit is not set, yet the tests expect
// it as zero in the account's currency.
AccountPreviewResult Figures(const std::string& ccy = "USD", std::optional<std::string> name = "Alice",
                             std::optional<TimeSpan> rtt = TimeSpan::FromMilliseconds(42)) {
    AccountPreviewResult result;
    result.Info.Balance = Money(Decimal::Parse("1234.5"), ccy);
    result.Info.Equity = Money(Decimal::Parse("1300"), ccy);
    result.Info.Margin = Money(Decimal::Parse("10"), ccy);
    result.Info.FreeMargin = Money(Decimal::Parse("1290"), ccy);
    result.Info.MarginLevel = Decimal::Parse("13000.456");
    result.Info.Leverage = 500;
    result.Info.Time = Norv::Base::Instant::FromUtcTicks(638400000000000000LL);
    result.Info.AccountName = std::move(name);
    result.NetworkRtt = rtt;
    return result;
}

// The work runs on pool threads, so the bound is real time: a count of event-loop passes
// ends at once when the queue is empty and fails on a loaded machine.
void SpinUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < limit) {
        // Results come back to the view model through the event loop, so waiting without
        // processing events would never see them. The 5 ms limit keeps a busy queue from delaying
        // the next look at the condition.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::yield();
    }
    // A failed ASSERT leaves only this function. The calling test carries on with its next line.
    ASSERT_TRUE(done());
}

class AccountFormDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.SetLanguage(AppLanguage::English);
        // Makes the connection test succeed by default. A test that wants another outcome replaces
        // this before it starts the test step.
        session->Preview = [](const AccountConfig&, std::string_view, std::stop_token) { return Figures(); };
    }

    // Sets the three inputs without which no connection test can start: broker, login and
    // password.
    void FillForm(AccountFormDialogViewModel& vm) {
        vm.SetSelectedBroker(BrokerOption::FromBrokerInfo(Broker("Acme-Live")));
        vm.SetLogin("1001");
        vm.SetPassword("s3cret!");
    }

    // Each call gives a new dialog over the same session, so PreviewCalls and Passwords add up
    // across all dialogs of one test.
    std::unique_ptr<AccountFormDialogViewModel> Make() {
        return std::make_unique<AccountFormDialogViewModel>(&settings, session, directory, clock);
    }

    AppSettingsViewModel settings;
    std::shared_ptr<DialogSession> session = std::make_shared<DialogSession>();
    std::shared_ptr<FakeDirectory> directory = std::make_shared<FakeDirectory>();
    std::shared_ptr<Norv::Base::ManualTimeProvider> clock = std::make_shared<Norv::Base::ManualTimeProvider>();
};

TEST_F(AccountFormDialogTest, LoginKeepsDigitsOnly) {
    auto vm = Make();
    NotifyRecorder names(vm.get());
    vm->SetLogin("12a3 4");
    EXPECT_EQ(vm->Login(), "1234");
    EXPECT_EQ(names.Count("Login"), 1);
    // Setting the text that is already stored raises no second notification.
    vm->SetLogin("1234");
    EXPECT_EQ(names.Count("Login"), 1);
    // The cleaned text equals the stored one, yet a notification is needed: the input box still
    // shows the "x" and redraws only when it is told to.
    vm->SetLogin("12x34");
    EXPECT_EQ(vm->Login(), "1234");
    EXPECT_EQ(names.Count("Login"), 2); // told to show the cleaned text again
    vm->SetLogin(QString());
    EXPECT_EQ(vm->Login(), "");
    // A null string is stored as an empty one, so readers of Login need not tell the two apart.
    EXPECT_FALSE(vm->Login().isNull());

    auto spaces = Make();
    spaces->SetSelectedBroker(BrokerOption::FromBrokerInfo(Broker("S")));
    spaces->SetPassword("p");
    // Broker and password are set, so the missing login is the only reason left for the command to
    // be disabled.
    spaces->SetLogin("   ");
    EXPECT_EQ(spaces->Login(), "");
    EXPECT_FALSE(spaces->CanTestConnection());
    EXPECT_FALSE(spaces->TestConnectionCommand()->CanExecute());
}

TEST_F(AccountFormDialogTest, TestBuildsPreviewAndInputChangesDropIt) {
    auto vm = Make();
    EXPECT_EQ(vm->StepLabel(), "Step 1 of 2");
    EXPECT_EQ(vm->Title(), "Add account");
    FillForm(*vm);
    EXPECT_TRUE(vm->TestConnectionCommand()->CanExecute());
    EXPECT_FALSE(vm->ConfirmAddCommand()->CanExecute());
    // Awaiting the task directly makes the state final on return, so the checks below need no
    // polling.
    QCoro::waitFor(vm->TestConnectionAsync());
    ASSERT_TRUE(vm->HasPreview());
    EXPECT_EQ(vm->StepLabel(), "Step 2 of 2");
    EXPECT_FALSE(vm->IsBusy());
    EXPECT_FALSE(vm->IsTestingConnection());
    EXPECT_TRUE(vm->ConfirmAddCommand()->CanExecute());
    const AccountConnectionPreview& p = *vm->Preview();
    EXPECT_EQ(p.Company(), "Acme Markets");
    EXPECT_EQ(p.Server(), "Acme-Live");
    EXPECT_EQ(p.Login(), "1001");
    EXPECT_EQ(p.Name(), "Alice");
    EXPECT_EQ(p.Balance(), "$1,234.50");
    EXPECT_EQ(p.Credit(), "$0.00");
    EXPECT_EQ(p.MarginLevel(), "13,000.46%");
    EXPECT_EQ(p.Leverage(), "1:500");
    EXPECT_EQ(p.LatencyNumber(), "42");
    EXPECT_EQ(p.LatencyUnit(), "ms");
    EXPECT_EQ(p.LatencyBrush(), QColor("#009A5B"));
    EXPECT_EQ(p.Settings(), &settings);
    // Only the shape is checked, since the date, hour and offset shown depend on the time zone of
    // the machine.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d\\d:\\d\\d$").match(p.Time()).hasMatch())
        << p.Time().toStdString();
    const AccountConfig persisted = vm->BuildPersistedConfig();
    // The name was never typed. It comes from the tested account, which is why the saved settings
    // can be complete only after a successful test.
    EXPECT_EQ(persisted.AccountName, std::optional<std::string>("Alice"));
    EXPECT_EQ(persisted.CompanyName, "Acme Markets");
    // The broker was given one address and no list, so the saved list holds that one entry.
    EXPECT_EQ(*persisted.ServerAddresses, std::vector<std::string>{"10.0.0.1:443"});

    // The same broker again keeps the result; a new password drops it.
    vm->SetSelectedBroker(vm->SelectedBroker());
    EXPECT_TRUE(vm->HasPreview());
    NotifyRecorder names(vm.get());
    vm->SetAddErrorMessage("old");
    vm->SetPassword("other");
    EXPECT_FALSE(vm->HasPreview());
    EXPECT_TRUE(vm->AddErrorMessage().isNull());
    EXPECT_EQ(vm->StepLabel(), "Step 1 of 2");
    EXPECT_FALSE(vm->ConfirmAddCommand()->CanExecute());
    // Names raised before "Preview" are cut off, so the order of the password's own notifications
    // is left open. From there the order is fixed, and CanConfirmAdd comes twice: once after the
    // preview is dropped and once after the add error is cleared.
    EXPECT_EQ(names.Names().mid(names.Names().indexOf("Preview")),
              (QStringList{"Preview", "HasPreview", "StepLabel", "CanConfirmAdd", "AddErrorMessage", "HasAddError",
                           "CanConfirmAdd"}));
}

TEST_F(AccountFormDialogTest, PreviewFiguresInOtherCurrenciesAndWithoutName) {
    session->Preview = [](const AccountConfig&, std::string_view, std::stop_token) {
        // A name of blanks counts as no name and a missing round trip as no latency: both show
        // "--", and the blank name is not saved either.
        return Figures("EUR", "  ", std::nullopt);
    };
    auto vm = Make();
    FillForm(*vm);
    QCoro::waitFor(vm->TestConnectionAsync());
    ASSERT_TRUE(vm->HasPreview());
    EXPECT_EQ(vm->Preview()->Balance(), "1,234.50 EUR");
    EXPECT_EQ(vm->Preview()->Credit(), "0.00 EUR");
    EXPECT_EQ(vm->Preview()->Name(), "--");
    EXPECT_EQ(vm->Preview()->LatencyNumber(), "--");
    EXPECT_EQ(vm->Preview()->LatencyUnit(), "");
    EXPECT_EQ(vm->Preview()->LatencyBrush(), QColor("#9CA3AF"));
    EXPECT_FALSE(vm->BuildPersistedConfig().AccountName.has_value());
    // The currency code is matched without regard to case, so "usd" still gets the dollar sign.
    EXPECT_EQ(vm->FormatMoney(Money(Decimal::Parse("5"), "usd")), "$5.00");
}

// No margin in use: the level is no figure, shown as the dash the account panel shows.
TEST_F(AccountFormDialogTest, PreviewMarginLevelIsADashWithNoMarginUsed) {
    // A zero on either side is enough for the dash. With margin 0 a level of 13000.456 is not
    // shown, and with margin 10 a level of 0 is not shown; only 10 and 250 together give a figure.
    const struct {
        const char* Margin;
        const char* Level;
        QString Text;
    } cases[] = {
        {"0", "0", "\u2014"},
        {"0", "13000.456", "\u2014"},
        {"10", "0", "\u2014"},
        {"10", "250", "250.00%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Margin) + " / " + c.Level);
        // The case is captured by value because the session keeps this function after the loop
        // variable has gone.
        session->Preview = [c](const AccountConfig&, std::string_view, std::stop_token) {
            AccountPreviewResult result = Figures();
            result.Info.Margin = Money(Decimal::Parse(c.Margin), "USD");
            result.Info.MarginLevel = Decimal::Parse(c.Level);
            return result;
        };
        auto vm = Make();
        FillForm(*vm);
        QCoro::waitFor(vm->TestConnectionAsync());
        ASSERT_TRUE(vm->HasPreview());
        EXPECT_EQ(vm->Preview()->MarginLevel(), c.Text);
    }
}

TEST_F(AccountFormDialogTest, LatencyRoundsHalfEvenAndPicksColour) {
    struct Case {
        std::int64_t Ticks;
        QString Number;
        const char* Colour;
    };
    // A tick is 100 ns, so 805000 ticks are 80.5 ms and round to the even 80, while 815000 are
    // 81.5 ms and round to 82. The colour follows the rounded number: the first holds up to 80,
    // the second from 81 to 200, the third from 201. The largest tick count does not fit an int in
    // milliseconds and is capped at 2147483647.
    const Case cases[] = {
        {800000, "80", "#009A5B"},         {805000, "80", "#009A5B"}, {815000, "82", "#B97800"},
        {810000, "81", "#B97800"},         {2000000, "200", "#B97800"}, {2010000, "201", "#D6453D"},
        {INT64_MAX, "2147483647", "#D6453D"},
    };
    for (const auto& c : cases) {
        const auto parts =
            AccountFormDialogViewModel::FormatLatency(TimeSpan::FromTicks(c.Ticks), Norv::Base::Culture::Invariant());
        EXPECT_EQ(parts.Number, c.Number) << c.Ticks;
        EXPECT_EQ(parts.Brush, QColor(c.Colour)) << c.Ticks;
    }
}

TEST_F(AccountFormDialogTest, FailedTestShowsReasonWithoutThePassword) {
    // The error repeats the password, as a server's answer might, so the message has to be masked
    // before it is shown.
    session->Preview = [](const AccountConfig&, std::string_view password, std::stop_token) -> AccountPreviewResult {
        throw std::runtime_error("login refused for password '" + std::string(password) + "'");
    };
    auto vm = Make();
    FillForm(*vm);
    QCoro::waitFor(vm->TestConnectionAsync());
    EXPECT_FALSE(vm->HasPreview());
    EXPECT_TRUE(vm->HasError());
    EXPECT_EQ(vm->ErrorMessage(), "Account ID 1001: the connection failed. login refused for password '***'");
    EXPECT_FALSE(vm->IsBusy());
    EXPECT_EQ(vm->StepLabel(), "Step 1 of 2");
    ASSERT_EQ(session->Passwords.size(), 1U);
    EXPECT_EQ(session->Passwords[0], "s3cret!"); // passed as typed

    auto empty = Make();
    // Nothing was chosen in this dialog, so the attempt ends with a message about the broker and
    // the session is not asked: PreviewCalls stays at 1 from the first dialog.
    QCoro::waitFor(empty->TestConnectionAsync());
    EXPECT_EQ(empty->ErrorMessage(), "Choose a broker first.");
    EXPECT_THROW((void)empty->Config(), Norv::Base::InvalidOperationException);
    EXPECT_EQ(session->PreviewCalls.load(), 1);
    // A message of blanks counts as no error, so it cannot open an empty error area.
    empty->SetErrorMessage("   ");
    EXPECT_FALSE(empty->HasError());
}

// The failures the platform object reports, as it wraps them: the library's or the server's
// error inside the platform's own, which names an internal id and not the login.
TEST_F(AccountFormDialogTest, EachConnectFailureIsNamedWithTheLogin) {
    namespace MT = VorerevAPI::MT4Server;
    // The parameter is taken as auto so that make_exception_ptr stores the cause under its own
    // type. A parameter of a base type would slice it, and the dialog could no longer tell a
    // timeout from a server error.
    const auto wrapped = [](auto cause) {
        return std::make_exception_ptr(Norv::Vorerev::Core::PlatformException(
            "Unable to connect MT4 account '0123456789abcdef0123456789abcdef'. Please check the broker server, "
            "account credentials, and network connection, then try again.",
            std::make_exception_ptr(cause)));
    };
    // The timeout and both NotConnected errors lead to this one text, although their own words
    // differ. The error's type and code decide, not its message.
    const QString unreachable =
        "Account ID 1001: server Acme-Live cannot be reached (no answer, connection refused or unknown address).";
    struct Case {
        const char* Name;
        std::exception_ptr Error;
        QString English;
        QString Chinese;
    };
    const std::vector<Case> cases{
        {"refused", wrapped(MT::ServerException("Invalid account.", MT::ServerErrorCode::InvalidAccount)),
         "Account ID 1001: wrong password, or the server has no such account.",
         "账户 ID 1001：密码错误，或该服务器上没有此账户。"},
        {"no greeting", wrapped(MT::ServerTimeoutException("Connection timed out waiting for the server greeting.")),
         unreachable, "账户 ID 1001：无法连接服务器 Acme-Live（无应答、连接被拒绝或地址无法解析）。"},
        {"connect refused",
         wrapped(MT::ServerException("Cannot connect to 10.0.0.1:443: Connection refused", MT::ServerErrorCode::NotConnected)),
         unreachable, "账户 ID 1001：无法连接服务器 Acme-Live（无应答、连接被拒绝或地址无法解析）。"},
        {"no such host",
         wrapped(MT::ServerException("Cannot connect to nowhere.invalid:443: Name or service not known",
                                     MT::ServerErrorCode::NotConnected)),
         unreachable, "账户 ID 1001：无法连接服务器 Acme-Live（无应答、连接被拒绝或地址无法解析）。"},
        // Neither kind: the innermost words, the password masked.
        {"other version",
         wrapped(MT::ServerException("Unsupported protocol version 3.", MT::ServerErrorCode::UnsupportedVersion)),
         "Account ID 1001: the connection failed. Unsupported protocol version 3.",
         "账户 ID 1001：连接失败。Unsupported protocol version 3."},
        {"other with the password", wrapped(std::runtime_error("rejected s3cret! for 1001")),
         "Account ID 1001: the connection failed. rejected *** for 1001",
         "账户 ID 1001：连接失败。rejected *** for 1001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        settings.SetLanguage(AppLanguage::English);
        // Rethrows the stored error on each call. The pointer is copied into the function, so it
        // stays valid apart from the table.
        session->Preview = [error = c.Error](const AccountConfig&, std::string_view, std::stop_token)
            -> AccountPreviewResult { std::rethrow_exception(error); };
        auto vm = Make();
        FillForm(*vm);
        QCoro::waitFor(vm->TestConnectionAsync());
        EXPECT_EQ(vm->ErrorMessage(), c.English);
        EXPECT_FALSE(vm->ErrorMessage().contains("s3cret!"));
        settings.SetLanguage(AppLanguage::SimplifiedChinese);
        // The dialog has to keep the failure itself and not just its English text, or it could not
        // word it again after the switch.
        EXPECT_EQ(vm->ErrorMessage(), c.Chinese);
        // An edit clears the failure; a later switch brings nothing back.
        vm->SetLogin("1002");
        EXPECT_FALSE(vm->HasError());
        settings.SetLanguage(AppLanguage::English);
        EXPECT_FALSE(vm->HasError());
    }
}

// The platform takes logins of 1 to 2^31 - 1; anything else is the field's own message and no
// test is made.
TEST_F(AccountFormDialogTest, ALoginOutsideTheRangeIsTheFieldsMessageAndNotTested) {
    struct Case {
        const char* Login;
        bool Refused;
    };
    // The value counts, not the number of digits: "0002147483647" is accepted although it is
    // longer than the refused "2147483648". The last entry is too large even for 64 bits, so it
    // must be refused without overflowing into a valid number.
    for (const Case& c : {Case{"1", false}, Case{"2147483647", false}, Case{"0002147483647", false},
                          Case{"0", true}, Case{"000", true}, Case{"2147483648", true},
                          Case{"12345678901234567890123", true}}) {
        SCOPED_TRACE(c.Login);
        auto vm = Make();
        FillForm(*vm);
        NotifyRecorder notes(vm.get());
        vm->SetLogin(c.Login);
        EXPECT_EQ(vm->HasLoginError(), c.Refused);
        EXPECT_EQ(vm->CanTestConnection(), !c.Refused);
        EXPECT_EQ(vm->LoginError(),
                  c.Refused ? QString("Account ID %1 is out of range: it must be a number from 1 to 2147483647.").arg(c.Login)
                            : QString());
        // An accepted login notifies as well, even though LoginError was empty before and stays
        // empty.
        EXPECT_GE(notes.Count("LoginError"), 1);
        // The session is shared by all passes, so the count is taken before each one. A refused
        // login must add 0 to it and an accepted one 1.
        const int before = session->PreviewCalls.load();
        QCoro::waitFor(vm->TestConnectionAsync());
        EXPECT_EQ(session->PreviewCalls.load(), before + (c.Refused ? 0 : 1));
        EXPECT_EQ(vm->HasPreview(), !c.Refused);
        // A refused login is shown at its field only. The error of the connection test stays
        // empty, so the user does not see the same problem twice.
        EXPECT_FALSE(vm->HasError()) << vm->ErrorMessage().toStdString();
    }
    auto vm = Make();
    vm->SetLogin("99999999999");
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(vm->LoginError(), "账户 ID 99999999999 超出范围：须为 1 到 2147483647 之间的数字。");
    // An empty login is merely missing, not out of range, so no message appears while the field is
    // blank.
    vm->SetLogin("");
    EXPECT_FALSE(vm->HasLoginError());
}

// Every occurrence was once masked, so with a short or numeric password ports, logins and the
// broker's words became "***".
TEST_F(AccountFormDialogTest, OnlyWholeOccurrencesOfThePasswordAreMasked) {
    struct Case {
        const char* Secret;
        const char* Text;
        const char* Masked;
    };
    // A match is masked only where no letter or digit touches it. "443" stays in "4431" and "1443"
    // but is hidden in "port 443 refused", and "in" stays in "invalid" and "login". Punctuation is
    // a boundary, so "pw,pw;pwd pw" becomes "***,***;pwd ***". In "abcabc" neither half stands
    // alone. An empty password masks nothing.
    const Case cases[] = {
        {"s3cret!", "login refused for password 's3cret!'", "login refused for password '***'"},
        {"443", "cannot reach 10.0.0.1:4431 for login 1443", "cannot reach 10.0.0.1:4431 for login 1443"},
        {"443", "port 443 refused", "port *** refused"},
        {"in", "invalid account: login in use", "invalid account: login *** use"},
        {"pw", "pw", "***"},
        {"pw", "pw,pw;pwd pw", "***,***;pwd ***"},
        {"abc", "abcabc abc", "abcabc ***"},
        {"pässwort", "wrong pässwort.", "wrong ***."},
        {"x", "", ""},
        {"", "nothing to hide", "nothing to hide"},
    };
    for (const auto& c : cases) {
        // Both texts are decoded as UTF-8, which the case with "ä" needs to be compared as a
        // single letter.
        EXPECT_EQ(AccountFormDialogViewModel::MaskSecret(QString::fromUtf8(c.Text), QString::fromUtf8(c.Secret)),
                  QString::fromUtf8(c.Masked))
            << c.Secret << " in " << c.Text;
    }
}

TEST_F(AccountFormDialogTest, AddErrorsKeepStepTwo) {
    auto vm = Make();
    struct Case {
        std::exception_ptr Error;
        QString Expected;
    };
    // Two of the runtime errors are recognised by the status in their text, even with other words
    // around it, and read like a plain cancellation. An error of no known kind shows its own
    // message, as "disk full" does.
    const Case cases[] = {
        {std::make_exception_ptr(DuplicateAccountException("S", "1")), "This login already exists on the same server."},
        {std::make_exception_ptr(MaxAccountsReachedException(5)),
         "Account limit reached (5). Remove one account before adding another."},
        {std::make_exception_ptr(Norv::Base::OperationCanceledException()),
         "Password storage was cancelled. The account was not added."},
        {std::make_exception_ptr(std::runtime_error("keychain OSStatus -128 x")),
         "Password storage was cancelled. The account was not added."},
        {std::make_exception_ptr(std::runtime_error("OSStatus -60006")),
         "Password storage was cancelled. The account was not added."},
        {std::make_exception_ptr(std::runtime_error("disk full")), "disk full"},
    };
    for (const auto& c : cases) EXPECT_EQ(vm->FormatAddError(c.Error), c.Expected);

    // No connection was tested yet, so confirming returns false with a hint and the session is not
    // called.
    EXPECT_FALSE(QCoro::waitFor(vm->ConfirmAddAsync()));
    EXPECT_EQ(vm->AddErrorMessage(), "Test the connection successfully before adding this account.");

    // Takes server and login from the settings it receives, so the refusal is about the account
    // the form really described.
    session->Add = [](const AccountConfig& config, std::string_view, std::stop_token) {
        throw DuplicateAccountException(config.Server, config.Login);
    };
    FillForm(*vm);
    QCoro::waitFor(vm->TestConnectionAsync());
    QSignalSpy closed(vm.get(), &AccountFormDialogViewModel::CloseRequested);
    QCoro::waitFor(vm->ConfirmAddCommandAsync());
    EXPECT_EQ(vm->AddErrorMessage(), "This login already exists on the same server.");
    EXPECT_TRUE(vm->HasPreview());
    EXPECT_FALSE(vm->IsBusy());
    EXPECT_EQ(closed.count(), 0);
    // After a refused add the password is kept, so the user can try again without typing it. A
    // successful add clears it.
    EXPECT_EQ(vm->Password(), "s3cret!");
}

TEST_F(AccountFormDialogTest, SuccessfulAddClosesOnceAndWipesPassword) {
    auto vm = Make();
    FillForm(*vm);
    QCoro::waitFor(vm->TestConnectionAsync());
    QSignalSpy closed(vm.get(), &AccountFormDialogViewModel::CloseRequested);
    // Execute returns before the add is finished, so the second call meets a dialog that is still
    // adding and must be ignored.
    vm->ConfirmAddCommand()->Execute();
    vm->ConfirmAddCommand()->Execute(); // a double click adds once
    // Waits for both conditions, because the close request alone does not show that the command
    // has finished its own work.
    SpinUntil([&] { return closed.count() > 0 && !vm->IsBusy(); });
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(session->AddCalls.load(), 1);
    ASSERT_EQ(session->Added.size(), 1U);
    EXPECT_EQ(session->Added[0].AccountName, std::optional<std::string>("Alice"));
    // The list also holds the entry from the connection test. The last one belongs to the add and
    // shows that the password was passed on before it was wiped.
    EXPECT_EQ(session->Passwords.back(), "s3cret!");
    EXPECT_EQ(vm->Password(), "");
}

TEST_F(AccountFormDialogTest, CancelDuringTestStoresNothingAndDropsTheResult) {
    std::atomic<bool> entered{false};
    // Stands for a connection attempt that never answers. Captures are by reference, so the task
    // has to be finished before this test returns.
    session->Preview = [&](const AccountConfig&, std::string_view, std::stop_token token) -> AccountPreviewResult {
        entered = true;
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        // The predicate is never true, so only a stop request can end this wait. If cancelling did
        // not reach the token, the test would hang here.
        cv.wait(lock, token, [] { return false; });
        throw Norv::Base::OperationCanceledException();
    };
    auto vm = Make();
    FillForm(*vm);
    QSignalSpy closed(vm.get(), &AccountFormDialogViewModel::CloseRequested);
    auto task = vm->TestConnectionAsync();
    // Cancelling before the worker has entered the call would test something else, namely a
    // request that never started.
    SpinUntil([&] { return entered.load(); });
    EXPECT_TRUE(vm->IsBusy());
    vm->CancelCommand()->Execute();
    // Closing and wiping the password happen within Execute itself, before the connection attempt
    // has ended.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(vm->Password(), "");
    QCoro::waitFor(std::move(task));
    EXPECT_FALSE(vm->HasPreview());
    // Stopping at the user's wish is not a failure, so no message is left behind by the exception
    // that ended the attempt.
    EXPECT_TRUE(vm->ErrorMessage().isNull());
    EXPECT_EQ(session->AddCalls.load(), 0);
    QCoro::waitFor(vm->DisposeAsync());
}

TEST_F(AccountFormDialogTest, DisposalWaitsForARunningAdd) {
    std::atomic<bool> entered{false};
    std::atomic<bool> sawStop{false};
    // Runs until the stop token is set. The disposal below can therefore finish only if it first
    // requests the stop and then waits for this function to end.
    session->Add = [&](const AccountConfig&, std::string_view, std::stop_token token) {
        entered = true;
        while (!token.stop_requested()) std::this_thread::yield();
        sawStop = true;
        throw Norv::Base::OperationCanceledException();
    };
    auto vm = Make();
    FillForm(*vm);
    QCoro::waitFor(vm->TestConnectionAsync());
    vm->ConfirmAddCommand()->Execute();
    SpinUntil([&] { return entered.load(); });
    QCoro::waitFor(vm->DisposeAsync());
    // Already set when the disposal returns, which proves that it waited for the worker and did
    // not just signal it.
    EXPECT_TRUE(sawStop.load());
    EXPECT_FALSE(vm->IsBusy());
    EXPECT_TRUE(vm->AddErrorMessage().isNull()); // the late failure changes nothing
}

TEST_F(AccountFormDialogTest, TitleFollowsTheLanguageAndStepLabelDoesNot) {
    auto vm = Make();
    QSignalSpy title(vm.get(), &AccountFormDialogViewModel::TitleChanged);
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    // One switch gives exactly one notification, so the title is not announced again for other
    // settings that change with the language.
    EXPECT_EQ(title.count(), 1);
    EXPECT_EQ(vm->Title(), QString::fromUtf8("添加账户"));
    EXPECT_EQ(vm->StepLabel(), "Step 1 of 2");
}

TEST_F(AccountFormDialogTest, BrokerSelectionCopiesServerIntoQuery) {
    auto vm = Make();
    vm->SetSelectedBrokerValue(QVariant::fromValue(BrokerOption::FromBrokerInfo(Broker("Acme-Demo"))));
    ASSERT_TRUE(vm->SelectedBroker().has_value());
    // The search box shows the server's name, not the company's, once a broker is chosen.
    EXPECT_EQ(vm->BrokerQuery(), "Acme-Demo");
    vm->SetSelectedBrokerValue(QVariant());
    EXPECT_FALSE(vm->SelectedBroker().has_value());
    // Clearing the choice leaves the text alone, so emptying the selection does not erase what
    // stands in the search box.
    EXPECT_EQ(vm->BrokerQuery(), "Acme-Demo");
}

TEST_F(AccountFormDialogTest, BrokerSearch) {
    for (int i = 0; i < 80; ++i) directory->Items.push_back(Broker("Srv-" + std::to_string(i)));
    auto vm = Make();
    const auto populator = vm->BrokerPopulator();
    const QVariantList options = QCoro::waitFor(populator("  ac  ", {}));
    ASSERT_EQ(options.size(), 50);
    // The directory receives the text without its outer blanks. Two characters are enough for a
    // search.
    EXPECT_EQ(directory->LastQuery, "ac");
    for (int i = 0; i < 50; ++i) EXPECT_EQ(options[i].value<BrokerOption>().Server, QString("Srv-%1").arg(i));
    EXPECT_EQ(Norv::Vorerev::App::Controls::SearchSelectItems::Title(options[0]), "Srv-0");
    EXPECT_EQ(Norv::Vorerev::App::Controls::SearchSelectItems::Subtitle(options[0]), QString("Acme Markets"));

    // Taken before the next search so that the check below shows a single character never reaches
    // the directory: " a " counts as one character after trimming.
    const int calls = directory->Calls.load();
    EXPECT_TRUE(QCoro::waitFor(populator(" a ", {})).isEmpty());
    EXPECT_EQ(directory->Calls.load(), calls);

    directory->Items.resize(3); // fails after three hits: nothing at all is offered
    directory->FailAtEnd = true;
    EXPECT_TRUE(QCoro::waitFor(populator("acme", {})).isEmpty());
    std::stop_source stopped;
    stopped.request_stop();
    // Switched off so that only the stop token can explain an empty result. The fake reader
    // ignores the token and would deliver three hits.
    directory->FailAtEnd = false;
    EXPECT_TRUE(QCoro::waitFor(populator("acme", stopped.get_token())).isEmpty());
}

TEST(BrokerOptionTest, AddressListAndEquality) {
    // Entries are trimmed, blank ones dropped and repeats removed without regard to case, with the
    // first spelling kept: four entries become "a.example:1" and "b:2". The single address is not
    // used when the list has entries.
    auto list = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{" a.example:1 ", "", "A.EXAMPLE:1", "b:2"});
    const BrokerOption many = BrokerOption::FromBrokerInfo(Broker("S", "ignored:1", list));
    EXPECT_EQ(many.AddressList(), (std::vector<std::string>{"a.example:1", "b:2"}));
    EXPECT_EQ(many.SearchSelectSearchText(), "S Acme Markets MT4 a.example:1 b:2");
    // An empty list counts as no list, so the single address is used, trimmed from "  h:9  " to
    // "h:9". If that is blank too, the result is empty.
    const auto emptyList = std::make_shared<const std::vector<std::string>>();
    EXPECT_EQ(BrokerOption::FromBrokerInfo(Broker("S", "  h:9  ", emptyList)).AddressList(),
              std::vector<std::string>{"h:9"});
    EXPECT_TRUE(BrokerOption::FromBrokerInfo(Broker("S", "  ", nullptr)).AddressList().empty());

    BrokerOption copy = many;
    EXPECT_EQ(copy, many);
    // Equality looks at which list object is held and not at its entries, so a copy with the same
    // content makes the options differ.
    copy.Addresses = std::make_shared<const std::vector<std::string>>(*list); // same content, other list
    EXPECT_NE(copy, many);
}

TEST_F(AccountFormDialogTest, SurfaceMatchesTheBindingTables) {
    using Norv::Testing::PropertyAccess;
    using Norv::Testing::PropertyNotify;
    using E = Norv::Testing::PropertyExpectation;
    // The last two columns state whether a binding may write the property and whether it is told
    // of changes. A property marked constant raises no change signal, so its value must stay the
    // same for the dialog's lifetime.
    const auto rw = PropertyAccess::ReadWrite;
    const auto ro = PropertyAccess::ReadOnly;
    const auto n = PropertyNotify::Notify;
    const auto k = PropertyNotify::Constant;
    const QString command = "Norv::Vorerev::App::CommandBase*";
    auto vm = Make();
    Norv::Testing::ExpectPropertySurface(
        *vm, std::vector<E>{
                 {"Title", "QString", ro, n},
                 {"StepLabel", "QString", ro, n},
                 {"HasPreview", "bool", ro, n},
                 {"Settings", "Norv::Vorerev::App::AppSettingsViewModel*", ro, k},
                 {"BrokerPopulator", "Norv::Vorerev::App::Controls::SearchPopulator", ro, k},
                 {"SelectedBroker", "QVariant", rw, n},
                 {"Login", "QString", rw, n},
                 {"LoginError", "QString", ro, n},
                 {"HasLoginError", "bool", ro, n},
                 {"IsPasswordHidden", "bool", ro, n},
                 {"Password", "QString", rw, n},
                 {"IsPasswordVisible", "bool", rw, n},
                 {"TogglePasswordVisibilityCommand", command, ro, k},
                 {"HasError", "bool", ro, n},
                 {"ErrorMessage", "QString", rw, n},
                 {"Preview", "Norv::Vorerev::App::ViewModels::Home::AccountConnectionPreview*", rw, n},
                 {"HasAddError", "bool", ro, n},
                 {"AddErrorMessage", "QString", rw, n},
                 {"CancelCommand", command, ro, k},
                 {"BackToFormCommand", command, ro, k},
                 {"TestConnectionCommand", command, ro, k},
                 {"IsTestingConnection", "bool", rw, n},
                 {"ConfirmAddCommand", command, ro, k},
             });
    AccountConnectionPreview preview;
    std::vector<E> previewSurface;
    // These properties share one type and the same access, so their rows are generated from the
    // names. The two with other types are added by hand below.
    for (const char* name : {"Company", "Server", "Login", "Name", "Balance", "Equity", "FreeMargin", "MarginLevel",
                             "Leverage", "LatencyNumber", "LatencyUnit"}) {
        previewSurface.push_back({name, "QString", rw, n});
    }
    previewSurface.push_back({"LatencyBrush", "QColor", rw, n});
    previewSurface.push_back({"Settings", "Norv::Vorerev::App::AppSettingsViewModel*", rw, n});
    Norv::Testing::ExpectPropertySurface(preview, previewSurface);
}

} // namespace
