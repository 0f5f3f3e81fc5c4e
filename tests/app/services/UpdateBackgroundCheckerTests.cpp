#include "UpdateTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/Deadline.h"
#include "Norv/Testing/FakeTranslator.h"
#include "Norv/Vorerev/App/Services/Updates/UpdateBackgroundChecker.h"
#include "Norv/Vorerev/App/Services/Updates/UpdateNotifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>

namespace Norv::Vorerev::App::Services::Updates {
namespace {

using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;
using Testing::RecordingToastService;

// Answers each check from a script; an empty script answers none. Counts the checks.
class ScriptedUpdateService final : public IAppUpdateService {
public:
    using Answer = std::function<std::optional<AppUpdateInfo>()>;

    void Then(Answer answer) {
        std::lock_guard guard(m_mutex);
        m_script.push_back(std::move(answer));
    }
    void Always(std::optional<AppUpdateInfo> info) {
        std::lock_guard guard(m_mutex);
        m_always = std::move(info);
    }
    int Checks() const { return m_checks.load(); }

    std::optional<AppUpdateInfo> CheckForUpdate(std::stop_token) override {
        ++m_checks;
        Answer answer;
        {
            std::lock_guard guard(m_mutex);
            if (m_script.empty()) return m_always;
            answer = std::move(m_script.front());
            m_script.pop_front();
        }
        return answer();
    }
    void Download(const ProgressCallback&, std::stop_token) override {}
    void ApplyAndRestart() override {}

private:
    std::mutex m_mutex;
    std::deque<Answer> m_script;
    std::optional<AppUpdateInfo> m_always;
    std::atomic<int> m_checks{0};
};

const TimeSpan OneTick = TimeSpan::FromTicks(1);

class UpdateBackgroundCheckerTest : public ::testing::Test {
protected:
    UpdateBackgroundCheckerTest() {
        Translator->Set("UpdateBackgroundToast", QString::fromUtf8("v{0} is available — restart to install"));
    }

    std::unique_ptr<UpdateBackgroundChecker> MakeChecker() {
        return std::make_unique<UpdateBackgroundChecker>(Updates, Notifier, Toasts, [this] { return Running.load(); },
                                                         Translator, Clock, Log);
    }

    void StartAndWait(UpdateBackgroundChecker& checker) {
        checker.Start(Stop.get_token());
        ASSERT_TRUE(Norv::Testing::WaitForWaiters(*Clock, 1));
    }

    // Moves the clock to a moment the loop wakes at and waits until it waits again.
    void AdvanceToNextCheck(TimeSpan step) {
        const auto waits = Clock->WaitsStarted();
        Clock->Advance(step);
        Norv::Testing::RunWithDeadline([&] { Clock->WaitForWaitsStarted(waits + 1); });
    }

    std::shared_ptr<ManualTimeProvider> Clock = std::make_shared<ManualTimeProvider>();
    std::shared_ptr<ScriptedUpdateService> Updates = std::make_shared<ScriptedUpdateService>();
    std::shared_ptr<UpdateNotifier> Notifier = std::make_shared<UpdateNotifier>();
    std::shared_ptr<RecordingToastService> Toasts = std::make_shared<RecordingToastService>();
    std::shared_ptr<Norv::Testing::FakeTranslator> Translator = std::make_shared<Norv::Testing::FakeTranslator>();
    std::shared_ptr<Norv::Testing::CapturingLogger> Log =
        std::make_shared<Norv::Testing::CapturingLogger>("UpdateBackgroundChecker");
    std::atomic<bool> Running{false};
    std::stop_source Stop;
};

TEST_F(UpdateBackgroundCheckerTest, ChecksAfterFiveMinutesThenHourly) {
    auto checker = MakeChecker();
    StartAndWait(*checker);
    Clock->Advance(UpdateBackgroundChecker::InitialDelay - OneTick);
    EXPECT_EQ(Updates->Checks(), 0);
    AdvanceToNextCheck(OneTick);
    EXPECT_EQ(Updates->Checks(), 1);
    Clock->Advance(UpdateBackgroundChecker::Interval - OneTick);
    EXPECT_EQ(Updates->Checks(), 1);
    AdvanceToNextCheck(OneTick);
    EXPECT_EQ(Updates->Checks(), 2);
    AdvanceToNextCheck(UpdateBackgroundChecker::Interval);
    EXPECT_EQ(Updates->Checks(), 3);
    EXPECT_EQ(Log->Count(), 0u);
}

TEST_F(UpdateBackgroundCheckerTest, AnnouncesEachVersionOnceWithTheExactToast) {
    Notifier->Apply(Auth::Http::Dtos::VersionCheckResponse{}, std::string("1.3.0"));
    Updates->Always(AppUpdateInfo{"1.4.0", ""});
    auto checker = MakeChecker();
    StartAndWait(*checker);
    AdvanceToNextCheck(UpdateBackgroundChecker::InitialDelay);

    EXPECT_EQ(Notifier->Current().State, UpdateCheckState::Recommended);
    EXPECT_EQ(Notifier->Current().LatestVersion, "1.4.0");
    ASSERT_EQ(Toasts->Shown().size(), 1u);
    const ToastMessage toast = Toasts->Shown()[0];
    EXPECT_EQ(toast.Severity, StatusKind::Info);
    EXPECT_EQ(toast.Title, std::nullopt);
    EXPECT_EQ(toast.Body, QString::fromUtf8("v1.4.0 is available — restart to install"));
    EXPECT_EQ(toast.Duration, TimeSpan::FromSeconds(8));

    AdvanceToNextCheck(UpdateBackgroundChecker::Interval);
    AdvanceToNextCheck(UpdateBackgroundChecker::Interval);
    EXPECT_EQ(Updates->Checks(), 3);
    EXPECT_EQ(Toasts->Shown().size(), 1u);

    Updates->Always(AppUpdateInfo{"1.5.0", ""});
    AdvanceToNextCheck(UpdateBackgroundChecker::Interval);
    ASSERT_EQ(Toasts->Shown().size(), 2u);
    EXPECT_EQ(Toasts->Shown()[1].Body, QString::fromUtf8("v1.5.0 is available — restart to install"));
}

TEST_F(UpdateBackgroundCheckerTest, TheToastUsesTheLanguageTable) {
    Translator->Set("UpdateBackgroundToast", QString::fromUtf8("v{0} 可用 — 重启后将安装"));
    Translator->UseChinese(true);
    Updates->Always(AppUpdateInfo{"2.0.0-rc.1", ""});
    auto checker = MakeChecker();
    StartAndWait(*checker);
    AdvanceToNextCheck(UpdateBackgroundChecker::InitialDelay);
    ASSERT_EQ(Toasts->Shown().size(), 1u);
    EXPECT_EQ(Toasts->Shown()[0].Body, QString::fromUtf8("v2.0.0-rc.1 可用 — 重启后将安装"));
}

TEST_F(UpdateBackgroundCheckerTest, NoToastWhileAStrategyRunsButTheNextCheckAfterItShowsOne) {
    Running = true;
    Updates->Always(AppUpdateInfo{"1.4.0", "- 1.4.0 (5 bytes)"});
    auto checker = MakeChecker();
    StartAndWait(*checker);
    AdvanceToNextCheck(UpdateBackgroundChecker::InitialDelay);
    EXPECT_EQ(Notifier->Current().LatestVersion, "1.4.0");
    EXPECT_EQ(Notifier->Current().ReleaseNotes, "- 1.4.0 (5 bytes)");
    EXPECT_TRUE(Toasts->Shown().empty());
    AdvanceToNextCheck(UpdateBackgroundChecker::Interval);
    EXPECT_TRUE(Toasts->Shown().empty());

    Running = false;
    AdvanceToNextCheck(UpdateBackgroundChecker::Interval);
    EXPECT_EQ(Toasts->Shown().size(), 1u);
}

TEST_F(UpdateBackgroundCheckerTest, ABackgroundFindKeepsRequired) {
    Auth::Http::Dtos::VersionCheckResponse mustUpgrade;
    mustUpgrade.MustUpgrade = true;
    Notifier->Apply(mustUpgrade, std::string("1.3.0"));
    Updates->Always(AppUpdateInfo{"1.4.0", ""});
    auto checker = MakeChecker();
    StartAndWait(*checker);
    AdvanceToNextCheck(UpdateBackgroundChecker::InitialDelay);
    EXPECT_EQ(Notifier->Current().State, UpdateCheckState::Required);
    EXPECT_EQ(Notifier->Current().LatestVersion, "1.4.0");
}

TEST_F(UpdateBackgroundCheckerTest, AFailedCheckLogs9301AndTheLoopGoesOn) {
    Updates->Then([]() -> std::optional<AppUpdateInfo> { throw Norv::Base::IOException("feed unreachable"); });
    Updates->Then([] { return std::optional<AppUpdateInfo>(AppUpdateInfo{"1.4.0", ""}); });
    auto checker = MakeChecker();
    StartAndWait(*checker);
    AdvanceToNextCheck(UpdateBackgroundChecker::InitialDelay);
    const auto failed = Log->Single(9301);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->Level, Norv::Base::LogLevel::Warning);
    EXPECT_EQ(failed->EventId.Name, "LogCheckFailed");
    EXPECT_TRUE(Log->HasEvent(9301, "Background update check failed."));
    EXPECT_TRUE(failed->Exception != nullptr);
    EXPECT_TRUE(Toasts->Shown().empty());

    AdvanceToNextCheck(UpdateBackgroundChecker::Interval);
    EXPECT_EQ(Toasts->Shown().size(), 1u);
    EXPECT_TRUE(Log->ByEventId(9302).empty());
}

TEST_F(UpdateBackgroundCheckerTest, AFailureAfterAFindLogs9302AndEndsTheLoop) {
    Updates->Always(AppUpdateInfo{"1.4.0", ""});
    Toasts->FailFromNowOn();
    auto checker = MakeChecker();
    StartAndWait(*checker);
    Clock->Advance(UpdateBackgroundChecker::InitialDelay);
    ASSERT_TRUE(Toasts->WaitForAttempts(1));
    // The loop never waits again, so later hours bring no check.
    Clock->Advance(UpdateBackgroundChecker::Interval * 3);
    checker.reset();
    EXPECT_EQ(Updates->Checks(), 1);
    const auto crashed = Log->Single(9302);
    ASSERT_TRUE(crashed.has_value());
    EXPECT_EQ(crashed->Level, Norv::Base::LogLevel::Error);
    EXPECT_EQ(crashed->EventId.Name, "LogLoopCrashed");
    EXPECT_TRUE(Log->HasEvent(
        9302, "Update background check loop crashed; updates will not be polled until next launch."));
}

TEST_F(UpdateBackgroundCheckerTest, StartTwiceRunsOneLoop) {
    auto checker = MakeChecker();
    StartAndWait(*checker);
    std::stop_source other;
    checker->Start(other.get_token());
    EXPECT_EQ(Clock->WaitersCount(), 1u);
    AdvanceToNextCheck(UpdateBackgroundChecker::InitialDelay);
    EXPECT_EQ(Updates->Checks(), 1);
    EXPECT_EQ(Clock->WaitersCount(), 1u);
}

TEST_F(UpdateBackgroundCheckerTest, CancellationEndsTheLoopQuietly) {
    Updates->Always(AppUpdateInfo{"1.4.0", ""});
    auto checker = MakeChecker();
    StartAndWait(*checker);
    Stop.request_stop();
    checker.reset();
    Clock->Advance(UpdateBackgroundChecker::InitialDelay * 2);
    EXPECT_EQ(Updates->Checks(), 0);
    EXPECT_EQ(Log->Count(), 0u);
}

} // namespace
} // namespace Norv::Vorerev::App::Services::Updates
