// The one realized figure: what each leg adds, and when a set or an instance has no figure yet.
#include "Norv/Vorerev/App/Services/RealizedPnl.h"

#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Norv::Base::Decimal;
using Norv::Vorerev::App::Figure;
using Norv::Vorerev::State::Repositories::OrderRecord;
namespace RealizedPnl = Norv::Vorerev::App::Services::RealizedPnl;

std::optional<Decimal> Opt(const char* text) {
    return text ? std::optional<Decimal>(Decimal::Parse(text)) : std::nullopt;
}

OrderRecord Leg(const char* status, const char* profit, const char* commission = nullptr, const char* swap = nullptr) {
    OrderRecord order;
    order.Id = "o";
    order.Status = status;
    order.Profit = Opt(profit);
    order.Commission = Opt(commission);
    order.Swap = Opt(swap);
    return order;
}

Figure K(const char* text) { return Figure::Known(Decimal::Parse(text)); }

TEST(RealizedPnlTests, EachLegAddsItsBrokersProfitWithCommissionAndSwap) {
    struct Case {
        const char* Name;
        OrderRecord Order;
        Figure Expected;
    };
    const std::vector<Case> cases{
        {"closed with fees", Leg("Closed", "12.50", "-0.70", "-0.10"), K("11.70")},
        {"closed, no fees reported", Leg("Closed", "-8", nullptr, nullptr), K("-8")},
        {"closed at zero", Leg("Closed", "0", "0", "0"), K("0")},
        // The broker closed it and gave no profit ("closed at broker"): not a zero.
        {"closed without a profit", Leg("Closed", nullptr, "-0.70", nullptr), Figure()},
        {"never opened", Leg("OpenFailed", nullptr), K("0")},
        {"open, nothing closed yet", Leg("Opened", nullptr), K("0")},
        // A partial close booked its part while the rest stays open.
        {"open after a partial close", Leg("Closing", "4.20", "-0.35", nullptr), K("3.85")},
        {"close failed, nothing booked", Leg("CloseFailed", nullptr), K("0")},
    };
    for (const auto& c : cases) EXPECT_EQ(RealizedPnl::OfLeg(c.Order), c.Expected) << c.Name;
}

// Over every status the engine names: only a leg closed at its broker owes a figure the broker has
// not given; an open one, or one never opened, has realised nothing yet.
TEST(RealizedPnlTests, OnlyAClosedLegWithoutItsProfitHasNoFigure) {
    for (const auto& entry : Norv::Vorerev::Engine::OrderStatusNames.Entries) {
        const std::string status(entry.Name);
        const Figure expected = entry.Value == Norv::Vorerev::Engine::OrderStatus::Closed ? Figure() : K("0");
        EXPECT_EQ(RealizedPnl::OfLeg(Leg(status.c_str(), nullptr)), expected) << status;
    }
}

TEST(RealizedPnlTests, ASetHasItsFigureOnceEveryLegIsSettledAndAnInstanceSumsItsLegs) {
    struct Case {
        const char* Name;
        std::vector<OrderRecord> Orders;
        Figure Set;
        Figure Instance;
    };
    const std::vector<Case> cases{
        {"no legs", {}, K("0"), K("0")},
        {"both closed", {Leg("Closed", "12.50", "-0.70", "-0.10"), Leg("Closed", "-8.00", "-0.70", "0.05")},
         K("3.05"), K("3.05")},
        {"refused and compensated", {Leg("OpenFailed", nullptr), Leg("Closed", "-0.40", "-0.70", nullptr)}, K("-1.10"),
         K("-1.10")},
        // Still running: the set's figure is not final; the instance counts what was booked.
        {"one leg open", {Leg("Closed", "5", nullptr, nullptr), Leg("Opened", nullptr)}, Figure(), K("5")},
        {"a close that failed", {Leg("Closed", "5", nullptr, nullptr), Leg("CloseFailed", nullptr)}, Figure(), K("5")},
        {"a leg closed at broker", {Leg("Closed", "5", nullptr, nullptr), Leg("Closed", nullptr)}, Figure(), Figure()},
        {"a status no one knows", {Leg("Closed", "5", nullptr, nullptr), Leg("closed", nullptr)}, Figure(), K("5")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RealizedPnl::OfSet(c.Orders), c.Set) << c.Name;
        EXPECT_EQ(RealizedPnl::OfLegs(c.Orders), c.Instance) << c.Name;
    }
}

} // namespace
