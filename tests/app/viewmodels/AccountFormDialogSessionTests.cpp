// The dialog over the real session against a simulated trade server on loopback: the real
// MetaTrader 4 platform objects, the vault and the ledger.

#include "../../e2e/E2eFixture.h"
#include "../services/SessionTestSupport.h"

#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/Accounts/Mt4PlatformAccountFactory.h"
#include "Norv/Vorerev/App/ViewModels/Home/AccountFormDialogViewModel.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace E2e = Norv::E2eTesting;
using namespace Norv::SessionTesting;
namespace Mt4 = Norv::Vorerev::Platforms::Mt4;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::ViewModels::Home::AccountFormDialogViewModel;
using Norv::Vorerev::App::ViewModels::Home::BrokerOption;

// Runs the account form against a real session, vault and store, with a simulated trade server on
// loopback, and checks what is saved and which message each failure gives. The constructor builds
// the session from the rig's parts and a factory that makes real platform adapters. Dialog then
// fills in a form as a user would, and the tests await its test and confirm steps in that order.
// The platform objects write to a log of their own, which the tests search for passwords and for
// signs of a connection.
class AccountFormDialogSessionTest : public ::testing::Test {
protected:
    AccountFormDialogSessionTest()
        : m_serverClock(std::make_shared<Norv::Base::ManualTimeProvider>(E2e::Start)),
          m_broker("Sim-Broker-A", 5001, "pw-A-7c1f", 0, TimeSpan::Zero(), m_serverClock) {
        // Copied to a local so that the lambda below holds the shared pointer itself and does not
        // depend on the fixture's address.
        auto clock = m_rig.Clock;
        auto factory = std::make_shared<Svc::Mt4PlatformAccountFactory>(
            [clock, log = m_platformLog] { return std::make_shared<Mt4::Mt4ApiAdapter>(clock, log); }, m_rig.Vault,
            std::make_shared<const Mt4::Mt4PlatformOptions>(), clock, m_platformLog);
        m_session = std::make_shared<Svc::GlobalSession>(
            m_rig.BrokerAccounts, m_rig.Templates, m_rig.Vault, factory, m_rig.Host, m_rig.Events,
            std::make_shared<Svc::HedgingDefaultsProvider>(), m_rig.Clock, m_rig.Audit, m_rig.Guard, m_rig.Modal,
            m_rig.Translator, m_rig.Log);
        m_session->Initialize();
        // The expected messages are in English, so the language is fixed here and not left to the
        // default.
        m_settings.SetLanguage(AppLanguage::English);
    }
    // A destructor body runs before the members are destroyed, so the session stops while the
    // vault, the host and the trade server it uses still exist.
    ~AccountFormDialogSessionTest() override { m_session->Dispose(); }

    // The form for the broker's server; a login and an access address of its own when given.
    std::unique_ptr<AccountFormDialogViewModel> Dialog(const std::string& password, const std::string& login = {},
                                                       const std::string& address = {}) {
        // No broker directory is passed, so the choice that a search would deliver is built by
        // hand below.
        auto vm = std::make_unique<AccountFormDialogViewModel>(&m_settings, m_session, nullptr, m_rig.Clock);
        BrokerOption option;
        option.Name = QString::fromStdString(m_broker.Name);
        option.Server = QString::fromStdString(m_broker.Name);
        option.Platform = "mt4";
        // Only the address changes when one is given. The server name stays the broker's, which is
        // why the failure texts below name Sim-Broker-A even for an address that leads elsewhere.
        option.Address = QString::fromStdString(address.empty() ? m_broker.Address() : address);
        vm->SetSelectedBroker(option);
        vm->SetLogin(login.empty() ? QString::number(m_broker.Login) : QString::fromStdString(login));
        vm->SetPassword(QString::fromStdString(password));
        return vm;
    }

    // Lines of the session's and the platform objects' logs that hold the text.
    std::vector<std::string> LogLinesWith(const std::string& text) const {
        std::vector<std::string> found;
        for (const auto& log : {m_rig.Log, m_platformLog}) {
            for (const auto& line : log->Messages()) {
                if (line.find(text) != std::string::npos) found.push_back(line);
            }
        }
        return found;
    }

    // Must stay declared before m_broker, whose constructor takes this clock: members are
    // initialised in the order of declaration, whatever order the initialiser list has.
    std::shared_ptr<Norv::Base::ManualTimeProvider> m_serverClock;
    E2e::SimBroker m_broker;
    std::shared_ptr<Norv::Testing::CapturingLogger> m_platformLog = std::make_shared<Norv::Testing::CapturingLogger>("Mt4");
    SessionRig m_rig;
    std::shared_ptr<Svc::GlobalSession> m_session;
    AppSettingsViewModel m_settings;
};

TEST_F(AccountFormDialogSessionTest, TestThenAddStoresRecordAndVault) {
    auto vm = Dialog(m_broker.Password);
    QCoro::waitFor(vm->TestConnectionAsync());
    ASSERT_TRUE(vm->HasPreview()) << vm->ErrorMessage().toStdString();
    EXPECT_EQ(vm->StepLabel(), "Step 2 of 2");
    EXPECT_EQ(vm->Preview()->Leverage(), "1:100");
    // The latency here is really measured and differs from run to run, so the colour is checked
    // against the dialog's own mapping of the number shown, not against a fixed colour.
    const int ms = vm->Preview()->LatencyNumber().toInt();
    EXPECT_EQ(vm->Preview()->LatencyBrush(), AccountFormDialogViewModel::ResolveLatencyBrush(ms));

    // Attached after the test step, so it counts only what confirming does.
    QSignalSpy closed(vm.get(), &AccountFormDialogViewModel::CloseRequested);
    QCoro::waitFor(vm->ConfirmAddCommandAsync());
    EXPECT_EQ(closed.count(), 1) << vm->AddErrorMessage().toStdString();
    EXPECT_EQ(vm->Password(), "");
    ASSERT_EQ(m_rig.RowCount(), 1U);
    const auto accounts = m_session->Accounts();
    ASSERT_EQ(accounts.size(), 1U);
    // The vault entry is found by the id of the new account, which ties the stored password to the
    // record just added.
    EXPECT_EQ(m_rig.Password(accounts[0]->AccountId().ToString()), m_broker.Password);

    // The same login again: the dialog stays on step 2 with the reason.
    auto again = Dialog(m_broker.Password);
    QCoro::waitFor(again->TestConnectionAsync());
    // The duplicate passes the connection test, because that step does not look at the accounts
    // already stored. The refusal comes from the confirm step.
    ASSERT_TRUE(again->HasPreview());
    QCoro::waitFor(again->ConfirmAddCommandAsync());
    EXPECT_EQ(again->AddErrorMessage(), "This login already exists on the same server.");
    EXPECT_TRUE(again->HasPreview());
    EXPECT_FALSE(again->IsBusy());
    EXPECT_EQ(m_rig.RowCount(), 1U);
}

TEST_F(AccountFormDialogSessionTest, WrongPasswordStaysOnStepOneWithoutThePassword) {
    auto vm = Dialog("wrong-pw-5521");
    QCoro::waitFor(vm->TestConnectionAsync());
    EXPECT_FALSE(vm->HasPreview());
    EXPECT_TRUE(vm->HasError());
    EXPECT_FALSE(vm->ErrorMessage().contains("wrong-pw-5521"));
    EXPECT_EQ(vm->StepLabel(), "Step 1 of 2");
    EXPECT_FALSE(vm->IsBusy());
    EXPECT_EQ(m_rig.RowCount(), 0U);
}

// Each way a test connection fails, as the trade server and the network answer it. The server
// answers a wrong password and a login it does not hold alike, so the text names both.
TEST_F(AccountFormDialogSessionTest, EachFailureSaysWhichItWasAndNamesTheLogin) {
    // The placeholder takes the login as typed, so a message always names the account the user
    // tried and not an internal id.
    const QString refused = "Account ID %1: wrong password, or the server has no such account.";
    const QString refusedZh = "账户 ID %1：密码错误，或该服务器上没有此账户。";
    // A refused connection and a name that does not resolve share this text, so it lists the
    // possible causes instead of claiming one.
    const QString unreachable =
        "Account ID 5001: server Sim-Broker-A cannot be reached (no answer, connection refused or unknown address).";
    const QString unreachableZh = "账户 ID 5001：无法连接服务器 Sim-Broker-A（无应答、连接被拒绝或地址无法解析）。";
    struct Case {
        const char* Name;
        std::string Login;
        std::string Password;
        std::string Address;  // empty: the broker's own
        QString English;
        QString Chinese;
    };
    // The first two cases reach the trade server and are turned down there. The last two never get
    // that far: one uses a loopback port picked as free, the other a name under .invalid, a domain
    // reserved so that it does not resolve.
    const std::vector<Case> cases{
        {"wrong password", "5001", "wrong-pw-5521", "", refused.arg("5001"), refusedZh.arg("5001")},
        {"unknown login", "4242", m_broker.Password, "", refused.arg("4242"), refusedZh.arg("4242")},
        {"connection refused", "5001", "pw-x-31", "127.0.0.1:" + std::to_string(E2e::FreeLoopbackPort()), unreachable,
         unreachableZh},
        {"unknown address", "5001", "pw-x-32", "no-such-host.invalid:443", unreachable, unreachableZh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The previous pass ended in Chinese, so the language has to be put back before the
        // English text is compared.
        m_settings.SetLanguage(AppLanguage::English);
        auto vm = Dialog(c.Password, c.Login, c.Address);
        QCoro::waitFor(vm->TestConnectionAsync());
        EXPECT_FALSE(vm->HasPreview());
        EXPECT_FALSE(vm->IsBusy());
        EXPECT_EQ(vm->ErrorMessage(), c.English);
        EXPECT_FALSE(vm->ErrorMessage().contains(QString::fromStdString(c.Password)));
        // A language switch words the same failure again.
        m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
        EXPECT_EQ(vm->ErrorMessage(), c.Chinese);
        // The part after << is evaluated only when the check fails, so front() is never called on
        // an empty vector.
        EXPECT_TRUE(LogLinesWith(c.Password).empty()) << LogLinesWith(c.Password).front();
    }
    EXPECT_EQ(m_rig.RowCount(), 0U);
}

// A login past the platform's 32-bit range is the field's own message, and nothing connects.
TEST_F(AccountFormDialogSessionTest, ALoginOutOfRangeIsRefusedBeforeAnyNetworkWork) {
    auto vm = Dialog(m_broker.Password, "12345678901234567890123");
    ASSERT_TRUE(vm->HasLoginError());
    EXPECT_EQ(vm->LoginError(),
              "Account ID 12345678901234567890123 is out of range: it must be a number from 1 to 2147483647.");
    EXPECT_FALSE(vm->CanTestConnection());
    // Called directly although CanTestConnection is false, which shows that the method itself
    // turns the login away and does not rely on a disabled button.
    QCoro::waitFor(vm->TestConnectionAsync());
    EXPECT_FALSE(vm->HasError()) << vm->ErrorMessage().toStdString();
    EXPECT_FALSE(vm->HasPreview());
    // An empty platform log is the evidence that no adapter got as far as connecting.
    EXPECT_EQ(m_platformLog->Count(), 0U) << "no platform object connected";
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(vm->LoginError(), "账户 ID 12345678901234567890123 超出范围：须为 1 到 2147483647 之间的数字。");
}

TEST_F(AccountFormDialogSessionTest, SixthAccountIsRefused) {
    // Five other logins on the same server (refused quickly when they connect in the background).
    for (int i = 0; i < 5; ++i) {
        auto form = Form("Other-" + std::to_string(i), std::to_string(700 + i));
        form.ServerAddress = m_broker.Address();
        form.ServerAddresses = nullptr;
        m_session->AddAccount(form, "pw");
    }
    auto vm = Dialog(m_broker.Password);
    // Testing still works with the list full. The limit is applied on confirming, so the preview
    // stays and the user can free a place and try again.
    QCoro::waitFor(vm->TestConnectionAsync());
    ASSERT_TRUE(vm->HasPreview()) << vm->ErrorMessage().toStdString();
    QCoro::waitFor(vm->ConfirmAddCommandAsync());
    EXPECT_EQ(vm->AddErrorMessage(), "Account limit reached (5). Remove one account before adding another.");
    EXPECT_TRUE(vm->HasPreview());
    EXPECT_FALSE(vm->IsBusy());
    EXPECT_EQ(m_rig.RowCount(), 5U);
}

} // namespace
