/*
 * Checks how State settings become StateOptions and how AddStateModule wires options, clock, data
 * scope and database into a service collection. Settings flow from configuration through
 * StateOptions into the opened database, where the journal mode shows that they arrived. The data
 * scope is shared between the test and the database, so an identity set on one side decides the
 * file opened on the other.
 */
#include "StateTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/State/StateDataScope.h"
#include "Norv/Vorerev/State/StateDb.h"
#include "Norv/Vorerev/State/StateServiceCollectionExtensions.h"

#include <gtest/gtest.h>

namespace {

using Norv::Base::Configuration;
using Norv::Base::ServiceCollection;
using Norv::Sqlite::Connection;
using namespace Norv::Vorerev::State;

// Each case lists configuration pairs and the options they should give. Missing keys keep their
// default of true, and unknown keys or keys of another section are ignored.
TEST(StateOptions, BindsTheStateSectionWithoutRegardToCase) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> values;
        StateOptions expected;
    };
    const Case cases[] = {
        {{}, StateOptions{.EnableWal = true, .BackupOnStartup = true}},
        {{{"State:EnableWal", "false"}}, StateOptions{.EnableWal = false, .BackupOnStartup = true}},
        {{{"state:enablewal", "FALSE"}, {"STATE:BACKUPONSTARTUP", "False"}}, StateOptions{.EnableWal = false, .BackupOnStartup = false}},
        {{{"State:Unknown", "1"}, {"Other:EnableWal", "false"}}, StateOptions{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.ToString());
        EXPECT_EQ(StateOptions::Bind(Configuration::FromValues(c.values).GetSection("State")), c.expected);
    }
    // A value that is not a boolean is an error and does not fall back to the default, so a
    // mistyped setting is noticed.
    EXPECT_THROW(StateOptions::Bind(Configuration::FromValues({{"State:EnableWal", "yes"}}).GetSection("State")),
                 Norv::Base::InvalidOperationException);
    EXPECT_EQ(StateOptions{}.ToString(), "StateOptions { EnableWal = True, BackupOnStartup = True }");
}

TEST(AddStateModule, RegistersOptionsClockScopeAndDatabaseKeepingEarlierChoices) {
    Norv::Testing::TempDir dir;
    ServiceCollection services;
    auto scope = std::make_shared<StateDataScope>(dir.Path().string());
    // Registered before the module is added, because the test expects the module to keep a scope
    // that is already there.
    services.AddSingletonInstance<IStateDataScope>(scope);
    AddStateModule(services, Configuration::FromValues({{"State:EnableWal", "false"}}));

    auto provider = services.BuildServiceProvider();
    EXPECT_EQ(*provider->GetRequiredService<const StateOptions>(), (StateOptions{.EnableWal = false, .BackupOnStartup = true}));
    EXPECT_TRUE(provider->GetService<Norv::Base::ITimeProvider>());
    EXPECT_EQ(provider->GetRequiredService<IStateDataScope>(), scope);

    auto db = provider->GetRequiredService<IStateDb>();
    // Resolving twice must give the same object; a second instance would bring a connection of its
    // own.
    EXPECT_EQ(provider->GetRequiredService<IStateDb>(), db);
    // Set after the database was resolved but before its first operation. The path below follows
    // it, so the directory is looked up when the database opens and not when it is built.
    scope->SetIdentity("someone");
    std::string path = db->Execute([](Connection& c, std::stop_token) { return c.Path(); });
    EXPECT_EQ(path, (std::filesystem::path(scope->CurrentDirectory()) / "state.db").string());
    EXPECT_EQ(db->Execute([](Connection& c, std::stop_token) { return c.JournalMode(); }), "delete");

    // The provider disposes the database it created even though the test still holds a pointer to
    // it, so later calls throw instead of reopening the file.
    provider->Dispose();
    EXPECT_THROW(db->Execute([](Connection&, std::stop_token) {}), Norv::Base::ObjectDisposedException);
}

} // namespace
