#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Testing/EnvelopeReader.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/Tools/Backend/LocalBackendServer.h"

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <time.h>

namespace {

namespace fs = std::filesystem;
using Norv::Testing::Envelope;
using Norv::Vorerev::Tools::Backend::LocalBackendServer;

// The clock the handler stamps its marker with. std::time reads the kernel's coarse clock, which
// can still show the last second for a few milliseconds after the handler saw the next one.
std::int64_t MarkerClockSeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec);
}

// Real time a child gets for each step: it starts a sanitized program on a loaded machine.
constexpr int StepLimitMs = 180000;

class CrashChildTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Server.Listen());
        Settings = Root.WriteFile(
            "appsettings.json",
            R"({"Sentry":{"Dsn":"http://public@127.0.0.1:)" + std::to_string(Server.Port()) + R"(/42"}})");
        fs::create_directories(Root / "run");
        fs::permissions(Root / "run", fs::perms::owner_all);
    }

    void TearDown() override {
        if (Child.state() != QProcess::NotRunning) {
            Child.kill();
            Child.waitForFinished(10000);
        }
    }

    void Start(const char* mode) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((Root / "data").string()));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((Root / "run").string()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        Child.setProcessEnvironment(env);
        Child.setProcessChannelMode(QProcess::SeparateChannels);
        Child.start(QStringLiteral(NORV_CRASH_CHILD), {QString::fromStdString(Settings.string()), QString::fromLatin1(mode)});
        ASSERT_TRUE(Child.waitForStarted(StepLimitMs)) << Child.errorString().toStdString();
    }

    // Runs this thread's event loop, which serves the crash-report intake, until the condition
    // holds or the child has ended; false when it does not hold then.
    bool RunUntil(const std::function<bool()>& condition) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        const auto check = [&] {
            Output += Child.readAllStandardOutput().toStdString();
            Errors += Child.readAllStandardError().toStdString();
            if (condition() || Child.state() == QProcess::NotRunning) loop.quit();
        };
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&Child, &QProcess::readyReadStandardOutput, &loop, check);
        QObject::connect(&Child, &QProcess::readyReadStandardError, &loop, check);
        QObject::connect(&Child, &QProcess::finished, &loop, check);
        check();
        if (!condition() && Child.state() != QProcess::NotRunning) {
            limit.start(StepLimitMs);
            loop.exec();
        }
        Output += Child.readAllStandardOutput().toStdString();
        Errors += Child.readAllStandardError().toStdString();
        return condition();
    }

    bool RunUntilEnded() {
        return RunUntil([this] { return Child.state() == QProcess::NotRunning; });
    }

    std::vector<Envelope> Envelopes() const {
        std::vector<Envelope> parsed;
        for (const auto& request : Server.EnvelopeRequests()) {
            parsed.push_back(Envelope::Parse(request.Body.toStdString()));
        }
        return parsed;
    }

    std::vector<Envelope> EventEnvelopes() const {
        std::vector<Envelope> events;
        for (auto& envelope : Envelopes()) {
            if (envelope.Find("event")) events.push_back(std::move(envelope));
        }
        return events;
    }

    // Each daily log file of the child's log folder with its text.
    std::vector<std::pair<std::string, std::string>> LogFiles() const {
        std::vector<std::pair<std::string, std::string>> files;
        const fs::path folder = Root / "data" / "Norv" / "vorerev" / "logs";
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("app-", 0) != 0) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files.emplace_back(name, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
        return files;
    }

    // The one daily log file holding the crash line, or fails.
    std::string LogWithLine(const std::string& line) const {
        std::vector<std::string> holders;
        std::string text;
        for (const auto& [name, content] : LogFiles()) {
            if (content.find(line) == std::string::npos) continue;
            EXPECT_TRUE(std::regex_match(name, std::regex(R"(app-\d{8}\.log)"))) << name;
            holders.push_back(name);
            text = content;
        }
        EXPECT_EQ(holders.size(), 1u) << "crash line '" << line << "' in " << holders.size() << " log files\n"
                                      << Diagnostics();
        return text;
    }

    static void ExpectFatalReport(const Envelope& envelope, const std::string& type, const std::string& message) {
        const auto event = envelope.Find("event")->Json();
        EXPECT_EQ(event["level"], "fatal");
        ASSERT_FALSE(event["exception"]["values"].empty());
        EXPECT_EQ(event["exception"]["values"][0]["type"], type);
        EXPECT_EQ(event["exception"]["values"][0]["value"], message);
        const auto* session = envelope.Find("session");
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->Json()["status"], "crashed");
    }

    std::string Diagnostics() const { return "child stdout:\n" + Output + "\nchild stderr:\n" + Errors; }

    fs::path Marker() const { return Root / "data" / "Norv" / "vorerev" / "crash-marker"; }

    std::string MarkerText() const {
        std::ifstream in(Marker(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The program's start-up step for the marker of the run before, in a new child that ends in
    // order; its standard output.
    std::string StartAgain() {
        Output.clear();
        Errors.clear();
        Start("start");
        EXPECT_TRUE(RunUntilEnded()) << Diagnostics();
        EXPECT_EQ(Child.exitStatus(), QProcess::NormalExit) << Diagnostics();
        EXPECT_EQ(Child.exitCode(), 0) << Diagnostics();
        return Output;
    }

    // The notice in the language the settings start with.
    static bool HasNotice(const std::string& output) {
        return output.find("TOAST The program ended unexpectedly last time.\n") != std::string::npos ||
               output.find("TOAST 程序上次意外退出。\n") != std::string::npos;
    }

    Norv::Testing::TempDir Root{"norv-crash-child"};
    fs::path Settings;
    LocalBackendServer Server{std::make_shared<Norv::Base::SystemTimeProvider>()};
    QProcess Child;
    std::string Output;
    std::string Errors;
};

TEST_F(CrashChildTest, AnExceptionNobodyCatchesLeavesItsCrashLineAndOneReportBeforeTheAbort) {
    Start("terminate");
    ASSERT_TRUE(RunUntilEnded()) << Diagnostics();
    EXPECT_EQ(Child.exitStatus(), QProcess::CrashExit) << Diagnostics();

    // Written past the log writer's queue, so it is there although the writer never drained.
    LogWithLine("] std.terminate: std::runtime_error\r\nstd::runtime_error: crash child: nobody catches this\r\n");
    EXPECT_NE(Errors.find("std.terminate: std::runtime_error"), std::string::npos) << Diagnostics();

    const auto envelopes = Envelopes();
    ASSERT_EQ(envelopes.size(), 1u) << Diagnostics();
    ExpectFatalReport(envelopes[0], "std::runtime_error", "crash child: nobody catches this");

    // The abort left its marker, saying that the report went out already: the next start tells
    // the user and sends nothing more.
    EXPECT_NE(MarkerText().find("signal 6\n"), std::string::npos) << MarkerText();
    EXPECT_NE(MarkerText().find("reported 1\n"), std::string::npos) << MarkerText();
    const std::string next = StartAgain();
    EXPECT_TRUE(HasNotice(next)) << Diagnostics();
    EXPECT_NE(next.find("NOTICED 1\n"), std::string::npos) << Diagnostics();
    EXPECT_EQ(EventEnvelopes().size(), 1u) << Diagnostics();
    EXPECT_FALSE(fs::exists(Marker()));
}

TEST_F(CrashChildTest, AFailureOnTheUiThreadLeavesItsCrashLineAndOneReportAndTheLoopGoesOn) {
    Start("ui-thread");
    ASSERT_TRUE(RunUntil([this] { return Output.find("HANDLED\n") != std::string::npos; })) << Diagnostics();

    // The hook waited for its report: it is in before the loop runs the next event.
    const auto envelopes = Envelopes();
    ASSERT_EQ(envelopes.size(), 1u) << Diagnostics();
    ExpectFatalReport(envelopes[0], "Norv::Base::InvalidOperationException",
                      "crash child: a handler on the UI thread failed");
    const std::string line = "] QGuiApplication.notify: Norv::Base::InvalidOperationException\r\n"
                             "Norv::Base::InvalidOperationException: crash child: a handler on the UI thread failed\r\n";
    LogWithLine(line);

    Child.write("end\n");
    ASSERT_TRUE(RunUntilEnded()) << Diagnostics();
    EXPECT_EQ(Child.exitStatus(), QProcess::NormalExit) << Diagnostics();
    EXPECT_EQ(Child.exitCode(), 0) << Diagnostics();
    // The orderly end may close the run's session, but the failure is reported once.
    EXPECT_EQ(EventEnvelopes().size(), 1u) << Diagnostics();
    // The crash line sits in the application log's own file, beside the writer's lines.
    EXPECT_NE(LogWithLine(line).find("Crash child running."), std::string::npos) << Diagnostics();
}

TEST_F(CrashChildTest, AFatalSignalLeavesItsCrashLineAndMarkerAndTheNextStartReportsItOnceWithANotice) {
    const std::int64_t before = MarkerClockSeconds();
    Start("wait");
    ASSERT_TRUE(RunUntil([this] { return Output.find("READY\n") != std::string::npos; })) << Diagnostics();
    ASSERT_EQ(::kill(static_cast<pid_t>(Child.processId()), SIGSEGV), 0);
    ASSERT_TRUE(RunUntilEnded()) << Diagnostics();
    const std::int64_t after = MarkerClockSeconds();
    EXPECT_EQ(Child.exitStatus(), QProcess::CrashExit) << Diagnostics();

    // The handler's own line, straight into the day's log file and onto standard error.
    LogWithLine("] FatalSignal: SIGSEGV\r\nSignal 11 (SIGSEGV) ended the process.\r\n");
    EXPECT_NE(Errors.find("FatalSignal: SIGSEGV\r\nSignal 11 (SIGSEGV) ended the process."), std::string::npos)
        << Diagnostics();
    // The dying process sends nothing; its marker holds the signal and the time.
    EXPECT_TRUE(EventEnvelopes().empty()) << Diagnostics();
    ASSERT_TRUE(fs::exists(Marker())) << Diagnostics();
    const std::string marker = MarkerText();
    std::smatch time;
    ASSERT_TRUE(std::regex_match(marker, time, std::regex("signal 11\ntime (\\d+)\nreported 0\n"))) << marker;
    EXPECT_GE(std::stoll(time[1].str()), before);
    EXPECT_LE(std::stoll(time[1].str()), after);

    const std::string second = StartAgain();
    EXPECT_TRUE(HasNotice(second)) << Diagnostics();
    EXPECT_NE(second.find("NOTICED 1\n"), std::string::npos) << Diagnostics();
    const auto events = EventEnvelopes();
    ASSERT_EQ(events.size(), 1u) << Diagnostics();
    const auto event = events[0].Find("event")->Json();
    EXPECT_EQ(event["level"], "fatal");
    EXPECT_EQ(event["tags"]["crash.signal"], "SIGSEGV");
    EXPECT_TRUE(event["logentry"]["message"].get<std::string>().starts_with(
        "The previous run ended on SIGSEGV (signal 11) at "))
        << event.dump();
    EXPECT_FALSE(fs::exists(Marker()));
    bool logged = false;
    for (const auto& [name, content] : LogFiles()) {
        logged = logged || content.find("The program ended unexpectedly last time, on SIGSEGV (signal 11)") !=
                               std::string::npos;
    }
    EXPECT_TRUE(logged) << Diagnostics();

    // Once: the third start has nothing to send and nothing to tell.
    const std::string third = StartAgain();
    EXPECT_NE(third.find("NOTICED 0\n"), std::string::npos) << Diagnostics();
    EXPECT_EQ(third.find("TOAST"), std::string::npos) << Diagnostics();
    EXPECT_EQ(EventEnvelopes().size(), 1u) << Diagnostics();
}

// A real fault, where the stack itself is gone: the handler runs on its own stack.
TEST_F(CrashChildTest, AStackOverflowStillLeavesItsCrashLineAndMarker) {
    Start("overflow");
    ASSERT_TRUE(RunUntilEnded()) << Diagnostics();
    EXPECT_EQ(Child.exitStatus(), QProcess::CrashExit) << Diagnostics();
    LogWithLine("] FatalSignal: SIGSEGV\r\nSignal 11 (SIGSEGV) ended the process.\r\n");
    EXPECT_NE(MarkerText().find("signal 11\n"), std::string::npos) << MarkerText() << Diagnostics();
}

// The same on a thread the program started: that thread has its own stack for the handler, and
// the next start finds the marker.
TEST_F(CrashChildTest, AStackOverflowOnAWorkerThreadLeavesACrashMark) {
    {
        // A sanitizer gives each thread a signal stack of its own; here, as in the shipped
        // program, the thread has only the one it set itself.
        const char* saved = std::getenv("ASAN_OPTIONS");
        const std::string keep = saved ? saved : "";
        ::setenv("ASAN_OPTIONS", (keep.empty() ? std::string() : keep + ":").append("use_sigaltstack=0").c_str(), 1);
        Start("worker-overflow");
        if (saved) {
            ::setenv("ASAN_OPTIONS", keep.c_str(), 1);
        } else {
            ::unsetenv("ASAN_OPTIONS");
        }
    }
    ASSERT_TRUE(RunUntilEnded()) << Diagnostics();
    EXPECT_EQ(Child.exitStatus(), QProcess::CrashExit) << Diagnostics();
    LogWithLine("] FatalSignal: SIGSEGV\r\nSignal 11 (SIGSEGV) ended the process.\r\n");
    EXPECT_NE(MarkerText().find("signal 11\n"), std::string::npos) << MarkerText() << Diagnostics();
    const std::string next = StartAgain();
    EXPECT_NE(next.find("NOTICED 1\n"), std::string::npos) << Diagnostics();
    EXPECT_FALSE(fs::exists(Marker()));
}

TEST_F(CrashChildTest, AQtFatalMessageSendsItsReportBeforeTheAbortAndTheNextStartOnlyTellsTheUser) {
    Start("qt-fatal");
    ASSERT_TRUE(RunUntilEnded()) << Diagnostics();
    EXPECT_EQ(Child.exitStatus(), QProcess::CrashExit) << Diagnostics();

    // In before the abort: the report of the fatal message itself.
    const auto events = EventEnvelopes();
    ASSERT_EQ(events.size(), 1u) << Diagnostics();
    EXPECT_EQ(events[0].Find("event")->Json()["level"], "fatal");
    EXPECT_NE(events[0].Find("event")->Json().dump().find("crash child: a fatal Qt message"), std::string::npos);
    LogWithLine("] FatalSignal: SIGABRT\r\n");
    EXPECT_NE(MarkerText().find("reported 1\n"), std::string::npos) << MarkerText();

    const std::string next = StartAgain();
    EXPECT_TRUE(HasNotice(next)) << Diagnostics();
    EXPECT_EQ(EventEnvelopes().size(), 1u) << Diagnostics();
}

} // namespace
