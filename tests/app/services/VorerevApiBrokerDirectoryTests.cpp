/*
 * Tests the broker search of VorerevApiBrokerDirectory against a local WebSocket backend. Reads
 * block, so they run on a worker thread while the test thread pumps the event loop that carries
 * the request out and the reply back; the last test checks that a read on the session's own thread
 * is refused. OnWorker sets up this split, and its second callback lets a test act in the middle
 * of a search by sending a hand-made reply, moving the clock or cancelling. The captured log then
 * shows which outcomes are reported as failures.
 */
#include "../../backend/DesktopWsFixture.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Services/Accounts/VorerevApiBrokerDirectory.h"
#include "Norv/Vorerev/App/UiPost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace Svc = Norv::Vorerev::App::Services;
namespace Abs = Norv::Vorerev::Platforms::Abstractions;
namespace Ws = Norv::Vorerev::Auth::Ws;
using Norv::Base::TimeSpan;
using Norv::Vorerev::Auth::Testing::PumpUntil;
using Norv::Vorerev::Tools::Backend::BrokerDirectoryCompany;
using Norv::Vorerev::Tools::Backend::BrokerDirectoryServer;

using Strings = std::vector<std::string>;

class VorerevApiBrokerDirectoryTest : public Ws::Testing::DesktopWsFixture {
protected:
    void SetUp() override {
        DesktopWsFixture::SetUp();
        StartOnline();
        // The fixture owns the client; the directory only borrows it.
        Shared = std::shared_ptr<Ws::IDesktopWsClient>(Client.get(), [](Ws::IDesktopWsClient*) {});
        Directory = std::make_shared<Svc::VorerevApiBrokerDirectory>(
            Shared, std::make_shared<Norv::Vorerev::App::QtUiPost>(), DirectoryLog);
    }

    // Runs the reads on a worker thread while this (the session's) thread runs the event loop.
    void OnWorker(const std::function<void()>& work, const std::function<void()>& whileRunning = nullptr) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                // An exception that leaves a thread function terminates the process, so it is kept
                // for the test to check.
                WorkerFailure = std::current_exception();
            }
            // Set after the try block, so the pump below ends whether the work succeeded or threw.
            done = true;
        });
        // Runs while the worker may already be blocked in a read. A callback that waits for
        // something must pump the event loop itself, as RequestId does.
        if (whileRunning) whileRunning();
        const bool finished = PumpUntil([&] { return done.load(); });
        // Comes before the assertion: a failed ASSERT_TRUE returns from this function, and
        // destroying a thread that is still joinable terminates the process.
        worker.join();
        ASSERT_TRUE(finished);
    }

    // Reads until an empty value marks the end of the results. A throwing read does not surface
    // here: it lands in WorkerFailure, and the results collected before it are still returned.
    std::vector<Abs::BrokerInfo> SearchAll(const std::string& query) {
        std::vector<Abs::BrokerInfo> results;
        OnWorker([&] {
            auto reader = Directory->SearchBrokers(query, {});
            while (auto next = reader->Read({})) results.push_back(*next);
        });
        return results;
    }

    // The id of the one search request the server has seen.
    std::string RequestId() {
        EXPECT_TRUE(PumpUntil([&] { return !ServerReceived("BROKER_SEARCH_REQUEST").empty(); }));
        // Takes the oldest recorded request, so a test that has already searched must call
        // ClearRecords first to get the id of its next search.
        return ServerReceived("BROKER_SEARCH_REQUEST").at(0)["id"].get<std::string>();
    }

    std::shared_ptr<Ws::IDesktopWsClient> Shared;
    std::shared_ptr<Norv::Testing::CapturingLogger> DirectoryLog = std::make_shared<Norv::Testing::CapturingLogger>();
    std::shared_ptr<Svc::VorerevApiBrokerDirectory> Directory;
    // Not reset between runs, so one check after several OnWorker calls covers them all.
    std::exception_ptr WorkerFailure;
};

// Four results are expected from six listed servers: the one with a blank name is skipped and
// Beta-Live does not come back for this query. The first server's four addresses shrink to two,
// because they are trimmed, the blank one is dropped and A1.EXAMPLE:443 equals a1.example:443 when
// case is ignored. The first address left also becomes Address.
TEST_F(VorerevApiBrokerDirectoryTest, SendsTheTrimmedKeywordAndMapsEveryServerInReplyOrder) {
    Server.SetBrokerDirectory({
        BrokerDirectoryCompany{"Alpha Markets",
                               {BrokerDirectoryServer{"Alpha-Live", {" a1.example:443 ", "A1.EXAMPLE:443", "", "a2.example"}},
                                BrokerDirectoryServer{"Alpha-Demo", {}},
                                BrokerDirectoryServer{"   ", {"ignored.example"}}}},
        BrokerDirectoryCompany{"  ", {BrokerDirectoryServer{"Alpha-Blank", {"  "}}}},
        BrokerDirectoryCompany{"Alpha Copy", {BrokerDirectoryServer{"Alpha-Live", {"a1.example:443"}}}},
        BrokerDirectoryCompany{"Other", {BrokerDirectoryServer{"Beta-Live", {"b.example"}}}},
    });
    const auto results = SearchAll("  alpha \t");

    const auto requests = ServerReceived("BROKER_SEARCH_REQUEST");
    ASSERT_EQ(1u, requests.size());
    // Compares the whole payload text, so an added or renamed field fails the test as well as an
    // untrimmed keyword.
    EXPECT_EQ(R"({"keyword":"alpha","maxResults":50})", requests[0]["payload"].dump());

    // Stops the test on a wrong count, since the lines below index into the results.
    ASSERT_EQ(4u, results.size());
    EXPECT_EQ("Alpha Markets", results[0].Name);
    EXPECT_EQ("Alpha-Live", results[0].Server);
    EXPECT_EQ("mt4", results[0].Platform);
    EXPECT_EQ("a1.example:443", results[0].Address);
    ASSERT_TRUE(results[0].Addresses);
    EXPECT_EQ((Strings{"a1.example:443", "a2.example"}), *results[0].Addresses);

    EXPECT_EQ("Alpha-Demo", results[1].Server);
    EXPECT_EQ("", results[1].Address);
    EXPECT_FALSE(results[1].Addresses);

    // A blank company name gives way to the server's; blank addresses leave none.
    EXPECT_EQ("Alpha-Blank", results[2].Name);
    EXPECT_EQ("", results[2].Address);
    EXPECT_FALSE(results[2].Addresses);

    // Not merged with the first one.
    EXPECT_EQ("Alpha Copy", results[3].Name);
    EXPECT_EQ("Alpha-Live", results[3].Server);
    // Skipping blank names and addresses is normal handling and logs nothing.
    EXPECT_EQ(0u, DirectoryLog->Count());
}

TEST_F(VorerevApiBrokerDirectoryTest, AOneLetterQuerySendsNothingAndNothingIsSentBeforeTheFirstRead) {
    std::unique_ptr<Abs::IAsyncReader<Abs::BrokerInfo>> reader;
    // Creates the reader without reading from it, so a request seen afterwards could come only
    // from SearchBrokers itself.
    OnWorker([&] { reader = Directory->SearchBrokers("alpha", {}); });
    Ws::Testing::Settle();
    EXPECT_TRUE(ServerReceived("BROKER_SEARCH_REQUEST").empty());

    // The length is judged after trimming: " a " has three characters but counts as one. Such a
    // search ends empty, with no request and no warning.
    EXPECT_TRUE(SearchAll(" a ").empty());
    EXPECT_TRUE(SearchAll("").empty());
    Ws::Testing::Settle();
    EXPECT_TRUE(ServerReceived("BROKER_SEARCH_REQUEST").empty());
    EXPECT_EQ(0u, DirectoryLog->Count());
}

// Each case must end the search without results or an exception, leaving a single warning whose
// event id tells the outcomes apart: 2402 for a status other than OK, 2401 for a missing payload
// and 2400 for one that cannot be decoded. The first case carries a usable company, which shows
// that "ok" is not accepted for "OK". Absent fields appear as (null) in the message.
TEST_F(VorerevApiBrokerDirectoryTest, RepliesThatAreNotASuccessEndTheSearchWithOneWarning) {
    struct Case {
        const char* Name;
        std::string Payload;
        int Event;
        std::string Message;
    };
    const std::vector<Case> cases{
        {"status in lower case", R"({"status":"ok","companies":[{"company":"A","servers":[{"name":"S"}]}]})", 2402,
         "Vorerev API broker search rejected query 'alpha' with status 'ok' error '(null)': (null)."},
        {"rejection with reasons", R"({"status":"RATE_LIMITED","errorCode":"search.busy","message":"Try later"})", 2402,
         "Vorerev API broker search rejected query 'alpha' with status 'RATE_LIMITED' error 'search.busy': Try later."},
        {"no status", R"({"companies":[]})", 2402,
         "Vorerev API broker search rejected query 'alpha' with status '(null)' error '(null)': (null)."},
        {"null payload", "null", 2401, "Vorerev API broker search response for query 'alpha' had no payload."},
        {"undecodable payload", R"({"status":"OK","companies":"many"})", 2400,
         "Vorerev API broker search failed for query 'alpha'."},
    };
    // Keeps the backend from answering by itself, so the hand-made envelope is the reply the
    // search gets.
    Server.SetRepliesHeld(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Without this, RequestId would return the previous case's id and the reply would not
        // match the waiting request.
        Server.ClearRecords();
        DirectoryLog->Clear();
        std::vector<Abs::BrokerInfo> results;
        OnWorker(
            [&] {
                auto reader = Directory->SearchBrokers("alpha", {});
                while (auto next = reader->Read({})) results.push_back(*next);
            },
            [&] { Server.SendEnvelope("BROKER_SEARCH_RESPONSE", c.Payload, RequestId()); });
        EXPECT_FALSE(WorkerFailure);
        EXPECT_TRUE(results.empty());
        ASSERT_EQ(1u, DirectoryLog->Count());
        const auto entry = DirectoryLog->Entries().at(0);
        EXPECT_EQ(c.Event, entry.EventId.Id);
        EXPECT_EQ(Norv::Base::LogLevel::Warning, entry.Level);
        EXPECT_EQ(c.Message, entry.Message);
    }
}

TEST_F(VorerevApiBrokerDirectoryTest, AReplyOfAnotherKindOrNoReplyInEightSecondsFailsTheSearch) {
    Server.SetReplyKind(std::string("SOMETHING_ELSE"));
    EXPECT_TRUE(SearchAll("alpha").empty());
    ASSERT_EQ(1u, DirectoryLog->ByEventId(2400).size());
    EXPECT_TRUE(DirectoryLog->ByEventId(2400).at(0).Exception);

    Server.SetReplyKind(std::nullopt);
    Server.SetRepliesHeld(true);
    // The first search left its request in the records. Clearing them makes RequestId below wait
    // for the second one.
    Server.ClearRecords();
    std::vector<Abs::BrokerInfo> results;
    OnWorker(
        [&] {
            auto reader = Directory->SearchBrokers("alpha", {});
            while (auto next = reader->Read({})) results.push_back(*next);
        },
        [&] {
            // The request must be out before the clock moves, or the eight seconds would not be
            // measured from it.
            RequestId();
            AdvanceBy(TimeSpan::FromSeconds(7), TimeSpan::FromSeconds(7));
            // The log is not cleared between the two searches, so this one entry is from the
            // first. After 7 seconds nothing is added; the eighth second brings the count to 2.
            EXPECT_EQ(1u, DirectoryLog->Count());
            AdvanceBy(TimeSpan::FromSeconds(1), TimeSpan::FromSeconds(1));
        });
    EXPECT_FALSE(WorkerFailure);
    EXPECT_TRUE(results.empty());
    ASSERT_EQ(2u, DirectoryLog->ByEventId(2400).size());
    // A timed-out request must not stay registered with the client.
    EXPECT_EQ(0u, Client->PendingRequestCount());
}

// Both servers arrive in one reply, so Alpha-2 is already at hand when the search token is
// stopped. The second read must still throw instead of returning it.
TEST_F(VorerevApiBrokerDirectoryTest, CancellingBetweenServersFailsTheNextRead) {
    Server.SetBrokerDirectory({BrokerDirectoryCompany{
        "Alpha", {BrokerDirectoryServer{"Alpha-1", {"a"}}, BrokerDirectoryServer{"Alpha-2", {"b"}}}}});
    std::stop_source search;
    std::optional<Abs::BrokerInfo> first;
    bool cancelled = false;
    OnWorker([&] {
        auto reader = Directory->SearchBrokers("alpha", search.get_token());
        first = reader->Read({});
        search.request_stop();
        // Caught here to record the exact type. Another exception would go to WorkerFailure and
        // leave cancelled false.
        try {
            reader->Read({});
        } catch (const Norv::Base::OperationCanceledException&) {
            cancelled = true;
        }
    });
    ASSERT_TRUE(first);
    EXPECT_EQ("Alpha-1", first->Server);
    EXPECT_TRUE(cancelled);

    // The read's own token cancels as well, also while waiting for the reply.
    Server.SetRepliesHeld(true);
    std::stop_source read;
    OnWorker(
        [&] {
            auto reader = Directory->SearchBrokers("alpha", {});
            EXPECT_THROW(reader->Read(read.get_token()), Norv::Base::OperationCanceledException);
        },
        [&] {
            RequestId();
            read.request_stop();
        });
    EXPECT_FALSE(WorkerFailure);
    // Covers both halves of the test: cancelling is reported to the caller by the exception and is
    // not logged as a failed search.
    EXPECT_EQ(0u, DirectoryLog->Count());
}

// The session thread runs the event loop that delivers the reply, so blocking it in a read would
// wait for something that could no longer arrive. The read throws at once instead.
TEST_F(VorerevApiBrokerDirectoryTest, AReadOnTheSessionThreadIsRefusedInsteadOfDeadlocking) {
    auto reader = Directory->SearchBrokers("alpha", {});
    EXPECT_THROW(reader->Read({}), Norv::Base::InvalidOperationException);
    // The client and the UI post are both required, while the logger may be left out, as it is
    // here.
    EXPECT_THROW(Svc::VorerevApiBrokerDirectory(nullptr, std::make_shared<Norv::Vorerev::App::QtUiPost>()),
                 Norv::Base::ArgumentNullException);
    EXPECT_THROW(Svc::VorerevApiBrokerDirectory(Shared, nullptr), Norv::Base::ArgumentNullException);
}

} // namespace
