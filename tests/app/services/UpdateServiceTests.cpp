#include "UpdateTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/FakeTranslator.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/App/Services/Updates/AppUpdateService.h"
#include "Norv/Vorerev/App/Services/Updates/FeedUpdater.h"
#include "Norv/Vorerev/App/Updater/InstallLayout.h"
#include "Norv/Vorerev/Tools/Backend/LocalBackendServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

namespace Norv::Vorerev::App::Services::Updates {
namespace {

namespace fs = std::filesystem;
using Norv::Base::Configuration;
using Norv::Base::InvalidOperationException;
using Norv::Base::IOException;
using Norv::Base::LogLevel;
using Norv::Vorerev::Tools::Backend::LocalBackendServer;
using Norv::Vorerev::Tools::Backend::ScriptedReply;
using Testing::ModeOf;
using Testing::RunOffMain;
using Updater::InstallLayout;

std::string PackageBytes(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed)) % 251);
    }
    return bytes;
}

template<class F>
std::string MessageOf(F&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no exception)";
}

class UpdateServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Server.Listen(0));
        fs::create_directories(InstallFolder);
        Root.WriteFile("app/" + std::string(InstallLayout::MarkerFileName), R"({"version":"1.3.0"})");
        Root.WriteFile("app/" + std::string(InstallLayout::HelperFileName), "#!/bin/sh\n");
        fs::permissions(InstallFolder / InstallLayout::HelperFileName, fs::perms::owner_all);
        Package = PackageBytes(3 * 1024 * 1024 + 17, 'a');
        Server.SetReleasePackage("vorerev-1.4.0.zip", QByteArray::fromStdString(Package));
    }

    std::string ReleaseJson(const std::string& version, std::uint64_t size, const std::string& sha,
                            const std::string& incremental = "[]") const {
        return R"({"version":")" + version + R"(","full":{"url":")" + Server.ReleasePackageUrl("vorerev-1.4.0.zip") +
               R"(","size":)" + std::to_string(size) + R"(,"sha256":")" + sha + R"("},"incremental":)" + incremental +
               "}";
    }

    void ServeFeed(const std::string& releases) {
        Server.SetReleaseFeed(QByteArray::fromStdString(R"({"releases":[)" + releases + "]}"));
    }

    void ServeGoodFeed() {
        ServeFeed(ReleaseJson("1.3.1", Package.size(), Testing::Sha256Hex(Package)) + "," +
                  ReleaseJson("1.4.0", Package.size(), Testing::Sha256Hex(Package),
                              R"([{"version":"1.3.1","size":456},{"version":"1.4.0","size":789}])"));
    }

    FeedUpdaterOptions Options() {
        FeedUpdaterOptions options;
        options.CurrentVersion = "1.3.0";
        options.InstallFolder = InstallFolder;
        options.UpdatesFolder = UpdatesFolder;
        options.ProcessId = 4242;
        options.StartProcess = [this](const std::string& program, const std::vector<std::string>& arguments) {
            Steps->Add("helper");
            HelperProgram = program;
            HelperArguments = arguments;
            return HelperStarts;
        };
        return options;
    }

    std::unique_ptr<AppUpdateService> MakeService(std::optional<std::string> feedUrl) {
        std::vector<std::pair<std::string, std::string>> values;
        if (feedUrl) values.emplace_back("Updates:FeedUrl", *feedUrl);
        return std::make_unique<AppUpdateService>(
            Configuration::FromValues(values), FeedUpdater::Factory(Options(), Clock),
            std::make_shared<Testing::RecordingShutdown>(Steps),
            [this](int code) { Steps->Add("exit " + std::to_string(code)); }, Log, Toasts, Translator);
    }

    // The toasts the service raised for a package that failed its check.
    std::size_t RejectedToasts() const {
        std::size_t count = 0;
        for (const ToastMessage& toast : Toasts->Shown()) {
            EXPECT_EQ(toast.Severity, StatusKind::Danger);
            EXPECT_EQ(toast.Title, std::nullopt);
            EXPECT_EQ(toast.Duration, Norv::Base::TimeSpan::FromSeconds(8));
            count += toast.Body == RejectedText ? 1 : 0;
        }
        return count;
    }

    // The reasons said in the toasts of one kind of refusal ("key|{0}" in this translator).
    std::vector<std::string> RefusalReasons(UpdateRefusal refusal) const {
        std::vector<std::string> reasons;
        const QString prefix = QString::fromLatin1(AppUpdateService::RefusalKey(refusal)) + u'|';
        for (const ToastMessage& toast : Toasts->Shown()) {
            if (toast.Body.startsWith(prefix)) reasons.push_back(toast.Body.mid(prefix.size()).toStdString());
        }
        return reasons;
    }

    std::unique_ptr<AppUpdateService> MakeFeedService() { return MakeService(Server.ReleaseFeedUrl()); }

    std::optional<AppUpdateInfo> Check(AppUpdateService& service) {
        return RunOffMain([&] { return service.CheckForUpdate({}); });
    }

    std::vector<int> Download(AppUpdateService& service) {
        std::vector<int> progress;
        RunOffMain([&] { service.Download([&](int percent) { progress.push_back(percent); }, {}); });
        return progress;
    }

    std::vector<fs::path> UpdatesFolderFiles() const {
        std::vector<fs::path> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(UpdatesFolder, error)) files.push_back(entry.path().filename());
        return files;
    }

    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock = std::make_shared<Norv::Base::ManualTimeProvider>();
    LocalBackendServer Server{Clock};
    Norv::Testing::TempDir Root{"norv-updates"};
    fs::path InstallFolder = Root / "app";
    fs::path UpdatesFolder = Root / "data/updates";
    std::string Package;
    std::shared_ptr<Testing::StepLog> Steps = std::make_shared<Testing::StepLog>();
    std::string HelperProgram;
    std::vector<std::string> HelperArguments;
    bool HelperStarts = true;
    std::shared_ptr<Norv::Testing::CapturingLogger> Log = std::make_shared<Norv::Testing::CapturingLogger>("AppUpdateService");
    const QString RejectedText = QString::fromUtf8("下载的更新未通过完整性校验，已被删除，未安装任何内容。");
    std::shared_ptr<Testing::RecordingToastService> Toasts = std::make_shared<Testing::RecordingToastService>();
    std::shared_ptr<Norv::Testing::FakeTranslator> Translator = [this] {
        auto translator = std::make_shared<Norv::Testing::FakeTranslator>();
        translator->Set(QString::fromLatin1(AppUpdateService::RejectedToastKey), RejectedText);
        for (const UpdateRefusal refusal : {UpdateRefusal::FeedUnreadable, UpdateRefusal::DownloadCutOff,
                                            UpdateRefusal::InstallFolderNotWritable, UpdateRefusal::ApplyFailed}) {
            const QString key = QString::fromLatin1(AppUpdateService::RefusalKey(refusal));
            translator->Set(key, key + QStringLiteral("|{0}"));
        }
        return translator;
    }();
};

TEST_F(UpdateServiceTest, WithoutAFeedUpdatesAreSilentlyUnavailable) {
    for (const std::optional<std::string>& feed : {std::optional<std::string>(), std::optional<std::string>(""),
                                                   std::optional<std::string>("   ")}) {
        const auto service = MakeService(feed);
        EXPECT_FALSE(service->IsAvailable());
        EXPECT_EQ(service->CheckForUpdate({}), std::nullopt);
        EXPECT_EQ(MessageOf([&] { service->Download({}, {}); }), "Update manager is not available in this build.");
        EXPECT_THROW(service->Download({}, {}), InvalidOperationException);
        EXPECT_EQ(MessageOf([&] { service->ApplyAndRestart(); }), "Update manager is not available in this build.");
    }
    EXPECT_EQ(Log->Count(), 0u);
    EXPECT_TRUE(Steps->Steps().empty());
}

// A feed decides what code runs next, so it must come over TLS (or from this machine).
TEST_F(UpdateServiceTest, ARefusedFeedAddressLogs9101AndDisablesUpdates) {
    for (const char* feed : {"not an address", "releases.json", "http://updates.example.com/releases.json",
                             "ftp://127.0.0.1/releases.json", "https://"}) {
        Log->Clear();
        const auto service = MakeService(std::string(feed));
        EXPECT_FALSE(service->IsAvailable()) << feed;
        const auto failed = Log->Single(9101);
        ASSERT_TRUE(failed.has_value()) << feed;
        EXPECT_EQ(failed->Level, LogLevel::Warning);
        EXPECT_EQ(failed->EventId.Name, "LogManagerInitFailed");
        EXPECT_TRUE(Log->HasEvent(9101, "Updater update manager initialization failed; updates disabled."));
        EXPECT_EQ(service->CheckForUpdate({}), std::nullopt);
        EXPECT_EQ(MessageOf([&] { service->Download({}, {}); }), "Update manager is not available in this build.");
        EXPECT_EQ(Log->Count(), 1u) << feed;
    }
}

TEST_F(UpdateServiceTest, AnHttpsFeedIsAccepted) {
    EXPECT_TRUE(MakeService(std::string("https://updates.example.com/releases.json"))->IsAvailable());
    EXPECT_EQ(Log->Count(), 0u);
}

TEST_F(UpdateServiceTest, ACopyWithoutTheMarkerNeverAsksTheFeed) {
    ServeGoodFeed();
    fs::remove(InstallFolder / InstallLayout::MarkerFileName);
    const auto service = MakeFeedService();
    EXPECT_EQ(Check(*service), std::nullopt);
    EXPECT_EQ(Server.CountOf("GET", "/updates/releases.json"), 0);
    EXPECT_EQ(Log->Count(), 0u);
}

TEST_F(UpdateServiceTest, FindsTheNewestReleaseWithItsNotes) {
    ServeGoodFeed();
    const auto service = MakeFeedService();
    const auto info = Check(*service);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(*info, (AppUpdateInfo{"1.4.0", "- 1.3.1 (456 bytes)\r\n- 1.4.0 (789 bytes)", Package.size()}));
    EXPECT_EQ(Log->Count(), 0u);
}

TEST_F(UpdateServiceTest, NothingNewerIsNoneWithoutALog) {
    ServeFeed(ReleaseJson("1.3.0", Package.size(), Testing::Sha256Hex(Package)));
    const auto service = MakeFeedService();
    EXPECT_EQ(Check(*service), std::nullopt);
    EXPECT_EQ(Log->Count(), 0u);
    EXPECT_EQ(MessageOf([&] { RunOffMain([&] { service->Download({}, {}); }); }), "No updates available.");
}

TEST_F(UpdateServiceTest, AFailingCheckLogs9102AndGivesNone) {
    struct Case {
        const char* Name;
        std::function<void()> Arrange;
    };
    const std::vector<Case> cases = {
        {"no feed served", [] {}},
        {"server error", [this] { Server.Script("GET", "/updates/releases.json", ScriptedReply::Error(500, "boom")); }},
        {"not JSON", [this] { Server.SetReleaseFeed("{\"releases\":["); }},
        {"wrong shape", [this] { Server.SetReleaseFeed(R"({"releases":[{"version":"1.4.0"}]})"); }},
        {"dropped", [this] { Server.Script("GET", "/updates/releases.json", ScriptedReply::Dropped()); }},
        {"plain http package elsewhere", [this] {
             Server.SetReleaseFeed(QByteArray::fromStdString(
                 R"({"releases":[{"version":"1.4.0","full":{"url":"http://updates.example.com/p.zip","size":10,"sha256":")" +
                 Testing::Sha256Hex("x") + R"("}}]})"));
         }},
    };
    for (const Case& c : cases) {
        Server.ClearScripts();
        Server.ClearReleaseFeed();
        Log->Clear();
        c.Arrange();
        const auto service = MakeFeedService();
        EXPECT_EQ(Check(*service), std::nullopt) << c.Name;
        const auto failed = Log->Single(9102);
        ASSERT_TRUE(failed.has_value()) << c.Name;
        EXPECT_EQ(failed->Level, LogLevel::Warning);
        EXPECT_TRUE(Log->HasEvent(9102, "Updater update check failed.")) << c.Name;
        EXPECT_TRUE(failed->Exception != nullptr);
    }
}

TEST_F(UpdateServiceTest, ARedirectIsNotFollowed) {
    ServeGoodFeed();
    Server.Script("GET", "/updates/moved.json",
                  ScriptedReply::Json(302, {}).WithHeader("Location", QByteArray::fromStdString(Server.ReleaseFeedUrl())));
    const auto service = MakeService(Server.BaseUrl() + "updates/moved.json");
    EXPECT_EQ(Check(*service), std::nullopt);
    EXPECT_EQ(Server.CountOf("GET", "/updates/moved.json"), 1);
    EXPECT_EQ(Server.CountOf("GET", "/updates/releases.json"), 0);
    ASSERT_TRUE(Log->Single(9102).has_value());
}

TEST_F(UpdateServiceTest, AFeedThatNeverAnswersTimesOutOnTheClock) {
    Server.Script("GET", "/updates/releases.json", ScriptedReply::Held());
    const auto service = MakeFeedService();
    const std::size_t timersBefore = Clock->ActiveTimersCount();
    auto result = std::async(std::launch::async, [&] { return service->CheckForUpdate({}); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool advanced = false;
    while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        ASSERT_LT(std::chrono::steady_clock::now(), end);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The request can reach the server before the check has set its time-out on the clock;
        // moved before that, the clock would pass a time-out that did not exist yet.
        if (!advanced && Server.CountOf("GET", "/updates/releases.json") == 1 &&
            Clock->ActiveTimersCount() > timersBefore) {
            Clock->Advance(FeedUpdater::FeedTimeout);
            advanced = true;
        }
    }
    EXPECT_EQ(result.get(), std::nullopt);
    EXPECT_TRUE(Log->HasEvent(9102, "Updater update check failed."));
}

TEST_F(UpdateServiceTest, ACancelledCheckPropagatesWithoutALog) {
    Server.Script("GET", "/updates/releases.json", ScriptedReply::Held());
    const auto service = MakeFeedService();
    std::stop_source stop;
    auto result = std::async(std::launch::async, [&] { return service->CheckForUpdate(stop.get_token()); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        ASSERT_LT(std::chrono::steady_clock::now(), end);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (Server.CountOf("GET", "/updates/releases.json") == 1) stop.request_stop();
    }
    EXPECT_THROW(result.get(), Norv::Base::OperationCanceledException);
    EXPECT_EQ(Log->Count(), 0u);
}

TEST_F(UpdateServiceTest, DownloadReportsProgressAndKeepsAPrivateCopy) {
    ServeGoodFeed();
    const auto service = MakeFeedService();
    const std::vector<int> progress = Download(*service);
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    for (std::size_t i = 1; i < progress.size(); ++i) {
        EXPECT_LT(progress[i - 1], progress[i]);
    }
    const fs::path saved = UpdatesFolder / "vorerev-1.4.0.zip";
    EXPECT_EQ(UpdatesFolderFiles(), std::vector<fs::path>{"vorerev-1.4.0.zip"});
    EXPECT_TRUE(Testing::ReadAll(saved) == Package);
    EXPECT_EQ(ModeOf(saved), 0600u);
    EXPECT_EQ(ModeOf(UpdatesFolder), 0700u);
    EXPECT_EQ(Server.CountOf("GET", "/updates/releases.json"), 1);
    EXPECT_EQ(RejectedToasts(), 0u);
}

TEST_F(UpdateServiceTest, APackageThatFailsItsCheckIsDeleted) {
    struct Case {
        const char* Name;
        std::uint64_t Size;
        std::string Sha;
    };
    const std::string otherSha = Testing::Sha256Hex("another package");
    std::size_t toasts = 0;
    for (const Case& c : {Case{"digest differs", Package.size(), otherSha},
                          Case{"shorter than announced", Package.size() + 10, Testing::Sha256Hex(Package)},
                          Case{"longer than announced", Package.size() - 10, Testing::Sha256Hex(Package)}}) {
        ServeFeed(ReleaseJson("1.4.0", c.Size, c.Sha));
        const auto service = MakeFeedService();
        std::string message;
        try {
            RunOffMain([&] { service->Download({}, {}); });
        } catch (const UpdatePackageRejectedException& error) {
            message = error.what();
        }
        EXPECT_FALSE(message.empty()) << c.Name;
        EXPECT_TRUE(UpdatesFolderFiles().empty()) << c.Name;
        // The user hears of it once, in the current language.
        EXPECT_EQ(RejectedToasts(), ++toasts) << c.Name;
        EXPECT_EQ(MessageOf([&] { service->ApplyAndRestart(); }), "No downloaded update to apply.") << c.Name;
        EXPECT_EQ(RejectedToasts(), toasts) << c.Name;
    }
    EXPECT_TRUE(Steps->Steps().empty());
}

// A feed that cannot be read and a download that does not complete are said in the window with
// their reasons, not only logged; nothing is kept and nothing shuts down.
TEST_F(UpdateServiceTest, AnUnreadableFeedOrACutOffDownloadIsSaidWithItsReason) {
    {
        Server.SetReleaseFeed(QByteArray("<html>not a feed</html>"));
        const auto service = MakeFeedService();
        EXPECT_THROW(RunOffMain([&] { service->Download({}, {}); }), Norv::Base::FormatException);
        const auto reasons = RefusalReasons(UpdateRefusal::FeedUnreadable);
        ASSERT_EQ(reasons.size(), 1u);
        EXPECT_NE(reasons[0].find("The update feed is not JSON"), std::string::npos) << reasons[0];
    }
    {
        ServeFeed(ReleaseJson("1.4.0", Package.size(), Testing::Sha256Hex(Package)));
        Server.Script("GET", "/updates/packages/vorerev-1.4.0.zip", ScriptedReply::Error(500, "boom"));
        const auto service = MakeFeedService();
        EXPECT_THROW(RunOffMain([&] { service->Download({}, {}); }), IOException);
        EXPECT_EQ(RefusalReasons(UpdateRefusal::DownloadCutOff),
                  std::vector<std::string>{"The update package answered HTTP 500"});
        EXPECT_EQ(RejectedToasts(), 0u);
        EXPECT_TRUE(UpdatesFolderFiles().empty());
    }
    {
        // The connection ends half-way through the package it announced.
        Server.Script("GET", "/updates/packages/vorerev-1.4.0.zip",
                      ScriptedReply::Text(200, QByteArray::fromStdString(Package), "application/zip")
                          .CutOffAfter(static_cast<qsizetype>(Package.size() / 2)));
        const auto service = MakeFeedService();
        EXPECT_THROW(RunOffMain([&] { service->Download({}, {}); }), IOException);
        const auto reasons = RefusalReasons(UpdateRefusal::DownloadCutOff);
        ASSERT_EQ(reasons.size(), 2u);
        EXPECT_NE(reasons[1].find("The update package could not be fetched"), std::string::npos) << reasons[1];
        EXPECT_EQ(RejectedToasts(), 0u);
        EXPECT_TRUE(UpdatesFolderFiles().empty());
    }
    EXPECT_TRUE(Steps->Steps().empty());
}

// An install folder the apply step could not write is found before anything closes, and said;
// the sound package stays for a later try.
TEST_F(UpdateServiceTest, AnUnwritableInstallFolderIsRefusedBeforeTheShutDown) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop the superuser";
    }
    ServeGoodFeed();
    const auto service = MakeFeedService();
    Download(*service);
    fs::permissions(InstallFolder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(service->ApplyAndRestart(), InstallFolderNotWritableException);
    fs::permissions(InstallFolder, fs::perms::owner_all);
    EXPECT_TRUE(Steps->Steps().empty());
    const auto reasons = RefusalReasons(UpdateRefusal::InstallFolderNotWritable);
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find(InstallFolder.string()), std::string::npos) << reasons[0];
    EXPECT_EQ(UpdatesFolderFiles(), std::vector<fs::path>{"vorerev-1.4.0.zip"});
}

TEST_F(UpdateServiceTest, AToastThatFailsLeavesThePackageFailureToTheCaller) {
    ServeFeed(ReleaseJson("1.4.0", Package.size(), Testing::Sha256Hex("another package")));
    Toasts->FailFromNowOn();
    const auto service = MakeFeedService();
    EXPECT_THROW(RunOffMain([&] { service->Download({}, {}); }), UpdatePackageRejectedException);
    EXPECT_TRUE(Log->HasEvent(9103, "The rejected-update toast failed."));
}

TEST_F(UpdateServiceTest, ApplyChecksThenShutsDownThenStartsTheHelperThenExits) {
    ServeGoodFeed();
    const auto service = MakeFeedService();
    Download(*service);
    service->ApplyAndRestart();
    EXPECT_EQ(Steps->Steps(), (std::vector<std::string>{"shutdown", "helper", "exit 0"}));
    EXPECT_EQ(HelperProgram, (InstallFolder / "vorerev-update").string());
    const std::vector<std::string> expected{
        "--pid", "4242",
        "--package", (UpdatesFolder / "vorerev-1.4.0.zip").string(),
        "--sha256", Testing::Sha256Hex(Package),
        "--install-dir", InstallFolder.string(),
        "--version", "1.4.0",
        "--log", (UpdatesFolder / "update.log").string(),
        "--result", (UpdatesFolder / "update-result.json").string()};
    EXPECT_EQ(HelperArguments, expected);
}

TEST_F(UpdateServiceTest, APackageChangedAfterItsDownloadIsRefusedBeforeTheShutDown) {
    ServeGoodFeed();
    const auto service = MakeFeedService();
    Download(*service);
    Root.WriteFile("data/updates/vorerev-1.4.0.zip", "tampered");
    EXPECT_EQ(RejectedToasts(), 0u);
    EXPECT_THROW(service->ApplyAndRestart(), UpdatePackageRejectedException);
    EXPECT_TRUE(Steps->Steps().empty());
    EXPECT_TRUE(UpdatesFolderFiles().empty());
    EXPECT_EQ(RejectedToasts(), 1u);
    EXPECT_EQ(MessageOf([&] { service->ApplyAndRestart(); }), "No downloaded update to apply.");
    EXPECT_EQ(RejectedToasts(), 1u);
}

TEST_F(UpdateServiceTest, APackageGoneAfterItsDownloadIsRefusedWithTheToast) {
    ServeGoodFeed();
    const auto service = MakeFeedService();
    Download(*service);
    fs::remove(UpdatesFolder / "vorerev-1.4.0.zip");
    EXPECT_THROW(service->ApplyAndRestart(), UpdatePackageRejectedException);
    EXPECT_TRUE(Steps->Steps().empty());
    EXPECT_EQ(RejectedToasts(), 1u);
}

TEST_F(UpdateServiceTest, AMissingHelperIsFoundBeforeTheShutDown) {
    ServeGoodFeed();
    const auto service = MakeFeedService();
    Download(*service);
    fs::remove(InstallFolder / InstallLayout::HelperFileName);
    EXPECT_THROW(service->ApplyAndRestart(), IOException);
    EXPECT_TRUE(Steps->Steps().empty());
    // The package itself is sound; the user hears why nothing happened.
    EXPECT_EQ(RejectedToasts(), 0u);
    const auto reasons = RefusalReasons(UpdateRefusal::ApplyFailed);
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find("is missing"), std::string::npos) << reasons[0];
}

TEST_F(UpdateServiceTest, AHelperThatCannotStartReachesTheCallerAndTheProcessStays) {
    ServeGoodFeed();
    const auto service = MakeFeedService();
    Download(*service);
    HelperStarts = false;
    EXPECT_THROW(service->ApplyAndRestart(), IOException);
    EXPECT_EQ(Steps->Steps(), (std::vector<std::string>{"shutdown", "helper"}));
}

TEST_F(UpdateServiceTest, NothingDownloadedIsRefused) {
    ServeGoodFeed();
    const auto service = MakeFeedService();
    EXPECT_EQ(MessageOf([&] { service->ApplyAndRestart(); }), "No downloaded update to apply.");
    EXPECT_TRUE(Steps->Steps().empty());
}

} // namespace
} // namespace Norv::Vorerev::App::Services::Updates
