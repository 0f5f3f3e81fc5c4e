/*
 * Checks the texts a process leaves behind when a fatal signal ends it, and what the next start
 * does with them. FatalSignals formats a crash line and a marker into a caller's buffer,
 * CrashMarker::Parse reads the marker back, and PreviousCrashReport::Take turns a marker file into
 * at most one report and removes the file. The Take tests share a fixture with a marker path in a
 * temporary folder and a fake client that collects events: a test writes the file, calls Take,
 * then looks at the outcome, the events and the path. A client that throws covers the case where
 * the file has to stay.
 */
#include "FakeCrashReportClient.h"

#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/App/Services/Diagnostics/PreviousCrashReport.h"
#include "Norv/Vorerev/App/Services/Logging/FatalSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using Norv::Vorerev::App::Services::Diagnostics::ICrashReportClient;
using Norv::Vorerev::App::Services::Diagnostics::PreviousCrashReport;
using Norv::Vorerev::App::Services::Diagnostics::SentryLevel;
using Norv::Vorerev::App::Services::Diagnostics::Testing::FakeCrashReportClient;
using Norv::Vorerev::App::Services::Logging::CrashMarker;
using Norv::Vorerev::App::Services::Logging::FatalSignals;

// The formatter returns the number of characters it wrote, so the string is cut by that count and
// needs no terminator. A return of 0 gives an empty string.
std::string Line(int signal, std::int64_t seconds) {
    char buffer[256];
    return std::string(buffer, FatalSignals::FormatCrashLine(signal, seconds, buffer, sizeof buffer));
}

std::string MarkerText(int signal, std::int64_t seconds, bool reported) {
    char buffer[128];
    return std::string(buffer, FatalSignals::FormatMarker(signal, seconds, reported, buffer, sizeof buffer));
}

// The stream is a temporary: it is flushed and closed when the statement ends, so the text is on
// disk before Take opens the file. Binary mode keeps the bytes as given.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The handler formats its date by arithmetic alone: the days around the calendar's turns.
TEST(FatalSignalLineTests, WritesTheCrashLineWithTheUtcTimeAndTheSignal) {
    // 951782399 plus 86,401 seconds is 951868800, which goes from the last second of 28 February
    // 2000 to 1 March. That holds only if 2000 has a 29 February, the century year that is a leap
    // year.
    const struct {
        std::int64_t Seconds;
        const char* Time;
    } cases[] = {
        {0, "1970-01-01 00:00:00Z"},
        {951782399, "2000-02-28 23:59:59Z"},
        {951868800, "2000-03-01 00:00:00Z"},
        {1709251199, "2024-02-29 23:59:59Z"},
        {1735689599, "2024-12-31 23:59:59Z"},
        {1797564000, "2026-12-18 03:20:00Z"},
        {4102444800, "2100-01-01 00:00:00Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Line(SIGSEGV, c.Seconds),
                  std::string("[") + c.Time + "] FatalSignal: SIGSEGV\r\nSignal 11 (SIGSEGV) ended the process.\r\n")
            << c.Seconds;
    }
    EXPECT_EQ(Line(SIGABRT, 0), "[1970-01-01 00:00:00Z] FatalSignal: SIGABRT\r\nSignal 6 (SIGABRT) ended the process.\r\n");

    // A buffer too small gives nothing rather than half a line.
    char small[20];
    // The time alone, "1970-01-01 00:00:00Z", is 20 characters, so the line with its brackets
    // cannot fit in 20 bytes. For the marker, "signal 11\n" already fills the 10 bytes offered.
    EXPECT_EQ(FatalSignals::FormatCrashLine(SIGSEGV, 0, small, sizeof small), 0u);
    EXPECT_EQ(FatalSignals::FormatMarker(SIGSEGV, 1797564000, false, small, 10), 0u);
}

TEST(CrashMarkerTests, WhatTheHandlerWritesReadsBack) {
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        for (const bool reported : {false, true}) {
            const std::string text = MarkerText(signal, 1797564000, reported);
            const CrashMarker marker = CrashMarker::Parse(text);
            EXPECT_EQ(marker.Signal, signal) << text;
            EXPECT_EQ(marker.UnixSeconds, 1797564000) << text;
            EXPECT_EQ(marker.Reported, reported) << text;
        }
    }
    // The round trip above would still pass if writer and parser changed their format together;
    // this pins the text itself.
    EXPECT_EQ(MarkerText(SIGSEGV, 1797564000, false), "signal 11\ntime 1797564000\nreported 0\n");
}

// A marker is whatever a dying process managed to write: a damaged field is left unknown and
// never fails the read.
TEST(CrashMarkerTests, ADamagedMarkerGivesWhatItCanAndNeverFails) {
    // Signal 0 and an empty time mean unknown. A number cut short cannot be told from a whole one,
    // so "time 17975" is read as 17975. The binary text is given its length of 15 because it
    // begins with a NUL, which would otherwise end it at once; the bytes before "signal" keep that
    // line from matching.
    const struct {
        const char* Name;
        std::string Text;
        int Signal;
        std::optional<std::int64_t> Seconds;
        bool Reported;
    } cases[] = {
        {"empty", "", 0, std::nullopt, false},
        {"cut after the signal", "signal 11\ntim", 11, std::nullopt, false},
        {"cut in the time", "signal 7\ntime 17975", 7, 17975, false},
        {"carriage returns", "signal 8\r\ntime 1797564000\r\nreported 1\r\n", 8, 1797564000, true},
        {"not a number", "signal eleven\ntime 1797564000x\n", 0, std::nullopt, false},
        {"negative and out of range", "signal -11\ntime -5\nreported 2\n", 0, std::nullopt, false},
        {"too many digits", "signal 9999999999999999999999\ntime 99999999999999999999999\n", 0, std::nullopt, false},
        {"signal past the range", "signal 300\n", 0, std::nullopt, false},
        {"binary", std::string("\0\xff\xfe signal 11\n\x01", 15), 0, std::nullopt, false},
        {"unknown keys between", "pid 42\nsignal 4\nwho knows\ntime 1\n", 4, 1, false},
    };
    for (const auto& c : cases) {
        const CrashMarker marker = CrashMarker::Parse(c.Text);
        EXPECT_EQ(marker.Signal, c.Signal) << c.Name;
        EXPECT_EQ(marker.UnixSeconds, c.Seconds) << c.Name;
        EXPECT_EQ(marker.Reported, c.Reported) << c.Name;
    }
}

class PreviousCrashReportTest : public ::testing::Test {
protected:
    // Dir has to stay above Marker, because members are initialised in the order of declaration
    // and Marker is built from it.
    Norv::Testing::TempDir Dir{"norv-crash-marker"};
    std::string Marker = (Dir / "crash-marker").string();
    // Keeps its events across several Take calls in one test, so the counts below are totals.
    FakeCrashReportClient Client;
};

TEST_F(PreviousCrashReportTest, AMarkerBecomesOneFatalReportAndIsGone) {
    // No marker is the normal start: no outcome and no event.
    EXPECT_FALSE(PreviousCrashReport::Take(Marker, Client));
    EXPECT_TRUE(Client.Events.empty());

    WriteFile(Marker, MarkerText(SIGSEGV, 1797564000, false));
    const auto outcome = PreviousCrashReport::Take(Marker, Client);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->Marker.Signal, SIGSEGV);
    EXPECT_EQ(outcome->EventId, "1");
    EXPECT_FALSE(outcome->MarkerKept);
    EXPECT_FALSE(fs::exists(Marker));
    ASSERT_EQ(Client.Events.size(), 1u);
    const auto& event = Client.Events[0];
    EXPECT_EQ(event.Level, SentryLevel::Fatal);
    ASSERT_TRUE(event.Message && event.Message->Raw);
    // The time is the marker's 1797564000 written as UTC, the same pair as in the crash line
    // table.
    EXPECT_EQ(*event.Message->Raw, "The previous run ended on SIGSEGV (signal 11) at 2026-12-18 03:20:00Z.");
    EXPECT_EQ(event.Tags.at("crash.signal"), "SIGSEGV");
    // Not as an exception: the run that sends it has not crashed.
    EXPECT_TRUE(event.Exceptions.empty());

    // Sent once: the next start finds nothing.
    EXPECT_FALSE(PreviousCrashReport::Take(Marker, Client));
    EXPECT_EQ(Client.Events.size(), 1u);
}

TEST_F(PreviousCrashReportTest, WhatIsNotReadableOrNotToBeSentStillEndsInOneNoticeAndNoMarker) {
    const struct {
        const char* Name;
        // Puts something at the marker path it is given: a file, or a folder.
        std::function<void(const std::string&)> Make;
        bool Enabled;
        std::size_t Events;
        // Empty where no event is expected. The huge marker holds its signal line and then
        // 1,048,576 characters without a time line, so its message names the signal and leaves the
        // time out.
        std::optional<std::string> Message;
    } cases[] = {
        {"empty marker", [](const std::string& p) { WriteFile(p, ""); }, true, 1,
         "The previous run ended on an unknown fatal signal."},
        {"huge marker", [](const std::string& p) { WriteFile(p, "signal 7\n" + std::string(1 << 20, 'x')); }, true, 1,
         "The previous run ended on SIGBUS (signal 7)."},
        {"a folder in its place", [](const std::string& p) { fs::create_directory(p); }, true, 1,
         "The previous run ended on an unknown fatal signal."},
        {"reported by the run itself", [](const std::string& p) { WriteFile(p, MarkerText(SIGABRT, 5, true)); }, true,
         0, std::nullopt},
        {"reporting off", [](const std::string& p) { WriteFile(p, MarkerText(SIGSEGV, 5, false)); }, false, 0,
         std::nullopt},
    };
    // The cases share one path, so each needs the Take before it to have cleared that path. A
    // folder left behind, for one, would keep the next case from writing its file.
    for (const auto& c : cases) {
        // A new client for each case, so its event count starts at zero.
        FakeCrashReportClient client;
        client.Enabled = c.Enabled;
        c.Make(Marker);
        const auto outcome = PreviousCrashReport::Take(Marker, client);
        // A marker that was found gives an outcome even when nothing is sent; the event id tells
        // the two apart.
        ASSERT_TRUE(outcome) << c.Name;
        EXPECT_FALSE(outcome->MarkerKept) << c.Name;
        EXPECT_FALSE(fs::exists(Marker)) << c.Name;
        ASSERT_EQ(client.Events.size(), c.Events) << c.Name;
        EXPECT_EQ(outcome->EventId.has_value(), c.Events == 1) << c.Name;
        if (c.Message) {
            EXPECT_EQ(client.Events[0].Message->Raw, c.Message) << c.Name;
        }
    }
}

// A client that fails the hand-over: the marker waits for the next start instead of being lost.
class FailingClient final : public ICrashReportClient {
public:
    // Has to be true: with reporting off, Take removes the marker without sending, as the case
    // above shows, and the failure would not be reached.
    bool IsEnabled() const noexcept override { return true; }
    // All three capture methods fail alike, so the test does not depend on which one Take uses.
    std::string CaptureException(const std::exception_ptr&, const ScopeCallback&) override { return Fail(); }
    std::string CaptureMessage(const std::string&, SentryLevel, const ScopeCallback&) override { return Fail(); }
    std::string CaptureEvent(Norv::Vorerev::App::Services::Diagnostics::SentryEvent) override { return Fail(); }
    void AddBreadcrumb(Norv::Vorerev::App::Services::Diagnostics::SentryBreadcrumb) override {}
    void AddExceptionFilter(ExceptionFilter) override {}
    void AddEventProcessor(EventProcessor) override {}
    void SetBeforeSend(BeforeSend) override {}
    void SetBeforeBreadcrumb(BreadcrumbProcessor) override {}
    bool Flush(Norv::Base::TimeSpan, std::stop_token) override { return true; }
    std::optional<Norv::Vorerev::App::Services::Diagnostics::SentryDelivery> Delivery(std::string_view) const override {
        return std::nullopt;
    }

private:
    // Declared to return a string so that the capture methods can write "return Fail()"; it throws
    // and never returns.
    static std::string Fail() { throw std::runtime_error("queue unavailable"); }
};

TEST_F(PreviousCrashReportTest, AReportThatCannotBeHandedOverLeavesTheMarkerForTheNextStart) {
    WriteFile(Marker, MarkerText(SIGILL, 5, false));
    FailingClient failing;
    // The client's exception must not come out of Take. It shows in the outcome instead, as a kept
    // marker and no event id.
    const auto outcome = PreviousCrashReport::Take(Marker, failing);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->MarkerKept);
    EXPECT_FALSE(outcome->EventId);
    EXPECT_TRUE(fs::exists(Marker));

    // The same file, now with a client that works: the report goes out once and the marker is
    // removed.
    EXPECT_TRUE(PreviousCrashReport::Take(Marker, Client));
    EXPECT_EQ(Client.Events.size(), 1u);
    EXPECT_FALSE(fs::exists(Marker));
}

} // namespace
