/*
 * Drives an execution log view model from tests without a real log store. Tests build accounts,
 * orders and sets with the fixture's helpers, queue them as snapshots or failures on a scripted
 * reader, and start a refresh whose result arrives while the Qt event loop is pumped. The reader,
 * clock, settings and logger are shared between the fixture and the model, so a test can steer or
 * inspect them while the model is alive. Script the answer before starting the refresh, since a
 * load takes whatever is at the front of the queue.
 */
#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/History/IExecutionLogReader.h"
#include "Norv/Vorerev/App/ViewModels/AppSettingsScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/History/ExecutionLogViewModel.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/OperationBlocker.h"
#include "ViewModelTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace Norv::Testing::History {

namespace Svc = Norv::Vorerev::App::Services;
namespace Vm = Norv::Vorerev::App::ViewModels;

// Takes text rather than a double, so a figure such as "0.1" never passes through binary rounding
// on its way to the parser.
inline Norv::Base::Decimal Dec(const char* text) { return Norv::Base::Decimal::Parse(text); }

// Runs the event loop until the condition holds; a failure after ten seconds of real time.
// Loads resume on the UI thread through queued events, so this waits for events, never sleeps.
inline bool PumpUntil(const std::function<bool()>& done, int limitMs = 60000) {
    QElapsedTimer elapsed;
    elapsed.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // processing any event. On timeout the failure is non-fatal: the caller carries on unless it
    // checks the returned false.
    while (!done()) {
        if (elapsed.elapsed() > limitMs) {
            ADD_FAILURE() << "condition not reached in time";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

// A reader that answers each load with the next scripted outcome (the last one repeats),
// optionally holding the call at its own door first. Records every query.
class ScriptedReader final : public Svc::IExecutionLogReader {
public:
    // Needs a Snapshot or a non-empty Failure, because Load dereferences Snapshot whenever Failure
    // is empty. If both are set, the failure wins.
    struct Answer {
        std::optional<Svc::ExecutionLogSnapshot> Snapshot;
        std::string Failure;                              // thrown as InvalidOperationException when set
        std::shared_ptr<Norv::Testing::OperationBlocker> Door;  // held here until released
        // Matters only together with Door, since Load itself never looks at the token.
        bool IgnoresStop = false;                               // a call deaf to its token
    };

    void Push(Answer answer) {
        std::lock_guard lock(m_mutex);
        m_answers.push_back(std::move(answer));
    }
    void Push(Svc::ExecutionLogSnapshot snapshot) { Push(Answer{std::move(snapshot), {}, nullptr}); }

    Svc::ExecutionLogSnapshot Load(const Svc::ExecutionLogQuery& query, std::stop_token token) override {
        Answer answer;
        {
            // The lock covers only the bookkeeping and ends before the door. A held load therefore
            // blocks neither Push, Queries nor a second load, and its query is already visible
            // while it waits.
            std::lock_guard lock(m_mutex);
            m_queries.push_back(query);
            if (!m_answers.empty()) {
                // With A and B pushed, successive loads give A, B, B and so on. The whole answer
                // is repeated, including its failure and its door.
                m_last = m_answers.front();
                m_answers.pop_front();
            }
            answer = m_last;
        }
        // A default-constructed stop_token has no stop state, so the door never sees a stop
        // request through it. The failure is thrown only after the door lets the call through.
        if (answer.Door) answer.Door->Enter(answer.IgnoresStop ? std::stop_token() : token);
        if (!answer.Failure.empty()) throw Norv::Base::InvalidOperationException(answer.Failure);
        return *answer.Snapshot;
    }

    std::vector<Svc::ExecutionLogQuery> Queries() const {
        // Returns a copy made under the lock, so a test can examine it while further loads are
        // being recorded.
        std::lock_guard lock(m_mutex);
        return m_queries;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<Answer> m_answers;
    Answer m_last{Svc::ExecutionLogSnapshot{}, {}, nullptr};  // repeated once the script has run out
    std::vector<Svc::ExecutionLogQuery> m_queries;
};

// Pins the machine's zone to UTC+8 (no daylight saving) and gives the view model English
// settings, a manual clock (2024-03-05 09:00 local), a scripted reader and a capturing log.
class HistoryFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Copied into a string because the pointer from getenv may not survive the setenv below.
        // It stays empty when TZ was not set, which tells the teardown to unset the variable
        // instead of restoring it.
        if (const char* tz = std::getenv("TZ")) s_previousZone = tz;
        // POSIX zone offsets count westward, so "-8" means eight hours ahead of UTC.
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    static void TearDownTestSuite() {
        if (s_previousZone) setenv("TZ", s_previousZone->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

    void SetUp() override { AppSettings->SetLanguage(Norv::Vorerev::App::AppLanguage::English); }

    Vm::ExecutionLogViewModel& Model() {
        // Built on first use, after SetUp has chosen English, so a test can still adjust the
        // reader, clock or settings beforehand. After DropModel the next call builds a new model
        // on those same objects, with queries and log entries kept.
        if (!m_model) m_model = std::make_unique<Vm::ExecutionLogViewModel>(Reader, Clock, Log, Settings);
        return *m_model;
    }
    void DropModel() { m_model.reset(); }

    // One refresh, run to its end.
    void Load(Svc::ExecutionLogSnapshot snapshot) {
        // Joins the back of the queue, so answers still waiting there are served first.
        Reader->Push(std::move(snapshot));
        auto run = Norv::Testing::ViewModels::Start(Model().RefreshAsync());
        PumpUntil([&] { return run.Result->Done; });
        // A fatal assertion leaves only this helper; the calling test continues.
        ASSERT_FALSE(run.Result->Error);
    }

    Norv::Base::Instant Now() const { return Clock->GetUtcNow(); }
    // Counts from the manual clock: at its starting time, MinutesAgo(1) is 00:59 UTC, or 08:59
    // local. Moving the clock shifts later results but not rows already built.
    Norv::Base::Instant MinutesAgo(int minutes) const { return Now() - Norv::Base::TimeSpan::FromMinutes(minutes); }

    static Svc::ExecAccountRef Account(std::string id, std::string broker = "Alpha Markets", std::string login = "1001",
                                       std::string server = "Alpha-Live", std::string platform = "MT4",
                                       bool bound = true) {
        // The field order differs from the parameter order: platform and colour come before login
        // and server. All are strings, so a swap would still compile.
        return Svc::ExecAccountRef{std::move(id),    std::move(broker), std::move(platform), "#4B2DD2",
                                   std::move(login), std::move(server), bound};
    }

    static Svc::ExecStrategyRef Strategy(std::string id = "SI-1", std::string kind = "multi_account_hedge_arbitrage",
                                         std::string name = "Gold pair") {
        return Svc::ExecStrategyRef{std::move(id), std::move(name), std::move(kind)};
    }

    Svc::ExecOrderDto Order(std::string setId, std::string ticket, const Svc::ExecAccountRef& account,
                            int fillMs = 20, int minutesAgo = 1) const {
        Svc::ExecOrderDto order;
        order.Ticket = std::move(ticket);
        order.SetId = std::move(setId);
        order.SetAccount(account);
        order.Symbol = "XAUUSD";
        order.Status = Norv::Vorerev::Engine::OrderStatus::Closed;
        // The same default strategy as in Set, so an order and a set built here agree on it. The
        // set id is stored as given, without checking that such a set exists.
        order.Strategy = Strategy();
        order.FillMs = fillMs;
        order.Created = MinutesAgo(minutesAgo);
        return order;
    }

    Svc::ExecSetDto Set(std::string id, Svc::ExecSetStatus status, const char* pnl, int minutesAgo,
                        std::vector<Svc::ExecAccountRef> accounts = {}) const {
        Svc::ExecSetDto set;
        set.Id = std::move(id);
        set.Status = status;
        set.Pnl = Norv::Vorerev::App::Figure::Known(Dec(pnl));
        set.Created = MinutesAgo(minutesAgo);
        set.Strategy = Strategy();
        set.Symbols = {"XAUUSD"};
        // An empty list is replaced by the single account "acc-a"; for a set without accounts,
        // clear the field on the returned object.
        set.Accounts = accounts.empty() ? std::vector<Svc::ExecAccountRef>{Account("acc-a")} : std::move(accounts);
        return set;
    }

    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock =
        std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2024, 3, 5, 1, 0, 0));
    std::shared_ptr<Norv::Vorerev::App::AppSettingsViewModel> AppSettings =
        std::make_shared<Norv::Vorerev::App::AppSettingsViewModel>();
    // Initialised from AppSettings, which must stay declared above it because members are
    // initialised in declaration order.
    std::shared_ptr<Vm::AppSettingsScreenSettings> Settings = std::make_shared<Vm::AppSettingsScreenSettings>(AppSettings);
    std::shared_ptr<ScriptedReader> Reader = std::make_shared<ScriptedReader>();
    std::shared_ptr<Norv::Testing::CapturingLogger> Log = std::make_shared<Norv::Testing::CapturingLogger>("History");

private:
    // Declared after the shared collaborators, so it is destroyed before the fixture releases
    // them.
    std::unique_ptr<Vm::ExecutionLogViewModel> m_model;
    static inline std::optional<std::string> s_previousZone;
};

// The rows' ids in list order.
template<class Row>
std::vector<std::string> IdsOf(const Norv::Vorerev::App::RowListModel& list) {
    std::vector<std::string> ids;
    for (QObject* object : list.Rows()) {
        // Row must match what the list holds, since the cast gives null for an object of another
        // type and the result is used directly.
        const auto* row = qobject_cast<const Row*>(object);
        // The branch not taken is never instantiated, so a row type needs only Id or Ticket, not
        // both.
        if constexpr (std::is_same_v<Row, Svc::ExecSetRow>) ids.push_back(row->Id().toStdString());
        else ids.push_back(row->Ticket().toStdString());
    }
    return ids;
}

} // namespace Norv::Testing::History
