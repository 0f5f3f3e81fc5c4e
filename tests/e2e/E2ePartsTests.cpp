// A leg closed in parts over several close calls, with the answers of some lost: the ledger's
// profit, commission and swap are the sums of the server's own record of the parts, whichever
// path brought the last part's figures.
#include "E2eBooks.h"
#include "E2eResumeGate.h"

#include "Norv/Testing/Deadline.h"

#include <gtest/gtest.h>

#include <future>
#include <ostream>
#include <string>

namespace {

using namespace Norv::E2eTesting;
using Norv::Testing::RunWithDeadline;
using Status = StrategyInstanceStatus;

constexpr std::chrono::seconds Limit{120};

class E2ePartsTests : public ::testing::Test {
protected:
    void OneSet(std::string& id, const Engine::HedgingConfig& config = E2eConfig()) {
        ASSERT_TRUE(m_rig->StartAndOpenOneSet(id, config)) << m_rig->Trace();
    }
    FigureCheck Compare(const std::string& id) { return CompareWithServers(*m_rig, id); }

    std::unique_ptr<Rig> m_rig = std::make_unique<Rig>(RigOptions{TimeSpan::Zero(), true, true});
};

// How the faults meet B's close: the part fill, refusals of the rest, answers lost, the link cut.
struct PartsScene {
    const char* Name;
    int Refusals;      // closes of the rest refused after the part fill
    int LostAnswers;   // closes carried out whose answers never come, from the part fill on
    int LostAfterPart; // the same, armed once the part is filled (the closes of the rest)
    bool CutLink;      // the link is cut right after the first lost answer
    bool Zombie;       // B's feed stops once the part is filled, for the first round of the clock
};

void PrintTo(const PartsScene& scene, std::ostream* os) { *os << scene.Name; }
std::string SceneName(const ::testing::TestParamInfo<PartsScene>& scene) { return scene.param.Name; }

class E2ePartsSceneTests : public E2ePartsTests, public ::testing::WithParamInterface<PartsScene> {};

// B's close fills half; the rest is closed by a later call (the user's Force Close after refusals,
// the loop's next try, a close whose answer was lost and that a read or the reconnect finds gone).
// Whichever path books the rest, the row's figures are both parts' together, as the server's are.
TEST_P(E2ePartsSceneTests, APartialCloseAndTheRestClosedLaterAddUpBothParts) {
    const auto scene = GetParam();
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            std::string id;
            ASSERT_NO_FATAL_FAILURE(OneSet(id));
            rig.BrokerB->Server->PartialCloses(D("0.5"), 1, scene.Refusals);
            if (scene.LostAnswers > 0) rig.BrokerB->Server->LoseReplies("close", scene.LostAnswers, scene.CutLink);
            // The first part closes at 2000.40, the rest at 2000.20: the parts' profits differ.
            rig.BrokerA->Quote(D("2001.00"), D("2001.10"));
            rig.BrokerB->Quote(D("2000.30"), D("2000.40"));
            ASSERT_TRUE(rig.Drive([&] { return !rig.BrokerB->ClosedOrders().empty(); })) << rig.Trace();
            rig.BrokerB->Quote(D("2000.10"), D("2000.20"));
            if (scene.LostAfterPart > 0) rig.BrokerB->Server->LoseReplies("close", scene.LostAfterPart, scene.CutLink);
            if (scene.Zombie) rig.BrokerB->Server->SetZombie(true);
            const std::string b = id + "-set-1-B";
            bool forced = false;
            const auto closed = [&] {
                const auto row = rig.Order(b);
                return rig.BothBooksFlat() && row && row->Status == "Closed";
            };
            for (int round = 0; round < 4 && !closed(); ++round) {
                rig.Drive([&] {
                    const auto row = rig.Order(b);
                    return closed() || (row && row->Status == "CloseFailed");
                }, TimeSpan::FromMilliseconds(500), 240);
                if (scene.Zombie) rig.BrokerB->Server->SetZombie(false);
                const auto row = rig.Order(b);
                if (!closed() && row && row->Status == "CloseFailed") {
                    // Left to the user: Force Close, answered once its close is done.
                    auto host = rig.App->Host;
                    auto done = std::async(std::launch::async, [host] { return host->ForceCloseManual(); });
                    rig.Drive([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
                    forced = done.get().Submitted || forced;  // refused while B is away: tried again next round
                }
            }
            ASSERT_TRUE(closed()) << rig.Trace();
            // Whatever report of the close is still on its way arrives before the figures are read.
            rig.Drive([] { return false; }, TimeSpan::FromMilliseconds(500), 10);
            const auto parts = rig.BrokerB->ClosedOrders();
            ASSERT_EQ(parts.size(), 2u);
            ASSERT_NE(parts[0].at("profit"), parts[1].at("profit"));
            const auto row = rig.Order(b).value();
            EXPECT_EQ(row.ClosedVolume, D("0.10")) << row;
            EXPECT_EQ(row.Profit, D(parts[0].at("profit").get<std::string>()) + D(parts[1].at("profit").get<std::string>()))
                << row << (forced ? " (force-closed)" : "");
            const auto check = Compare(id);
            EXPECT_TRUE(check.Differing.empty()) << check.ToString();
            EXPECT_TRUE(check.Unknown.empty()) << check.ToString();
        },
        Limit);
}

INSTANTIATE_TEST_SUITE_P(Paths, E2ePartsSceneTests,
                         ::testing::Values(PartsScene{"RefusedThenForceClosed", 2, 0, 0, false, false},
                                           PartsScene{"PartsAnswerLost", 0, 1, 0, false, false},
                                           PartsScene{"PartsAnswerLostAndLinkCut", 0, 1, 0, true, false},
                                           PartsScene{"BothAnswersLost", 0, 2, 0, false, false},
                                           PartsScene{"BothAnswersLostThenZombie", 0, 2, 0, false, true},
                                           PartsScene{"PartsAnswerLostAndLinkCutThenRefused", 2, 1, 0, true, false},
                                           PartsScene{"RefusedThenForceClosesAnswerLost", 2, 0, 1, false, false},
                                           PartsScene{"RefusedThenForceClosesAnswerLostAndLinkCut", 2, 0, 1, true, false},
                                           PartsScene{"RefusedThenForceClosesAnswerLostThenZombie", 2, 0, 1, false, true}),
                         SceneName);

} // namespace
