// The dialog's broker search against the local backend over the desktop connection.

#include "../../backend/DesktopWsFixture.h"

#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/Accounts/VorerevApiBrokerDirectory.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/Home/AccountFormDialogViewModel.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

namespace Svc = Norv::Vorerev::App::Services;
namespace Ws = Norv::Vorerev::Auth::Ws;
using Norv::Vorerev::App::ViewModels::Home::AccountFormDialogViewModel;
using Norv::Vorerev::App::ViewModels::Home::BrokerOption;
using Norv::Vorerev::Tools::Backend::BrokerDirectoryCompany;
using Norv::Vorerev::Tools::Backend::BrokerDirectoryServer;

// Checks that text typed into the account form's broker search travels over the desktop connection
// to a local backend and comes back as options, and that short text or a stopped backend gives
// none. SetUp goes online, wraps the client in a directory service, gives that to the dialog and
// loads 80 brokers into the server. Search then blocks until the populator's task is done. The
// dialog gets no session, so these tests stay with searching.
class AccountFormBrokerSearchTest : public Ws::Testing::DesktopWsFixture {
protected:
    void SetUp() override {
        DesktopWsFixture::SetUp();
        StartOnline();
        // The client stays owned by the fixture; the empty deleter only gives it the shared_ptr
        // form the directory takes.
        Shared = std::shared_ptr<Ws::IDesktopWsClient>(Client.get(), [](Ws::IDesktopWsClient*) {});
        auto directory = std::make_shared<Svc::VorerevApiBrokerDirectory>(
            Shared, std::make_shared<Norv::Vorerev::App::QtUiPost>(), DirectoryLog);
        Dialog = std::make_unique<AccountFormDialogViewModel>(&Settings, nullptr, directory, Clock);
        std::vector<BrokerDirectoryServer> servers;
        // Numbering from 100 gives every name three digits, Acme-100 to Acme-179, so text order
        // and number order agree.
        for (int i = 0; i < 80; ++i) {
            servers.push_back(BrokerDirectoryServer{"Acme-" + std::to_string(100 + i), {"s" + std::to_string(i) + ".example:443"}});
        }
        Server.SetBrokerDirectory({BrokerDirectoryCompany{"Acme Markets", servers}});
    }
    void TearDown() override {
        // The dialog goes first because its directory uses the connection that the base class then
        // takes down.
        Dialog.reset();
        DesktopWsFixture::TearDown();
    }

    QVariantList Search(const QString& text) { return QCoro::waitFor(Dialog->BrokerPopulator()(text, {})); }

    std::shared_ptr<Ws::IDesktopWsClient> Shared;
    std::shared_ptr<Norv::Testing::CapturingLogger> DirectoryLog = std::make_shared<Norv::Testing::CapturingLogger>();
    Norv::Vorerev::App::AppSettingsViewModel Settings;
    std::unique_ptr<AccountFormDialogViewModel> Dialog;
};

TEST_F(AccountFormBrokerSearchTest, EightyBrokersGiveTheFirstFiftyInOrder) {
    const QVariantList options = Search(" acme ");
    // The spaces around the text do not spoil the match, and of the 80 brokers only Acme-100 to
    // Acme-149 are offered.
    ASSERT_EQ(options.size(), 50);
    for (int i = 0; i < 50; ++i) {
        const auto option = options[i].value<BrokerOption>();
        EXPECT_EQ(option.Server, QString("Acme-%1").arg(100 + i));
        EXPECT_EQ(option.Name, "Acme Markets");
        EXPECT_EQ(option.AddressList(), std::vector<std::string>{"s" + std::to_string(i) + ".example:443"});
    }
}

TEST_F(AccountFormBrokerSearchTest, OneCharacterAsksNothing) {
    EXPECT_TRUE(Search(" a ").isEmpty());
    // Gives a request that was sent by mistake time to reach the server, so that the empty list
    // below means something.
    Ws::Testing::Settle();
    EXPECT_TRUE(ServerReceived("BROKER_SEARCH_REQUEST").empty());
}

TEST_F(AccountFormBrokerSearchTest, StoppedBackendGivesNone) {
    Server.Close();
    auto search = Dialog->BrokerPopulator()("acme", {});
    // Nothing answers: the request ends when its reply wait runs out on the test's clock, which
    // moves until then (the request is made on a worker first, so by a bound of real time).
    QElapsedTimer waited;
    waited.start();
    while (!search.isReady() && waited.elapsed() < 20000) {
        AdvanceBy(Norv::Base::TimeSpan::FromSeconds(5));
    }
    ASSERT_TRUE(search.isReady());
    EXPECT_TRUE(QCoro::waitFor(std::move(search)).isEmpty());
}

} // namespace
