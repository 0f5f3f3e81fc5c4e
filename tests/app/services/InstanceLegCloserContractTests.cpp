// The screens' closer over the close contract's table; the engine's close loop runs the same table
// (tests/engine/HedgingCloseContractTests.cpp).

#include "ParkedInstanceTestSupport.h"

#include "Norv/Testing/CloseContract.h"

#include <gtest/gtest.h>

namespace {

using namespace Norv::ParkedTesting;
namespace Contract = Norv::Testing::CloseContract;

// Each case scripts the answers of broker A, then has the closer work on leg A under the case's
// own limit of failures. The volumes asked for, the gaps between requests, the close_failed rows
// in the ledger and the stored leg must all match the table, so a closer that drifts from the
// contract fails on the quantity that changed.
TEST(InstanceLegCloserContractTests, TheScreensCloserRetriesReadsBackAndAddsPartsAsTheEngineDoes) {
    for (const auto& c : Contract::Cases(T0)) {
        SCOPED_TRACE(c.Name);
        ParkedRig rig;
        auto config = rig.Config();
        // Set before the configuration is serialized into the instance's row; a later change to
        // this copy would not reach the ledger.
        config.CloseRule->CloseFailureProtection =
            Engine::FailureProtectionConfig{c.Max, Engine::FailureAction::Ignore, std::nullopt};
        rig.SeedInstance("SI-1", "Paused", 3, Engine::HedgingConfigJson::Serialize(config));
        rig.SeedSet("SI-1", "SI-1-set-1", 1, "Hedging");
        rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), "Opened", "7001");
        rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-B", "B", rig.IdB(), "Opened", "8001");
        const auto seen = Contract::Script(*rig.A, c, ParkedRig::OpenAt("7001", Abs::OrderSide::Buy), rig.Clock);

        bool closed = false;
        Contract::RunPassingPauses(*rig.Clock, [&] { closed = rig.Closer->CloseWithRetry(rig.Leg("SI-1-set-1-A")); });

        EXPECT_EQ(closed, c.Status == "Closed");
        EXPECT_EQ(seen->Volumes, c.Volumes);
        EXPECT_EQ(seen->GapsMs(), c.GapsMs);
        std::vector<std::string> failed;
        for (const auto& row : rig.LedgerPayloads("SI-1", "order.close_failed")) failed.push_back(Contract::StatusIn(row));
        EXPECT_EQ(failed, c.Failed);
        const auto leg = rig.Leg("SI-1-set-1-A");
        EXPECT_EQ(leg.Status, c.Status);
        // A case that states no profit leaves the stored one unchecked instead of requiring it to
        // be empty.
        if (c.Profit) {
            EXPECT_EQ(leg.Profit, c.Profit);
        }
    }
}

} // namespace
