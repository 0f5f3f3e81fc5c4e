// The engine's close loop over the close contract's table; the screens' closer runs the same table
// (tests/app/services/InstanceLegCloserContractTests.cpp).

#include "HedgingStrategyTestsFixture.h"

#include "Norv/Testing/CloseContract.h"

#include <gtest/gtest.h>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
namespace Contract = Norv::Testing::CloseContract;
namespace Core = Norv::Vorerev::Core;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class HedgingCloseContractTests : public HedgingStrategyFixture {};

// Each contract case gets a fresh instance and an open set, and A's broker is scripted to answer
// the closes. One timer tick then starts the close.
TEST_F(HedgingCloseContractTests, TheCloseLoopRetriesReadsBackAndAddsPartsAsTheContractSays) {
    int instance = 0;
    for (const auto& c : Contract::Cases(T0())) {
        SCOPED_TRACE(c.Name);
        // The least a valid automatic rule asks for: one second of holding.
        m_config.CloseRule->Automatic->Conditions = CloseConditionsConfig{true, 1, false, D("0")};
        // The limit comes from the case, and Ignore keeps a reached limit from pausing or stopping
        // the instance.
        m_config.CloseRule->CloseFailureProtection = FailureProtectionConfig{c.Max, FailureAction::Ignore, std::nullopt};
        const std::string id = "SI-" + std::to_string(++instance);
        auto& strategy = Started(id);
        OpenAndFill();
        // A's order as its broker would list it, copied from the stored leg. The ticket, volume
        // and price are optionals that are dereferenced here, so the set must be filled first.
        Abs::PlatformOrderSnapshot listed;
        listed.OrderId = *Set().A->PlatformOrderId;
        listed.Symbol = Core::Symbol(Set().A->Symbol);
        listed.Side = Set().A->Side;
        listed.Volume = *Set().A->FilledVolume;
        listed.OpenPrice = *Set().A->FilledPrice;
        listed.OpenedAt = m_clock->GetUtcNow();
        const auto seen = Contract::Script(*m_a, c, listed, m_clock);
        // Drops the rows written while opening, so the failures counted below belong to this
        // close.
        m_events->Clear();
        // Meets the one second of holding set above, so the rule is due at the tick.
        m_clock->Advance(Norv::Base::TimeSpan::FromSeconds(1));
        // Read once before the run, so the tick keeps this time even if the clock moves on during
        // the pauses.
        const auto ticked = m_clock->GetUtcNow();
        Contract::RunPassingPauses(*m_clock, [&] { strategy.OnTimerTick(ticked, {}); });

        EXPECT_EQ(seen->Volumes, c.Volumes);
        EXPECT_EQ(seen->GapsMs(), c.GapsMs);
        std::vector<std::string> failed;
        for (const auto& row : m_events->OfKind("order.close_failed")) {
            // Only A's rows count, as only A's broker follows the script.
            if (row.OrderId == id + "-set-1-A") failed.push_back(Contract::StatusIn(row.PayloadJson.value_or("")));
        }
        EXPECT_EQ(failed, c.Failed);
        const auto order = m_orders->GetById(id + "-set-1-A");
        ASSERT_TRUE(order);
        EXPECT_EQ(order->Status, c.Status);
        // Profit is compared only where the case states one.
        if (c.Profit) {
            EXPECT_EQ(order->Profit, c.Profit);
        }
        // The next case uses m_a again, so this case's script and listed order must not answer for
        // it.
        m_a->SetCloseHandler(nullptr);
        m_a->SetOpenOrders({});
    }
}

} // namespace
