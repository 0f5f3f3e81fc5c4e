// The container as the program builds it: damage the store meets while the program runs reaches
// the engine, which then holds every instance's new sets.

#include "Norv/Base/Configuration.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/ServiceCollection.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/Engine/Host/EngineModule.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyLedgerWriter.h"
#include "Norv/Vorerev/State/IStateDataScope.h"
#include "Norv/Vorerev/State/IStateDb.h"
#include "Norv/Vorerev/State/StateServiceCollectionExtensions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace Base = Norv::Base;
namespace State = Norv::Vorerev::State;
using Norv::Vorerev::Engine::LedgerWriteKeeper;

// Points the store at one fixed folder. There is no identity to switch by: IdentityKey gives
// nullopt and the two setters do nothing, so CurrentDirectory answers the same for the object's
// whole life.
class FolderScope final : public State::IStateDataScope {
public:
    explicit FolderScope(std::string folder) : m_folder(std::move(folder)) {}
    std::string CurrentDirectory() const override { return m_folder; }
    std::optional<std::string> IdentityKey() const override { return std::nullopt; }
    void SetIdentity(std::string_view) override {}
    void ClearIdentity() override {}

private:
    std::string m_folder;
};

// Each call builds a new container, and the test makes two over the same folder, so the second has
// to open the file the first one left behind.
std::shared_ptr<Base::ServiceProvider> Container(const std::string& folder) {
    Base::ServiceCollection services;
    const Base::Configuration configuration;
    // Nothing advances this clock, which is why the wait at the end of the test measures its limit
    // with steady_clock.
    services.AddSingletonInstance<Base::ITimeProvider>(
        std::make_shared<Base::ManualTimeProvider>(Base::Instant::FromUtc(2026, 5, 8, 6, 0, 0)));
    services.AddSingletonInstance<State::IStateDataScope>(std::make_shared<FolderScope>(folder));
    State::AddStateModule(services, configuration);
    Norv::Vorerev::Engine::AddEngineModule(services);
    return services.BuildServiceProvider();
}

TEST(LedgerDamageWiring, DamageTheStoreMeetsWhileRunningHoldsTheEnginesNewSets) {
    Norv::Testing::TempDir folder{"norv-ledger-damage-wiring"};
    const std::string ledger = (folder / "state.db").string();
    {
        const auto provider = Container(folder.Path().string());
        // The 400 rows of 300 characters hold 120,000 bytes of text, which puts the middle of the
        // file far from its first pages.
        provider->GetRequiredService<State::IStateDb>()->Execute([](Norv::Sqlite::Connection& c, std::stop_token) {
            c.Execute("CREATE TABLE notes (body TEXT);");
            for (int i = 0; i < 400; ++i) c.Execute("INSERT INTO notes VALUES (printf('%.*c', 300, 'n'));");
        });
        // With the file still intact the keeper reports nothing, so a later report has to come
        // from the noise.
        EXPECT_FALSE(provider->GetRequiredService<LedgerWriteKeeper>()->Damage());
        // The first container must be done with the file before the test overwrites it by hand.
        provider->Dispose();
    }
    {
        // Past the first pages: the file opens, its tables are listed, and a row's page is noise.
        std::fstream file(ledger, std::ios::in | std::ios::out | std::ios::binary);
        // Opening for both reading and writing keeps the existing content. In a file of 160,000
        // bytes, bytes 80,000 to 84,095 become noise and the length stays the same.
        file.seekp(static_cast<std::streamoff>(std::filesystem::file_size(ledger) / 2));
        const std::string noise(4096, '\xa5');
        file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    }

    const auto provider = Container(folder.Path().string());
    const auto db = provider->GetRequiredService<State::IStateDb>();
    const auto kept = provider->GetRequiredService<LedgerWriteKeeper>();
    // Summing the length of every body makes the query visit all rows, including those under the
    // noise. An SqliteException is accepted but not demanded.
    try {
        db->Execute([](Norv::Sqlite::Connection& c, std::stop_token) {
            (void)c.ExecuteScalarInt64("SELECT sum(length(body)) FROM notes;");
        });
    } catch (const Norv::Sqlite::SqliteException&) {
        // the read that met the damage; the check after the opening may have met it first
    }
    db->Execute([](Norv::Sqlite::Connection&, std::stop_token) {});  // the check, if it runs, is under way
    // The report may come from another thread, so the test polls. Thirty seconds is only the upper
    // limit: the loop ends as soon as Damage() has a value.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!kept->Damage() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    const auto damage = kept->Damage();
    // A fatal assertion, because the next line reads through the result and must not do so when it
    // is empty.
    ASSERT_TRUE(damage) << "the engine was told";
    EXPECT_EQ(damage->Cause, State::LedgerRefusalCause::Damaged);
    provider->Dispose();
}

} // namespace
