// The program killed (SIGKILL) at a point of its first execution set, and started again on the same
// files against the same two servers: the restart's classification must see what happened, and
// neither it nor the reattached instance may leave an order the ledger does not hold or send one twice.
#include "E2eFixture.h"

#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/Engine/Commands/ReattachHedgingRequest.h"
#include "Norv/Vorerev/Engine/Resume/BrokerOpenOrders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace Norv::E2eTesting;
using Norv::Vorerev::Core::AccountId;
using Status = StrategyInstanceStatus;

constexpr std::chrono::seconds ScenarioLimit{120};
constexpr int MarkWaitMs = 60000;

// The program as a process of its own, started on the rig's files and servers.
class ChildProgram {
public:
    ChildProgram(const std::string& point, const Rig& rig) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw Norv::Base::IOException("pipe2 failed");
        m_marks = fds[0];
        const auto& files = rig.Files();
        const auto a = rig.BrokerA->Endpoint();
        const auto b = rig.BrokerB->Endpoint();
        std::vector<std::string> args{NORV_E2E_CRASH_CHILD, point,         files.Ledger,  files.Vault,
                                      files.VaultKey,       a.Name,        a.Address,     std::to_string(a.Login),
                                      b.Name,               b.Address,     std::to_string(b.Login)};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);  // the copy on 3 is not close-on-exec
        const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) throw Norv::Base::IOException("posix_spawn failed: " + std::to_string(spawned));
    }
    ~ChildProgram() {
        Kill();
        ::close(m_marks);
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // The next mark the program writes; 0 when it ended or wrote nothing within a minute.
    char NextMark() {
        pollfd ready{m_marks, POLLIN, 0};
        if (::poll(&ready, 1, MarkWaitMs) != 1) return 0;
        char mark = 0;
        return ::read(m_marks, &mark, 1) == 1 ? mark : 0;
    }
    // SIGKILL, then the process's end; true when it was the signal that ended it.
    bool Kill() {
        if (m_pid <= 0) return false;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        const bool reaped = ::waitpid(m_pid, &status, 0) == m_pid;
        m_pid = -1;
        return reaped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t m_pid = -1;
    int m_marks = -1;
};

struct KillPoint {
    const char* Name;
    const char* Point;
    Engine::RecoveryClassification Classification;
    Engine::UncleanReason Reason;
    std::size_t OpenOnA, OpenOnB;  // what the servers hold when the program dies
};

std::ostream& operator<<(std::ostream& out, const KillPoint& point) { return out << point.Name; }

class E2eCrashTests : public ::testing::TestWithParam<KillPoint> {};

TEST_P(E2eCrashTests, AKilledProgramRestartsWithEveryOrderInTheLedgerAndNoneSentTwice) {
    const KillPoint& point = GetParam();
    Norv::Testing::RunWithDeadline(
        [&] {
            Rig rig;
            rig.ShutDown();  // the files are set up; the child program owns them now
            std::string id;
            {
                ChildProgram child(point.Point, rig);
                ASSERT_EQ(child.NextMark(), 'W') << "the program never waited for its entry";
                rig.Flat();
                rig.Cross();
                ASSERT_EQ(child.NextMark(), 'K') << "the program never reached the point";
                ASSERT_TRUE(child.Kill());
            }
            const auto openA = rig.BrokerA->OpenOrders();
            const auto openB = rig.BrokerB->OpenOrders();
            EXPECT_EQ(openA.size(), point.OpenOnA);
            EXPECT_EQ(openB.size(), point.OpenOnB);

            // ---- The restart: the same files, the same servers.
            rig.Boot();
            const auto active = rig.App->Instances->ListActive();
            ASSERT_EQ(active.size(), 1u);
            id = active[0].Id;
            rig.Track(id);
            const std::string setId = id + "-set-1";
            const auto sets = rig.App->Sets->ListByInstance(id);
            const auto orders = rig.App->Orders->ListByInstance(id);
            ASSERT_EQ(sets.size(), 1u) << "the set is stored before anything was sent";
            ASSERT_EQ(orders.size(), 2u);
            const std::vector<Engine::BrokerOpenOrders> brokers{
                {AccountId(AccountA), rig.App->A->Platform->QueryOpenOrders({})},
                {AccountId(AccountB), rig.App->B->Platform->QueryOpenOrders({})}};
            const auto reconstructed = Engine::RuntimeStateReconstructor::Reconstruct(
                sets, orders, brokers, E2eConfig().Execution->IntervalSeconds);
            EXPECT_EQ(reconstructed.Classification, point.Classification) << reconstructed;
            EXPECT_EQ(reconstructed.Reason, point.Reason) << reconstructed;

            if (reconstructed.Classification != Engine::RecoveryClassification::CleanIntact) {
                // Parked for the user: every order a server holds is a leg the ledger holds,
                // still waiting for its outcome, and nothing more was sent.
                EXPECT_EQ(sets[0].Status, "Opening");
                for (const auto& side : {std::pair{AccountA, &openA}, std::pair{AccountB, &openB}}) {
                    const auto& account = side.first;  // named, not bound: a lambda below captures it
                    const auto& open = side.second;
                    SCOPED_TRACE(account);
                    for (const auto& [ticket, order] : *open) {
                        const auto leg = std::find_if(orders.begin(), orders.end(), [&](const auto& row) {
                            return row.AccountId.ToString() == account;
                        });
                        ASSERT_NE(leg, orders.end());
                        // A ticket that came back before the kill is stored the moment it came.
                        if (leg->Status == "Submitted") {
                            EXPECT_EQ(leg->PlatformOrderId, std::optional<std::string>(ticket)) << *leg;
                        } else {
                            EXPECT_EQ(leg->Status, "Pending") << *leg;
                        }
                        EXPECT_EQ(leg->Side, order.at("type").get<int>() == 0 ? "Buy" : "Sell");
                        EXPECT_EQ(D(order.at("lots").get<std::string>()), leg->RequestedVolume);
                    }
                }
                EXPECT_EQ(rig.BrokerA->OpenOrders(), openA);
                EXPECT_EQ(rig.BrokerB->OpenOrders(), openB);
                return;
            }

            // Both legs were filled and stored: the instance is taken over and closes its set.
            const std::pair tickets{rig.Ticket(setId + "-A"), rig.Ticket(setId + "-B")};
            EXPECT_TRUE(openA.count(tickets.first)) << tickets.first;
            EXPECT_TRUE(openB.count(tickets.second)) << tickets.second;
            Engine::ReattachHedgingRequest request;
            request.InstanceId = id;
            request.Config = E2eConfig();
            request.Accounts = rig.App->Accounts();
            rig.App->Host->Reattach(request, reconstructed);
            ASSERT_TRUE(rig.WaitStatus(Status::Hedging)) << rig.Trace();
            rig.Profitable();
            ASSERT_TRUE(rig.DriveToStatus(Status::Finished)) << rig.Trace();
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksFlat(); })) << rig.Trace();
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.Set(setId).value().Status == "Closed"; })) << rig.Trace();
            EXPECT_EQ(rig.App->Sets->ListByInstance(id).size(), 1u) << "the restart opened nothing new";
            EXPECT_EQ(rig.Ticket(setId + "-A"), tickets.first);
            EXPECT_EQ(rig.Ticket(setId + "-B"), tickets.second);
            rig.ExpectBooksAgree();
        },
        ScenarioLimit);
}

// Entry skips of one reason are one row, held until their run spans its bound; a run stored
// then is in the ledger without any later write, and a kill after it loses none of it.
TEST(E2eCrashSkipTests, AKilledProgramKeepsTheEntrySkipsOfTheQuotesItHadFinished) {
    Norv::Testing::RunWithDeadline(
        [&] {
            Rig rig;
            rig.ShutDown();
            {
                ChildProgram child("after-skips", rig);
                ASSERT_EQ(child.NextMark(), 'W') << "the program never waited for its entry";
                rig.Flat();
                ASSERT_EQ(child.NextMark(), 'K') << "the skips were never stored";
                ASSERT_TRUE(child.Kill());
            }
            rig.Boot();
            const auto active = rig.App->Instances->ListActive();
            ASSERT_EQ(active.size(), 1u);
            rig.Track(active[0].Id);
            EXPECT_GE(rig.App->StoredEntrySkips(), 1);
            EXPECT_TRUE(rig.App->Sets->ListByInstance(active[0].Id).empty());
        },
        ScenarioLimit);
}

using Engine::RecoveryClassification;
using Engine::UncleanReason;
INSTANTIATE_TEST_SUITE_P(
    KillPoints, E2eCrashTests,
    ::testing::Values(
        KillPoint{"BeforeTheFirstSend", "before-sends", RecoveryClassification::Unclean, UncleanReason::OpenInProgress, 0, 0},
        KillPoint{"BetweenTheTwoSends", "between-sends", RecoveryClassification::Unclean, UncleanReason::OpenInProgress, 1,
                  0},
        KillPoint{"AfterTheFills", "after-fills", RecoveryClassification::CleanIntact, UncleanReason::None, 1, 1}),
    [](const ::testing::TestParamInfo<KillPoint>& param) { return std::string(param.param.Name); });

} // namespace
