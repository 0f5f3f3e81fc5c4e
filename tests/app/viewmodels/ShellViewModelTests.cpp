/*
 * Tests of the shell's root model: its identity labels, required dependencies, tab switching, and
 * the order in which disposal ends loads and tab models. The fixture builds real settings,
 * diagnostics and history models over the journal doubles and hands them to a shell. Work queued
 * for the UI runs when a test settles the manual queue, and time limits pass only when a test
 * advances the manual clock. History loads run on a real worker thread, so tests wait for them by
 * polling the reader's counters. Shells are disposed within the test body, while the fixture they
 * point into is still alive.
 */
#include "SessionLifecycleFakes.h"
#include "ViewModelTestSupport.h"

#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/AppSettingsScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/History/ExecutionLogViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Home/VorerevTerminalViewModel.h"
#include "Norv/Vorerev/App/ViewModels/SettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/ShellViewModel.h"

#include "Norv/Base/NullLogger.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

using namespace Norv::Testing::Lifecycle;
using Norv::Base::Instant;
using Norv::Base::ManualTimeProvider;
using Norv::Testing::ManualUiQueue;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::ViewModels::AppSettingsScreenSettings;
using Norv::Vorerev::App::ViewModels::ScreenModelBase;
using Norv::Vorerev::App::ViewModels::SettingsViewModel;
using Norv::Vorerev::App::ViewModels::ShellTab;
using Norv::Vorerev::App::ViewModels::ShellViewModel;
using Norv::Vorerev::App::ViewModels::StrategyTabModel;
using Strings = std::vector<std::string>;

// An arbitrary fixed start for the manual clock; the tests depend only on how far it is advanced
// from here.
const Instant T0 = Instant::FromUtc(2026, 5, 6, 7, 8, 9);

class NoFeedback final : public Norv::Vorerev::App::ViewModels::Dialogs::ISupportFeedbackOpener {
public:
    int Opens = 0;
    QCoro::Task<void> OpenAsync() override {
        ++Opens;
        co_return;
    }
};

// A stand-in Strategy tab: its first load waits until the test ends it (or the shell's
// lifetime stops it), and its disposal is journalled.
class FakeStrategiesModel final : public ScreenModelBase {
public:
    explicit FakeStrategiesModel(Journal& journal) : m_journal(journal) {}
    Norv::Testing::ViewModels::Pending<void> Load;
    int Initializations = 0;
    std::vector<QString> Opened;

    // The count and the first entry are made before the wait, so a started load is visible at
    // once. "strategies.loaded" is added only when the wait ends normally; a load ended by its
    // stop leaves just "strategies.init".
    QCoro::Task<void> InitializeAsync(std::stop_token token) {
        ++Initializations;
        m_journal.Add("strategies.init");
        co_await Load.Wait(token);
        m_journal.Add("strategies.loaded");
    }

private:
    // The entry shows when the shell lets go of the tab model, which the disposal tests compare
    // with the end of the history load.
    QCoro::Task<void> DisposeAsyncCore() override {
        m_journal.Add("strategies.dispose");
        co_return;
    }
    Journal& m_journal;
};

Norv::Vorerev::Core::MarketData::MarketBootstrap Bootstrap(std::string user, std::string wallet, std::string display) {
    Norv::Vorerev::Core::MarketData::MarketBootstrap bootstrap;
    bootstrap.UserId = std::move(user);
    bootstrap.WalletAddress = std::move(wallet);
    bootstrap.DisplayName = std::move(display);
    return bootstrap;
}

// The tokens are the same for each session, so whatever differs between two shells' labels comes
// from the bootstrap alone.
std::shared_ptr<Norv::Vorerev::Auth::ShellSession> SessionOf(Norv::Vorerev::Core::MarketData::MarketBootstrap bootstrap) {
    TokenSet tokens;
    tokens.AccessToken = "access";
    tokens.UserSubjectId = "user-7";
    tokens.SessionSubjectId = "session-7";
    return std::make_shared<Norv::Vorerev::Auth::ShellSession>(tokens, std::move(bootstrap), 0);
}

struct ShellFixture : testing::Test {
    // Declared first and so destroyed last, since the doubles below hold references to it. The
    // other members follow the order in which their initialisers need each other, such as
    // SettingsObject, then Settings, then Diagnostics.
    Journal J;
    std::shared_ptr<ManualUiQueue> Ui = std::make_shared<ManualUiQueue>();
    std::shared_ptr<ManualTimeProvider> Clock = std::make_shared<ManualTimeProvider>(T0);
    std::shared_ptr<AppSettingsViewModel> SettingsObject = std::make_shared<AppSettingsViewModel>(nullptr, Ui);
    std::shared_ptr<AppSettingsScreenSettings> Settings = std::make_shared<AppSettingsScreenSettings>(SettingsObject);
    std::shared_ptr<JournalSession> Session = std::make_shared<JournalSession>(J);
    std::shared_ptr<JournalInstances> Instances = std::make_shared<JournalInstances>(J);
    std::shared_ptr<HeldReader> Reader = std::make_shared<HeldReader>(J);
    std::shared_ptr<NoFeedback> Feedback = std::make_shared<NoFeedback>();
    std::shared_ptr<SettingsViewModel> Diagnostics = std::make_shared<SettingsViewModel>(Settings, Feedback);
    // The shell gets this command's bare address, so the fixture must outlive it; shells are
    // locals of the test body and go first.
    Norv::Vorerev::App::RelayCommand Logout{[] {}};
    std::shared_ptr<FakeStrategiesModel> Strategies = std::make_shared<FakeStrategiesModel>(J);
    std::shared_ptr<Norv::Vorerev::App::ViewModels::ExecutionLogViewModel> History =
        std::make_shared<Norv::Vorerev::App::ViewModels::ExecutionLogViewModel>(Reader, Clock,
                                                                                      Norv::Base::NullLogger(), Settings);

    // Each call gives a new session and broker directory but the same fixture models, so several
    // shells made in one test share them, even after an earlier shell was disposed.
    ShellViewModel::Dependencies Deps(Norv::Vorerev::Core::MarketData::MarketBootstrap bootstrap = {}) {
        ShellViewModel::Dependencies deps;
        deps.AuthSession = SessionOf(std::move(bootstrap));
        deps.Settings = Settings;
        deps.BrokerSession = Session;
        deps.BrokerDirectory = std::make_shared<EmptyBrokerDirectory>();
        deps.TimeProvider = Clock;
        deps.LogoutCommand = &Logout;
        // Both callbacks hold their own shared pointer to the model, so it stays alive for as long
        // as the shell can call them. The first starts the load, the second records the instance
        // asked for.
        deps.StrategiesIndex = StrategyTabModel{
            Strategies, [model = Strategies](std::stop_token token) { return model->InitializeAsync(token); },
            [model = Strategies](const QString& id) { model->Opened.push_back(id); }};
        deps.ExecutionLog = History;
        deps.InstancesService = Instances;
        deps.Diagnostics = Diagnostics;
        deps.Ui = Ui;
        return deps;
    }
    std::shared_ptr<ShellViewModel> Make(Norv::Vorerev::Core::MarketData::MarketBootstrap bootstrap = {}) {
        return std::make_shared<ShellViewModel>(Deps(std::move(bootstrap)));
    }
    // The full name is needed: inside the fixture a bare Settle would find this member itself.
    void Settle() { Norv::Testing::ViewModels::Settle(*Ui); }
    // A minute of real time at most: the history load runs on a worker thread.
    bool PumpUntil(const std::function<bool()>& done) {
        // Measured on the real clock, not on Clock, so waiting here never moves the shell's own
        // time limits.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            Settle();
            // Gives the worker thread time to run between two rounds of the UI queue.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Asked once more, so a condition met in the very last round still counts as success.
        return done();
    }
};

// With 12 leading and 4 trailing characters the short form takes 12 + 3 + 4 = 19 characters, so a
// 19-character text stays whole and one of 20 is cut. Text counts as an address from 14 characters
// on, with 0x in either case in front.
TEST_F(ShellFixture, IdentityLabelsAtTheirLengthBoundaries) {
    EXPECT_EQ(ShellViewModel::ShortenAddress("0x12345678901234567", 12, 4), "0x12345678901234567"); // 19 whole
    EXPECT_EQ(ShellViewModel::ShortenAddress("0x123456789012345678", 12, 4), "0x1234567890...5678"); // 20
    EXPECT_EQ(ShellViewModel::ShortenAddress("  ", 6, 4), "  ");
    EXPECT_EQ(ShellViewModel::ShortenAddress(QString(), 6, 4), "");
    EXPECT_FALSE(ShellViewModel::LooksLikeAddress("0x12345678901")); // 13 characters
    EXPECT_TRUE(ShellViewModel::LooksLikeAddress("0X123456789012"));  // 14
    EXPECT_FALSE(ShellViewModel::LooksLikeAddress("1x123456789012"));

    struct Case {
        const char* User;
        const char* Wallet;
        const char* Display;
        const char* Short;
        const char* Long;
        const char* Nano;
    };
    // In order: a plain display name is kept, and the 18-character wallet fits whole. Without a
    // display name the wallet is cut to 6 and 4 characters. A display name of 13 characters is not
    // yet an address and stays as it is. One of 14 is cut to "0x1234...90ab", the 22-character
    // wallet is cut to 12 and 4, and a user id of blanks gives no id line.
    const Case cases[] = {
        {"", "0xabcdef0123456789", "Trader Joe", "Trader Joe", "0xabcdef0123456789", ""},
        {"u-1", "0xabcdef0123456789", "", "0xabcd...6789", "0xabcdef0123456789", "id · u-1"},
        {"", "0xabcdef0123", "0x1234567890a", "0x1234567890a", "0xabcdef0123", ""},
        {"  ", "0x1234567890abcdef1234", "0x1234567890ab", "0x1234...90ab", "0x1234567890...1234", ""},
    };
    for (const Case& c : cases) {
        auto shell = Make(Bootstrap(c.User, c.Wallet, c.Display));
        EXPECT_EQ(shell->WalletShortAddress(), QString::fromUtf8(c.Short)) << c.Display;
        EXPECT_EQ(shell->WalletLongAddress(), QString::fromUtf8(c.Long)) << c.Wallet;
        EXPECT_EQ(shell->WalletNanoIdLine(), QString::fromUtf8(c.Nano)) << c.User;
        QCoro::waitFor(shell->DisposeAsync());
    }
}

// Each case takes away one dependency and expects the constructor to name exactly that one. For
// the strategies tab only the model is removed and both callbacks stay, so the model alone must be
// enough to be refused.
TEST_F(ShellFixture, EveryRequiredDependencyIsNamedWhenMissing) {
    const std::vector<std::pair<const char*, std::function<void(ShellViewModel::Dependencies&)>>> cases = {
        {"authSession", [](auto& d) { d.AuthSession.reset(); }},
        {"settings", [](auto& d) { d.Settings.reset(); }},
        {"brokerSession", [](auto& d) { d.BrokerSession.reset(); }},
        {"brokerDirectory", [](auto& d) { d.BrokerDirectory.reset(); }},
        {"timeProvider", [](auto& d) { d.TimeProvider.reset(); }},
        {"logoutCommand", [](auto& d) { d.LogoutCommand = nullptr; }},
        {"strategiesIndex", [](auto& d) { d.StrategiesIndex.Model.reset(); }},
        {"executionLog", [](auto& d) { d.ExecutionLog.reset(); }},
        {"instancesService", [](auto& d) { d.InstancesService.reset(); }},
        {"diagnostics", [](auto& d) { d.Diagnostics.reset(); }},
    };
    for (const auto& [name, strip] : cases) {
        // A full set is built anew for each case, so what an earlier case removed cannot cause the
        // refusal.
        auto deps = Deps();
        strip(deps);
        try {
            ShellViewModel shell(std::move(deps));
            // Reached only if the constructor accepted the gap. It records the failure without
            // leaving the test, so the remaining cases still run.
            ADD_FAILURE() << name << " was not refused";
        } catch (const Norv::Base::ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), name);
        }
    }
}

TEST_F(ShellFixture, StartsOnHomeAndAnnouncesOnlyARealTabChange) {
    auto shell = Make();
    EXPECT_EQ(shell->SelectedTab(), ShellTab::Home);
    EXPECT_TRUE(shell->IsHomeVisible());
    EXPECT_FALSE(shell->IsStrategyVisible() || shell->IsHistoryVisible() || shell->IsMineVisible());
    ASSERT_NE(shell->Terminal(), nullptr);
    EXPECT_EQ(shell->Diagnostics(), Diagnostics.get());
    EXPECT_EQ(shell->OpenSupportFeedbackCommand(), Diagnostics->OpenSupportFeedbackCommand());
    EXPECT_EQ(shell->LogoutCommand(), &Logout);

    // Attached after construction, so it hears only what the commands below cause.
    Norv::Testing::NotifyRecorder recorder(shell.get());
    shell->SelectHomeCommand()->Execute();
    EXPECT_TRUE(recorder.Names().empty());
    shell->SelectMineCommand()->Execute();
    // A real change announces the tab and all four flags once each, in this order, including the
    // Strategy and History flags whose values stay false.
    EXPECT_EQ(recorder.Names(), (QStringList{"SelectedTab", "IsHomeVisible", "IsStrategyVisible",
                                                      "IsHistoryVisible", "IsMineVisible"}));
    EXPECT_TRUE(shell->IsMineVisible());
    QCoro::waitFor(shell->DisposeAsync());
}

TEST_F(ShellFixture, TheStrategyTabLoadsOnceWhicheverWayItIsReached) {
    auto shell = Make();
    // From Home: the instance opens on the Strategy tab, whose first load starts now.
    shell->OpenInstance(QStringLiteral("inst-1"));
    EXPECT_TRUE(shell->IsStrategyVisible());
    // The load is still held at this point, so the instance id is passed on without waiting for
    // the load to end.
    EXPECT_EQ(Strategies->Initializations, 1);
    EXPECT_EQ(Strategies->Opened, std::vector<QString>{"inst-1"});

    shell->SelectHomeCommand()->Execute();
    shell->SelectStrategyCommand()->Execute();
    shell->SelectStrategyCommand()->Execute();
    shell->OpenInstance(QStringLiteral("inst-2"));
    // The load has not ended yet either, so what prevents a second one is that the first was
    // started, not that it was completed.
    EXPECT_EQ(Strategies->Initializations, 1);
    EXPECT_EQ(Strategies->Opened, (std::vector<QString>{"inst-1", "inst-2"}));
    // Lets the held load end, so that the disposal below has no running load to wait for.
    Strategies->Load.Resolve();
    QCoro::waitFor(shell->DisposeAsync());
}

TEST_F(ShellFixture, EveryChoiceOfHistoryRefreshesIt) {
    auto shell = Make();
    shell->SelectHistoryCommand()->Execute();
    // The count must reach 1 before the next choice, so that each of the two loads can be tied to
    // its own command.
    ASSERT_TRUE(PumpUntil([&] { return Reader->Loads() == 1; }));
    shell->SelectHistoryCommand()->Execute(); // already shown: refreshed again
    ASSERT_TRUE(PumpUntil([&] { return Reader->Loads() == 2; }));
    EXPECT_TRUE(shell->IsHistoryVisible());
    QCoro::waitFor(shell->DisposeAsync());
}

TEST_F(ShellFixture, DisposalWaitsForTheRunningLoadsBeforeDisposingTheTabModels) {
    auto shell = Make();
    // Held without heeding its token, so the load goes on after disposal has asked it to stop.
    Reader->Hold();
    shell->SelectStrategyCommand()->Execute();
    shell->SelectHistoryCommand()->Execute();
    // Makes sure the worker is really held in the reader before disposal starts; otherwise
    // disposal might come before the load and prove nothing about waiting.
    ASSERT_TRUE(PumpUntil([&] { return Reader->Waiting() == 1; }));

    // Started without blocking, because this same thread has to settle the queue and release the
    // reader before the disposal can end.
    auto disposal = Norv::Testing::Start(shell->DisposeAsync());
    Settle();
    // The lifetime's stop ended the strategies load; the history load still holds the models.
    Strategies->Load.CancelIfStopped();
    Settle();
    EXPECT_FALSE(disposal.Result->Done);
    // There is no "strategies.loaded", so the load was cancelled, and no "strategies.dispose", so
    // the model is kept while the other load runs.
    EXPECT_EQ(J.Calls(), (Strings{"strategies.init"}));

    Reader->Release();
    ASSERT_TRUE(PumpUntil([&] { return disposal.Result->Done; }));
    EXPECT_FALSE(disposal.Result->Error);
    // The order is the point: the history load ends first and only then is the strategies model
    // disposed.
    EXPECT_EQ(J.Calls(), (Strings{"strategies.init", "history.load", "strategies.dispose"}));
    // Commands after disposal start nothing.
    shell->SelectHistoryCommand()->Execute();
    Settle();
    EXPECT_EQ(Reader->Loads(), 1);
}

// The shell once waited for a running history refresh without asking it to stop, so even a
// refresh that heeds its stop held the sign-out until it ended by itself.
TEST_F(ShellFixture, DisposalAsksARunningRefreshToStopAndGoesOnOnceItHas) {
    auto shell = Make();
    // This load heeds its token, so disposal's stop is enough to end it and the test never calls
    // Release.
    Reader->Hold(true);
    shell->SelectHistoryCommand()->Execute();
    ASSERT_TRUE(PumpUntil([&] { return Reader->Waiting() == 1; }));

    auto disposal = Norv::Testing::Start(shell->DisposeAsync());
    // The manual clock is not advanced in this test, so disposal cannot have finished by reaching
    // a time limit.
    ASSERT_TRUE(PumpUntil([&] { return disposal.Result->Done; })) << "no time passes on the clock";
    EXPECT_FALSE(disposal.Result->Error);
    EXPECT_EQ(Reader->Stopped(), 1);
    // The stopped load throws before it would write "history.load", so only the model's disposal
    // is recorded.
    EXPECT_EQ(J.Calls(), (Strings{"strategies.dispose"}));
    EXPECT_TRUE(History->IsDisposed());
}

// A sign-out once waited for a history refresh as long as it took, without asking it to stop.
TEST_F(ShellFixture, DisposalGivesUpOnARefreshThatNeverEndsAfterFiveSecondsOnTheClock) {
    auto shell = Make();
    Reader->Hold();
    shell->SelectHistoryCommand()->Execute();
    ASSERT_TRUE(PumpUntil([&] { return Reader->Waiting() == 1; }));

    auto disposal = Norv::Testing::Start(shell->DisposeAsync());
    Settle();
    EXPECT_FALSE(disposal.Result->Done);
    // Stops one millisecond short: with a limit of five seconds the clock stands at 4999 ms and
    // disposal must still be waiting.
    Clock->Advance(ShellViewModel::TeardownWaitLimit - Norv::Base::TimeSpan::FromMilliseconds(1));
    Settle();
    EXPECT_FALSE(disposal.Result->Done) << "not before the limit";
    // The last millisecond brings the clock to the limit itself. Settling then lets the shell go
    // on to dispose its tab models.
    Clock->Advance(Norv::Base::TimeSpan::FromMilliseconds(1));
    Settle();
    // The History model's own disposal gives up on the load after its shorter limit.
    Clock->Advance(Norv::Base::TimeSpan::FromSeconds(2));
    Settle();
    ASSERT_TRUE(disposal.Result->Done);
    EXPECT_FALSE(disposal.Result->Error);
    // The load is still held in the reader, so its entry is missing here.
    EXPECT_EQ(J.Calls(), (Strings{"strategies.dispose"})) << "the tab models went without the load";
    EXPECT_TRUE(History->IsDisposed());

    // The load ends later and changes nothing.
    Reader->Release();
    ASSERT_TRUE(PumpUntil([&] { return History->PendingLoadCount() == 0; }));
    // The reverse of the order in the test that waits for the load: here the model was disposed
    // first, and the late load only adds its own entry.
    EXPECT_EQ(J.Calls(), (Strings{"strategies.dispose", "history.load"}));
}

TEST_F(ShellFixture, TheMineTabOpensTheSupportDialog) {
    auto shell = Make();
    shell->SelectMineCommand()->Execute();
    // Waits until the opener has finished, so the count can be checked straight away without
    // settling the queue.
    QCoro::waitFor(Diagnostics->OpenSupportFeedbackCommand()->ExecuteAsync());
    EXPECT_EQ(Feedback->Opens, 1);
    EXPECT_EQ(Diagnostics->Settings(), SettingsObject.get());
    // Each dependency is left out in turn while the other is valid, so each refusal is shown on
    // its own.
    EXPECT_THROW(SettingsViewModel(nullptr, Feedback), Norv::Base::ArgumentNullException);
    EXPECT_THROW(SettingsViewModel(Settings, nullptr), Norv::Base::ArgumentNullException);
    QCoro::waitFor(shell->DisposeAsync());
}

} // namespace
