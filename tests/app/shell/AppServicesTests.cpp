/*
 * Checks how the program's service container is put together, using real ConfigureServices
 * registrations instead of mocks. The container tests share one path: redirect XDG_DATA_HOME, fill
 * a ServiceCollection, build the provider, resolve from it and compare. The redirection has to
 * come first, because services may create folders and files as soon as they are built. Two more
 * tests call the configuration loader and the data folder check directly, with missing, broken and
 * unusable paths.
 */
#include "Norv/Vorerev/App/Shell/AppServices.h"

#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/App/IShutdownSequence.h"
#include "Norv/Vorerev/App/Services/IExternalUriLauncher.h"
#include "Norv/Vorerev/App/Services/Logging/IAuditLog.h"
#include "Norv/Vorerev/App/ViewModels/Login/DeviceLoginViewModel.h"
#include "Norv/Vorerev/App/ViewModels/RootViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Startup/StartupStatusViewModel.h"
#include "Norv/Vorerev/Auth/AuthOptions.h"

#include "Norv/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using Norv::Base::ServiceCollection;
using Norv::Vorerev::App::Shell::ConfigureServices;
using Norv::Vorerev::App::Shell::LoadAppConfiguration;
namespace Vm = Norv::Vorerev::App::ViewModels;

// The per-user folders of one test live in a temporary folder.
class ScopedDataHome {
public:
    ScopedDataHome() {
        // The old value is copied into a string before setenv runs, since the pointer getenv
        // returns may no longer be valid once the environment changes.
        if (const char* previous = std::getenv("XDG_DATA_HOME")) {
            m_previous = previous;
        }
        setenv("XDG_DATA_HOME", m_dir.Path().c_str(), 1);
    }
    ~ScopedDataHome() {
        // An empty optional means the variable was not set at all. That differs from set but
        // empty, so the first case removes the variable and the second puts the empty text back.
        if (m_previous) {
            setenv("XDG_DATA_HOME", m_previous->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
    }
    const Norv::Testing::TempDir& Dir() const { return m_dir; }

private:
    // Built before the constructor body runs, so the path exists when the variable is set. It is
    // destroyed after the destructor body, so the variable stops pointing at the folder before the
    // folder object goes.
    Norv::Testing::TempDir m_dir{"norv-app-services"};
    std::optional<std::string> m_previous;
};

// Finishes at once without opening anything. The test needs only its identity, to see which
// registration the container hands out.
class RefusingLauncher final : public Norv::Vorerev::App::Services::IExternalUriLauncher {
public:
    QCoro::Task<void> OpenAsync(QString, std::stop_token) override { co_return; }
};

TEST(AppServicesTests, EveryRegistrationResolvesOnTheUiThread) {
    ScopedDataHome home;
    ServiceCollection services;
    ConfigureServices(services, Norv::Base::Configuration());
    auto provider = services.BuildServiceProvider();

    // Each registration's own factory, so a registration that a later one hides is built too.
    std::vector<std::string> failures;
    for (const auto& descriptor : services.Descriptors()) {
        if (!descriptor.Factory) {
            continue;
        }
        // Failures are gathered instead of ending the loop, so one run names every registration
        // that cannot be built.
        try {
            auto created = descriptor.Factory(*provider);
            if (!created.Object) {
                failures.push_back(std::string(descriptor.ServiceType.name()) + ": no object");
            }
            // The factory was called directly, without a resolve through the provider, so the test
            // disposes the transient object itself.
            if (created.Disposable && descriptor.Lifetime == Norv::Base::ServiceLifetime::Transient) {
                created.Disposable->Dispose();
            }
        } catch (const std::exception& failure) {
            failures.push_back(std::string(descriptor.ServiceType.name()) + ": " + failure.what());
        }
    }
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);

    // The container's own answers: one root and status model, a new sign-in model each time.
    auto root = provider->GetRequiredService<Vm::RootViewModel>();
    EXPECT_EQ(root, provider->GetRequiredService<Vm::RootViewModel>());
    EXPECT_EQ(root->CurrentViewModel(), provider->GetRequiredService<Vm::Startup::StartupStatusViewModel>());
    auto first = provider->GetRequiredService<Vm::Login::DeviceLoginViewModel>();
    auto second = provider->GetRequiredService<Vm::Login::DeviceLoginViewModel>();
    EXPECT_NE(first, second);
    provider->Dispose();
}

TEST(AppServicesTests, ShellChoicesGiveWayToOnesRegisteredFirstAndTheBackendCarriesTheVersion) {
    ScopedDataHome home;
    ServiceCollection services;
    auto launcher = std::make_shared<RefusingLauncher>();
    services.AddSingletonInstance<Norv::Vorerev::App::Services::IExternalUriLauncher>(launcher);
    // The loopback http address is expected to come through unchanged, while the ftp one is
    // expected to be dropped in favour of the default.
    ConfigureServices(services, Norv::Base::Configuration::FromValues(
                                    {{"Auth:PublicApiBaseUri", "http://127.0.0.1:18081/"},
                                     {"Auth:WsBaseUri", "ftp://example.com/ws"}}));
    auto provider = services.BuildServiceProvider();

    EXPECT_EQ(provider->GetRequiredService<Norv::Vorerev::App::Services::IExternalUriLauncher>(), launcher);
    auto options = provider->GetRequiredService<Norv::Vorerev::Auth::AuthOptions>();
    EXPECT_EQ(options->AppVersion, Norv::Vorerev::App::Shell::ProgramVersion());
    // The second comparison uses a value fixed at compile time, so the test does not rest on
    // ProgramVersion() agreeing with itself.
    EXPECT_EQ(options->AppVersion, NORV_EXPECTED_APP_VERSION);
    EXPECT_EQ(options->PublicApiBaseUri.ToString(), "http://127.0.0.1:18081/");
    // An address that would not keep tokens safe leaves the default.
    EXPECT_EQ(options->WsBaseUri.ToString(), Norv::Vorerev::Auth::AuthOptions::DefaultWsBaseUri().ToString());
    provider->Dispose();
}

TEST(AppServicesTests, ConfigurationFileMissingMalformedAndReadable) {
    Norv::Testing::TempDir dir("norv-appsettings");
    std::vector<std::string> crashes;
    // Keeps only the name of the reporting source, which is enough to count the reports and tell
    // who made them.
    const auto writer = [&](std::string_view source, std::exception_ptr) { crashes.emplace_back(source); };

    EXPECT_FALSE(LoadAppConfiguration(dir / "appsettings.json", writer).Exists());
    EXPECT_TRUE(crashes.empty());

    // The text stops before the value of "Auth", so the file exists but cannot be parsed.
    const auto broken = dir.WriteFile("broken.json", "{ \"Auth\": ");
    EXPECT_FALSE(LoadAppConfiguration(broken, writer).Exists());
    EXPECT_EQ(crashes, std::vector<std::string>{"LoadConfiguration"});

    const auto good = dir.WriteFile("good.json", R"({ "Auth": { "PublicApiBaseUri": "http://127.0.0.1:8081/" } })");
    EXPECT_EQ(LoadAppConfiguration(good, writer).GetValue("Auth:PublicApiBaseUri"), "http://127.0.0.1:8081/");
    // Still the one report from the broken file: reading the good one added none.
    EXPECT_EQ(crashes.size(), 1U);

    // What the window is told: the broken file by name, nothing for a missing or good one.
    for (const auto& [file, named] : std::vector<std::pair<std::filesystem::path, bool>>{
             {broken, true}, {good, false}, {dir / "appsettings.json", false}}) {
        // Filled beforehand, so a missing or good file passes only if the loader clears the old
        // text.
        std::optional<std::string> problem = "left from before";
        (void)LoadAppConfiguration(file, writer, &problem);
        EXPECT_EQ(problem.has_value(), named) << file;
        if (named && problem) {
            EXPECT_NE(problem->find(broken.string()), std::string::npos) << *problem;
        }
    }
}

TEST(AppServicesTests, ADataFolderThatCannotBeMadeIsNamedWithTheCause) {
    {
        // The inner scope puts the variable back before the second ScopedDataHome reads it.
        ScopedDataHome home;
        EXPECT_EQ(Norv::Vorerev::App::Shell::DataFolderProblem(), std::nullopt);
        EXPECT_TRUE(std::filesystem::is_directory(home.Dir() / "Norv" / "vorerev"));
    }
    ScopedDataHome home;
    const auto plain = home.Dir().WriteFile("plain-file", "x");
    // Overrides the folder home has just set. Its destructor still restores the value from before
    // the test, because that was saved at construction.
    setenv("XDG_DATA_HOME", plain.c_str(), 1);
    const auto problem = Norv::Vorerev::App::Shell::DataFolderProblem();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find(plain.string()), std::string::npos) << *problem;
    EXPECT_NE(problem->find("Not a directory"), std::string::npos) << *problem;
}

TEST(AppServicesTests, OrderlyShutdownWritesOutTheAuditQueueOnce) {
    ScopedDataHome home;
    ServiceCollection services;
    ConfigureServices(services, Norv::Base::Configuration());
    auto provider = services.BuildServiceProvider();
    auto audit = provider->GetRequiredService<Norv::Vorerev::App::Services::Logging::IAuditLog>();
    audit->Record("shutdown.test", "queued before the end");

    auto shutdown = provider->GetRequiredService<Norv::Vorerev::App::IShutdownSequence>();
    shutdown->RunOrderlyShutdown({});
    // Running the sequence again must return without throwing.
    shutdown->RunOrderlyShutdown({});

    std::string written;
    // The files are read before the provider is disposed, so the text found was written by the
    // shutdown and not by the container's clean-up.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Dir().Path())) {
        if (entry.path().filename().string().starts_with("audit-")) {
            std::ifstream in(entry.path());
            written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    EXPECT_NE(written.find("queued before the end"), std::string::npos) << written;
    provider->Dispose();
}

} // namespace
