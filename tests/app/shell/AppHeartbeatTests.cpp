// The UI thread's heartbeat in the full program while a strategy instance goes through its life
// with one account behind a black hole (a server that takes the login and then answers nothing),
// and while the program starts and shows its screens.
#include "AppScenarioFixture.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Norv::Testing::AppE2e::AppScenarioTest;
using Norv::Testing::AppE2e::PumpUntil;
namespace Vm = Norv::Vorerev::App::ViewModels;

// A beat posted every 50 ms on the UI thread; how late each one ran, by phase.
//
// A UI thread that waits on the black-holed broker waits for a request's time-out (15 s), or at
// the least for seconds. A loaded machine makes a free UI thread late by itself. The optimised
// build's beats stay under 100 ms; the sanitizer build does the same UI work several times
// slower, and beside a parallel build and test run (load 20 on 8 cores) its free UI thread was
// 4.8 s late while the restarted shell built its first screens. So a beat later than 200 ms is
// reported with its phase, and only one later than StallMs fails: in the sanitizer build twice
// the worst noise seen and two thirds of the time-out a wait on the broker takes. What this
// cannot tell from noise is a UI stall shorter than that.
class UiHeartbeat {
public:
    static constexpr qint64 IntervalMs = 50;
    static constexpr qint64 ReportMs = 200;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr qint64 StallMs = 10000;
#else
    static constexpr qint64 StallMs = 3000;
#endif

    explicit UiHeartbeat(std::string phase) : m_phase(std::move(phase)) {
        m_since.start();
        m_timer.setInterval(static_cast<int>(IntervalMs));
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Beat(); });
        m_timer.start();
    }

    // Starts a new phase; the beat in flight counts for the one that ends.
    void Phase(std::string phase) {
        Beat();
        m_phase = std::move(phase);
    }

    qint64 WorstIn(const std::string& phase) const {
        const auto found = m_worst.find(phase);
        return found == m_worst.end() ? 0 : found->second;
    }
    qint64 Worst() const {
        qint64 worst = 0;
        for (const auto& [phase, late] : m_worst) worst = std::max(worst, late);
        return worst;
    }

    // Every beat later than StallMs, as "phase: N ms".
    std::vector<std::string> Stalls() const { return m_stalls; }

    void Print(const char* test) const {
        for (const auto& [phase, late] : m_worst) {
            std::cout << "[ heartbeat ] " << test << ", " << phase << ": latest beat " << late << " ms late\n";
        }
    }

private:
    void Beat() {
        const qint64 late = std::max<qint64>(0, m_since.restart() - IntervalMs);
        qint64& worst = m_worst[m_phase];
        worst = std::max(worst, late);
        if (late > ReportMs) std::cout << "[ heartbeat ] late " << late << " ms during " << m_phase << std::endl;
        if (late > StallMs) m_stalls.push_back(m_phase + ": " + std::to_string(late) + " ms");
    }

    QTimer m_timer;
    QElapsedTimer m_since;
    std::string m_phase;
    std::map<std::string, qint64> m_worst;
    std::vector<std::string> m_stalls;
};

class AppHeartbeatTest : public AppScenarioTest {
protected:
    bool BlackHoleA(bool on) {
        return m_brokerA.Control({{"op", "blackhole"}, {"login", m_brokerA.Login}, {"on", on}});
    }

    // Clicks the card's button and waits until the command it runs has run and ended. With
    // `answerAlert` the command ends only once the modal alert it raises is answered: that alert's
    // message is returned.
    QString RunCardCommand(const char* button, bool answerAlert = false) {
        QString alert;
        RunCardCommandInto(button, answerAlert, alert);
        return alert;
    }
    void RunCardCommandInto(const char* button, bool answerAlert, QString& alert) {
        QQuickItem* item = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return Card() && (item = Shown(Card(), QString::fromLatin1(button))) && item->isEnabled(); }))
            << button << " is not offered: " << CardState().toStdString();
        auto* command = qobject_cast<Norv::Vorerev::App::CommandBase*>(item->property("command").value<QObject*>());
        ASSERT_NE(command, nullptr) << button;
        // The command's end is seen by its signal: one that ends within the click is never
        // seen running from here.
        bool started = false;
        bool ended = false;
        const QMetaObject::Connection watch =
            QObject::connect(command, &Norv::Vorerev::App::CommandBase::IsRunningChanged, command, [&, command] {
                started = started || command->IsRunning();
                ended = ended || (started && !command->IsRunning());
            });
        Click(item);
        const bool seen = PumpUntil([&] { return started; }, 60000);
        if (seen && answerAlert) {
            // A request to a silent server waits out its time-out (15 s) before the alert.
            if (ModalAlert(120000)) {
                alert = AnswerModal();
            } else {
                ADD_FAILURE() << button << " raised no alert within 120 s";
            }
        }
        const bool done = seen && PumpUntil([&] { return ended; }, 180000);
        QObject::disconnect(watch);
        ASSERT_TRUE(done) << button << " did not end within 180 s";
    }

    // An instance with a set open on both servers, detached by the program's end, and the
    // program started again over the same data folder, its card offering Resume. The heartbeat,
    // if asked for, beats from the restart on.
    void ParkAnInstanceWithAnOpenSet(std::optional<UiHeartbeat>* heartbeat = nullptr) {
        ASSERT_NO_FATAL_FAILURE(StartAnInstanceOnBothServers());
        ASSERT_TRUE(PumpUntil([&] { return Card() && Shown(Card(), QStringLiteral("StopButton")); }))
            << "the instance is not running: " << CardState().toStdString();
        // B quoted above A by the entry band: a set opens, so the detached instance keeps open legs.
        ASSERT_NO_FATAL_FAILURE(OpenASetByCrossedQuotes());
        // The program ends only once the ledger holds both legs as open: a set still opening there
        // is not offered Resume.
        const std::string instanceId = TextOf(Shown(Card(), {"InstanceCell", "Value"})).toStdString();
        ASSERT_FALSE(instanceId.empty());
        ASSERT_NO_FATAL_FAILURE(WaitForBothLegsOpenInLedger(instanceId));
        Settle();
        m_host->Stop();
        Settle();
        m_host.reset();

        ASSERT_NO_FATAL_FAILURE(StartHost());
        if (heartbeat) heartbeat->emplace("restart");
        ASSERT_TRUE(PumpUntil([&] { return std::dynamic_pointer_cast<Vm::ShellViewModel>(Current()) != nullptr; }))
            << "the shell did not come back without pairing";
        Click({"StrategyTab"});
        ASSERT_TRUE(PumpUntil([&] { return Card() && Shown(Card(), QStringLiteral("ResumeParkedButton")); }))
            << "Resume is not offered after the restart: " << CardState().toStdString();
    }
};

// An instance started from the wizard, then stopped while A answers nothing.
TEST_F(AppHeartbeatTest, TheUiThreadKeepsBeatingWhileAnInstanceStartsAndStopsWithOneAccountBlackHoled) {
    ASSERT_NO_FATAL_FAILURE(StartHost());
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_NO_FATAL_FAILURE(BindAccount(m_brokerA, QStringLiteral("Simulator A")));
    ASSERT_NO_FATAL_FAILURE(BindAccount(m_brokerB, QStringLiteral("Simulator B")));

    UiHeartbeat heartbeat("wizard");
    ASSERT_NO_FATAL_FAILURE(CreateInstance([&] { heartbeat.Phase("start, from the click to the running card"); }));
    ASSERT_TRUE(PumpUntil([&] { return Card() && Shown(Card(), QStringLiteral("StopButton")); }))
        << "the instance is not running: " << CardState().toStdString();
    heartbeat.Phase("stop, A black-holed");
    ASSERT_TRUE(BlackHoleA(true));
    ASSERT_NO_FATAL_FAILURE(RunCardCommand("StopButton"));
    ASSERT_TRUE(PumpUntil([&] { return Card() && !Shown(Card(), QStringLiteral("StopButton")); }, 180000))
        << "the instance did not stop: " << CardState().toStdString();
    heartbeat.Phase("end");

    heartbeat.Print("start and stop");
    EXPECT_TRUE(heartbeat.Stalls().empty()) << ::testing::PrintToString(heartbeat.Stalls());
}

// An instance with a set open, detached by the program's end, is resumed after the next start;
// then A goes silent, and the sign-out detaches the instance.
TEST_F(AppHeartbeatTest, TheUiThreadKeepsBeatingWhileAnInstanceIsResumedAndDetachedWithOneAccountBlackHoled) {
    std::optional<UiHeartbeat> heartbeat;
    ASSERT_NO_FATAL_FAILURE(ParkAnInstanceWithAnOpenSet(&heartbeat));
    // The resume with A answering (the case below has A silent); A goes silent right after it.
    heartbeat->Phase("resume");
    ASSERT_NO_FATAL_FAILURE(RunCardCommand("ResumeParkedButton"));
    ASSERT_TRUE(PumpUntil([&] { return Card() && Shown(Card(), QStringLiteral("StopButton")); }))
        << "the instance did not resume: " << CardState().toStdString();
    heartbeat->Phase("detach by sign-out, A black-holed");
    ASSERT_TRUE(BlackHoleA(true));
    ASSERT_NO_FATAL_FAILURE(SignOut());
    heartbeat->Phase("end");

    heartbeat->Print("resume and detach");
    EXPECT_TRUE(heartbeat->Stalls().empty()) << ::testing::PrintToString(heartbeat->Stalls());
}

// The same parked instance resumed while A answers nothing: the broker's open orders are read
// on a worker, which waits out A's time-out; the resume fails with an alert and leaves the
// instance parked, its set untouched on both servers. Resume is offered again once A answers (a
// request that timed out meanwhile may have dropped A's link, and a parked instance offers Resume
// only while both accounts are connected).
TEST_F(AppHeartbeatTest, TheUiThreadKeepsBeatingWhileAResumeWaitsOnABlackHoledAccount) {
    ASSERT_NO_FATAL_FAILURE(ParkAnInstanceWithAnOpenSet());
    UiHeartbeat heartbeat("resume, A black-holed");
    ASSERT_TRUE(BlackHoleA(true));
    QString alert;
    ASSERT_NO_FATAL_FAILURE(alert = RunCardCommand("ResumeParkedButton", true));
    EXPECT_FALSE(alert.isEmpty()) << "the failed resume was not reported";
    EXPECT_EQ(Shown(Card(), QStringLiteral("StopButton")), nullptr) << "the instance runs after a failed resume";
    heartbeat.Phase("A answering again");
    ASSERT_TRUE(BlackHoleA(false));
    EXPECT_TRUE(PumpUntil([&] { return Card() && Shown(Card(), QStringLiteral("ResumeParkedButton")); }, 120000))
        << "the instance is not parked after the failed resume: " << CardState().toStdString();
    heartbeat.Phase("end");
    EXPECT_EQ(Shown(Card(), QStringLiteral("StopButton")), nullptr) << "the instance runs after a failed resume";
    EXPECT_EQ(Trades(m_brokerA).size(), 1u);
    EXPECT_EQ(Trades(m_brokerB).size(), 1u);

    heartbeat.Print("resume, A black-holed");
    EXPECT_TRUE(heartbeat.Stalls().empty()) << ::testing::PrintToString(heartbeat.Stalls());
}

// After the window shows: the sign-in screen, the shell after the approval, and the shell of a
// returning user after a restart over the same data folder.
TEST_F(AppHeartbeatTest, TheScreensOfTheStartUpShowWithoutStallingTheUiThread) {
    ASSERT_NO_FATAL_FAILURE(StartHost());
    std::optional<UiHeartbeat> heartbeat;
    heartbeat.emplace("first start, sign-in to shell");
    ASSERT_NO_FATAL_FAILURE(SignIn());
    heartbeat->Phase("first start, shell to Home");
    ASSERT_NE(WaitShown({"HomePage", "BindButton"}), nullptr);
    heartbeat->Phase("end");
    heartbeat->Print("start-up");
    std::vector<std::string> stalls = heartbeat->Stalls();

    Settle();
    m_host->Stop();
    Settle();
    m_host.reset();
    ASSERT_NO_FATAL_FAILURE(StartHost());
    heartbeat.emplace("restart to Home");
    ASSERT_TRUE(PumpUntil([&] { return std::dynamic_pointer_cast<Vm::ShellViewModel>(Current()) != nullptr; }))
        << "the shell did not come back without pairing";
    ASSERT_NE(WaitShown({"HomePage", "BindButton"}), nullptr);
    heartbeat->Phase("end");
    heartbeat->Print("restart");
    for (const auto& stall : heartbeat->Stalls()) stalls.push_back(stall);
    EXPECT_TRUE(stalls.empty()) << ::testing::PrintToString(stalls);
}

} // namespace
