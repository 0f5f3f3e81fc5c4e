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

namespace {

namespace E2e = Norv::E2eTesting;
using namespace Norv::SessionTesting;
namespace Mt4 = Norv::Vorerev::Platforms::Mt4;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::ViewModels::Home::AccountFormDialogViewModel;
using Norv::Vorerev::App::ViewModels::Home::BrokerOption;

class AccountFormDialogSessionTest : public ::testing::Test {
protected:
    AccountFormDialogSessionTest()
        : m_serverClock(std::make_shared<Norv::Base::ManualTimeProvider>(E2e::Start)),
          m_broker("Sim-Broker-A", 5001, "pw-A-7c1f", 0, TimeSpan::Zero(), m_serverClock) {
        auto clock = m_rig.Clock;
        auto factory = std::make_shared<Svc::Mt4PlatformAccountFactory>(
            [clock] { return std::make_shared<Mt4::Mt4ApiAdapter>(clock, Norv::Base::NullLogger()); }, m_rig.Vault,
            std::make_shared<const Mt4::Mt4PlatformOptions>(), clock, Norv::Base::NullLogger());
        m_session = std::make_shared<Svc::GlobalSession>(
            m_rig.BrokerAccounts, m_rig.Templates, m_rig.Vault, factory, m_rig.Host, m_rig.Events,
            std::make_shared<Svc::HedgingDefaultsProvider>(), m_rig.Clock, m_rig.Audit, m_rig.Guard, m_rig.Modal,
            m_rig.Translator, m_rig.Log);
        m_session->Initialize();
        m_settings.SetLanguage(AppLanguage::English);
    }
    ~AccountFormDialogSessionTest() override { m_session->Dispose(); }

    std::unique_ptr<AccountFormDialogViewModel> Dialog(const std::string& password) {
        auto vm = std::make_unique<AccountFormDialogViewModel>(&m_settings, m_session, nullptr, m_rig.Clock);
        BrokerOption option;
        option.Name = QString::fromStdString(m_broker.Name);
        option.Server = QString::fromStdString(m_broker.Name);
        option.Platform = "mt4";
        option.Address = QString::fromStdString(m_broker.Address());
        vm->SetSelectedBroker(option);
        vm->SetLogin(QString::number(m_broker.Login));
        vm->SetPassword(QString::fromStdString(password));
        return vm;
    }

    std::shared_ptr<Norv::Base::ManualTimeProvider> m_serverClock;
    E2e::SimBroker m_broker;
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
    const int ms = vm->Preview()->LatencyNumber().toInt();
    EXPECT_EQ(vm->Preview()->LatencyBrush(), AccountFormDialogViewModel::ResolveLatencyBrush(ms));

    QSignalSpy closed(vm.get(), &AccountFormDialogViewModel::CloseRequested);
    QCoro::waitFor(vm->ConfirmAddCommandAsync());
    EXPECT_EQ(closed.count(), 1) << vm->AddErrorMessage().toStdString();
    EXPECT_EQ(vm->Password(), "");
    ASSERT_EQ(m_rig.RowCount(), 1U);
    const auto accounts = m_session->Accounts();
    ASSERT_EQ(accounts.size(), 1U);
    EXPECT_EQ(m_rig.Password(accounts[0]->AccountId().ToString()), m_broker.Password);

    // The same login again: the dialog stays on step 2 with the reason.
    auto again = Dialog(m_broker.Password);
    QCoro::waitFor(again->TestConnectionAsync());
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

TEST_F(AccountFormDialogSessionTest, SixthAccountIsRefused) {
    // Five other logins on the same server (refused quickly when they connect in the background).
    for (int i = 0; i < 5; ++i) {
        auto form = Form("Other-" + std::to_string(i), std::to_string(700 + i));
        form.ServerAddress = m_broker.Address();
        form.ServerAddresses = nullptr;
        m_session->AddAccount(form, "pw");
    }
    auto vm = Dialog(m_broker.Password);
    QCoro::waitFor(vm->TestConnectionAsync());
    ASSERT_TRUE(vm->HasPreview()) << vm->ErrorMessage().toStdString();
    QCoro::waitFor(vm->ConfirmAddCommandAsync());
    EXPECT_EQ(vm->AddErrorMessage(), "Account limit reached (5). Remove one account before adding another.");
    EXPECT_TRUE(vm->HasPreview());
    EXPECT_FALSE(vm->IsBusy());
    EXPECT_EQ(m_rig.RowCount(), 5U);
}

} // namespace
