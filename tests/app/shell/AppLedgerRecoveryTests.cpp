// The program over a ledger damaged while it was stopped: the next start opens the last good
// copy, says so before the shell shows, keeps the damaged file, and shows the set the copy holds.
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Shell/AppHost.h"
#include "Norv/Vorerev/App/ViewModels/RootViewModel.h"
#include "Norv/Vorerev/App/ViewModels/ShellViewModel.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"

#include "AppE2eSupport.h"
#include "AppScenarioFixture.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace Vm = Norv::Vorerev::App::ViewModels;
using Norv::Testing::AppE2e::AppScenarioTest;
using Norv::Testing::AppE2e::PumpUntil;

class AppLedgerRecoveryTest : public AppScenarioTest {
protected:
    void StopHost() {
        Settle();
        m_host->Stop();
        Settle();
        m_host.reset();
    }
    // The damaged ledgers set aside in the data folder.
    std::vector<std::filesystem::path> KeptAside(const std::filesystem::path& ledger) const {
        std::vector<std::filesystem::path> kept;
        for (const auto& entry : std::filesystem::directory_iterator(ledger.parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("state.db.failed.") && name.ends_with(".bak")) kept.push_back(entry.path());
        }
        return kept;
    }
    int OpenLegsInLedger(const std::string& instanceId) const {
        const auto orders = m_host->Services()->GetRequiredService<Norv::Vorerev::State::Repositories::IOrdersRepository>();
        int open = 0;
        for (const auto& order : orders->ListByInstance(instanceId, {})) open += order.Status == "Opened" ? 1 : 0;
        return open;
    }
};

TEST_F(AppLedgerRecoveryTest, ALedgerCutInHalfWhileStoppedOpensFromTheLastGoodCopyWithTheOpenSetAndTheNotice) {
    // A set open at both brokers, in the ledger, when the program is stopped.
    std::string instanceId;
    ASSERT_NO_FATAL_FAILURE(StartAnInstanceAndReadItsId(instanceId));
    ASSERT_NO_FATAL_FAILURE(OpenASetByCrossedQuotes());
    ASSERT_NO_FATAL_FAILURE(WaitForBothLegsOpenInLedger(instanceId));
    StopHost();

    // The next start takes its start-up copy of that ledger; then the program stops again.
    ASSERT_NO_FATAL_FAILURE(StartHost());
    ASSERT_TRUE(PumpUntil([&] { return std::dynamic_pointer_cast<Vm::ShellViewModel>(Current()) != nullptr; }))
        << "the shell did not come back without pairing";
    EXPECT_EQ(OpenLegsInLedger(instanceId), 2);
    const auto ledger = StateDbFile();
    ASSERT_FALSE(ledger.empty());
    // The copy is taken after the opening, beside the running program.
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(ledger.parent_path() / "state.db.bak"); }))
        << "no start-up copy";
    StopHost();

    // The ledger is cut to half its size while nothing runs.
    const auto size = std::filesystem::file_size(ledger);
    std::filesystem::resize_file(ledger, size / 2);
    ASSERT_TRUE(KeptAside(ledger).empty());

    ASSERT_NO_FATAL_FAILURE(StartHost());
    m_host->Services()->GetRequiredService<Norv::Vorerev::App::AppSettingsViewModel>()->SetLanguage(
        Norv::Vorerev::App::AppLanguage::English);
    // Told before the shell shows: the copy is in use, what may be missing, where the damaged file is.
    const QString notice = AnswerModal();
    EXPECT_TRUE(notice.contains(QStringLiteral("The local ledger was damaged. The last good copy, taken at")))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("may be missing"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("Check your brokers' terminals"))) << notice.toStdString();
    const auto kept = KeptAside(ledger);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(kept[0]), size / 2) << "the damaged file was not kept as it was";
    EXPECT_TRUE(notice.contains(QString::fromStdString(kept[0].string()))) << notice.toStdString();

    // The shell comes up on the copy: the instance with its set's two open legs, as at the brokers.
    ASSERT_TRUE(PumpUntil([&] { return std::dynamic_pointer_cast<Vm::ShellViewModel>(Current()) != nullptr; }))
        << "no shell after the notice";
    EXPECT_EQ(OpenLegsInLedger(instanceId), 2);
    EXPECT_EQ(m_brokerA.OpenOrderCount(), 1u);
    EXPECT_EQ(m_brokerB.OpenOrderCount(), 1u);
    Click({"StrategyTab"});
    ASSERT_TRUE(PumpUntil([&] { return Card() != nullptr; })) << "the instance is not listed";
    EXPECT_EQ(TextOf(Shown(Card(), {"InstanceCell", "Value"})).toStdString(), instanceId);
    // The notice is given once: the next start over the restored ledger says nothing.
    StopHost();
    ASSERT_NO_FATAL_FAILURE(StartHost());
    ASSERT_TRUE(PumpUntil([&] { return std::dynamic_pointer_cast<Vm::ShellViewModel>(Current()) != nullptr; }));
    EXPECT_EQ(ModalAlert(0), nullptr) << "the notice came again";
    EXPECT_EQ(KeptAside(ledger).size(), 1u);
}

} // namespace
