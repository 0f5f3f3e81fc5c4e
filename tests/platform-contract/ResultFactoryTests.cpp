/*
 * Checks the factory functions of four broker result types: which arguments they refuse, and which
 * members they fill or leave absent. The message-taking factories are wrapped in one table of
 * lambdas that reduce their different result types to a status name and a stored message, so the
 * same loops run over the whole table. The remaining tests call factories directly and compare
 * members, whole objects or printed text. A single fixed time is shared throughout, so the results
 * do not depend on the clock.
 */
#include "Norv/Vorerev/Platforms/Abstractions/BrokerOrderPreflightResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerOrderSubmitResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/ModifyOrderTpSlResult.h"

#include "Norv/Base/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

using namespace Norv::Vorerev::Platforms::Abstractions;
using Norv::Base::Decimal;
using Norv::Base::Instant;

// Month to second run 3, 4, 5, 6, 7, so two swapped parts would show up in the printed form,
// 2024-03-04T05:06:07.
const Instant At = Instant::FromUtc(2024, 3, 4, 5, 6, 7);

// One factory that takes a message; returns the status name and the message it stored.
struct MessageFactory {
    // Used in the trace, since a failure inside a shared loop would not otherwise tell which
    // factory caused it.
    const char* Name;
    // The parameter is optional so that the same call can pass an absent, a blank or a real
    // message. The pair holds its own strings, because the result object is local to the lambda
    // and gone once it returns.
    std::function<std::pair<std::string, std::optional<std::string>>(std::optional<std::string>)> Make;
};

// The order of the rows matters: AMessageIsKeptAsGiven pairs them by position with its own list of
// status names. A new row needs a new entry at the same place there.
const MessageFactory MessageFactories[] = {
    {"BrokerOrderSubmitResult.Rejected",
     [](std::optional<std::string> m) {
         auto r = BrokerOrderSubmitResult::Rejected(std::move(m), At);
         return std::pair{ToString(r.Status), r.Message};
     }},
    {"BrokerOrderSubmitResult.Unknown",
     [](std::optional<std::string> m) {
         auto r = BrokerOrderSubmitResult::Unknown(std::move(m), At);
         return std::pair{ToString(r.Status), r.Message};
     }},
    {"BrokerOrderPreflightResult.Rejected",
     [](std::optional<std::string> m) {
         auto r = BrokerOrderPreflightResult::Rejected(std::move(m));
         // This result has a flag instead of a status, so the flag is turned into a name that fits
         // the table. The explicit std::string gives the pair the same first type in both
         // branches.
         return std::pair{std::string(r.IsAllowed ? "Allowed" : "Rejected"), r.Message};
     }},
    {"ModifyOrderTpSlResult.Rejected",
     [](std::optional<std::string> m) {
         auto r = ModifyOrderTpSlResult::Rejected(std::move(m), At);
         return std::pair{ToString(r.Status), r.Message};
     }},
    {"ModifyOrderTpSlResult.StopsLevelViolated",
     [](std::optional<std::string> m) {
         auto r = ModifyOrderTpSlResult::StopsLevelViolated(std::move(m), At);
         return std::pair{ToString(r.Status), r.Message};
     }},
    {"CloseOrderResult.Rejected",
     [](std::optional<std::string> m) {
         auto r = CloseOrderResult::Rejected(std::move(m), At);
         return std::pair{ToString(r.Status), r.Message};
     }},
};

// Reaching the line after Make means that nothing was thrown. ADD_FAILURE records this without
// leaving the loop, so the remaining factories are still tried.
TEST(ResultFactoryTests, AnAbsentMessageIsAMissingArgument) {
    for (const auto& factory : MessageFactories) {
        SCOPED_TRACE(factory.Name);
        try {
            factory.Make(std::nullopt);
            ADD_FAILURE() << "no failure";
        } catch (const Norv::Base::ArgumentNullException& failure) {
            // The parameter name is part of the contract: these factories must blame the same
            // argument, "message".
            EXPECT_EQ(failure.ParamName(), "message");
        }
    }
}

TEST(ResultFactoryTests, ABlankMessageIsAnInvalidArgument) {
    // The last two entries are Unicode blanks: a no-break space, then an ideographic space with a
    // line separator. A check that knows just the ASCII blanks would let them through as real
    // text.
    const std::string blanks[] = {"", "   ", "\t\r\n", "\u00A0", "\u3000\u2028"};
    for (const auto& factory : MessageFactories) {
        for (const auto& blank : blanks) {
            SCOPED_TRACE(std::string(factory.Name) + " with '" + blank + "'");
            try {
                factory.Make(blank);
                ADD_FAILURE() << "no failure";
            } catch (const Norv::Base::ArgumentNullException&) {
                // The absent case has its own handler, placed first, because both exceptions carry
                // a parameter name. Without it, a blank reported as null could pass on the name
                // alone.
                ADD_FAILURE() << "blank reported as absent";
            } catch (const Norv::Base::ArgumentException& failure) {
                EXPECT_EQ(failure.ParamName(), "message");
            }
        }
    }
}

TEST(ResultFactoryTests, AMessageIsKeptAsGiven) {
    // Runs parallel to MessageFactories, six entries for six rows. A shorter list would make the
    // loop read past its end.
    const char* expectedStatus[] = {"Rejected", "Unknown", "Rejected", "Rejected", "StopsLevelViolated", "Rejected"};
    std::size_t i = 0;
    for (const auto& factory : MessageFactories) {
        SCOPED_TRACE(factory.Name);
        // The spaces at both ends are deliberate: a factory that trimmed its message would pass
        // the blank check but fail here.
        const auto [status, message] = factory.Make(" Not enough money ");
        EXPECT_EQ(status, expectedStatus[i++]);
        EXPECT_EQ(message, " Not enough money ");
    }
}

TEST(ResultFactoryTests, RejectedCloseCarriesNoFigures) {
    const auto result = CloseOrderResult::Rejected("Market closed", At);
    EXPECT_EQ(result.Status, CloseOrderStatus::Rejected);
    EXPECT_EQ(result.OccurredAt, At);
    EXPECT_EQ(result.Message, "Market closed");
    // These members are optionals, so the check is for absence and not for zero. A stored volume
    // of 0 would count as present and fail.
    EXPECT_FALSE(result.ClosedVolume);
    EXPECT_FALSE(result.ClosePrice);
    EXPECT_FALSE(result.Profit);
    EXPECT_FALSE(result.Commission);
    EXPECT_FALSE(result.Swap);
}

TEST(ResultFactoryTests, ClosedOutcomesAlwaysCarryVolumeAndPrice) {
    using Factory = CloseOrderResult (*)(Decimal, Decimal, std::optional<Decimal>, Instant, std::optional<Decimal>,
                                         std::optional<Decimal>);
    // Both factories have the same signature, so one loop can call them through a pointer. Default
    // arguments do not apply through a function pointer, which is why the calls below spell out
    // six arguments.
    const std::pair<Factory, CloseOrderStatus> factories[] = {{&CloseOrderResult::Closed, CloseOrderStatus::Closed},
                                                              {&CloseOrderResult::PartiallyClosed,
                                                               CloseOrderStatus::PartiallyClosed}};
    for (const auto& [factory, status] : factories) {
        SCOPED_TRACE(ToString(status));
        const auto bare = factory(Decimal::Parse("0.10"), Decimal::Parse("2345.67"), std::nullopt, At, std::nullopt,
                                  std::nullopt);
        EXPECT_EQ(bare.Status, status);
        // Parsed from "0.10" and compared with "0.1": equality goes by value, so the trailing zero
        // makes no difference.
        EXPECT_EQ(bare.ClosedVolume, Decimal::Parse("0.1"));
        EXPECT_EQ(bare.ClosePrice, Decimal::Parse("2345.67"));
        EXPECT_FALSE(bare.Profit);
        EXPECT_FALSE(bare.Commission);
        EXPECT_FALSE(bare.Swap);
        EXPECT_FALSE(bare.Message);

        // The optional figures differ from each other (-3, -0.5 and 0.25), so a factory that
        // stored commission as swap, or profit as commission, would be caught.
        const auto full = factory(Decimal(1), Decimal(2), Decimal(-3), At, Decimal::Parse("-0.5"), Decimal::Parse("0.25"));
        EXPECT_EQ(full.Profit, Decimal(-3));
        EXPECT_EQ(full.Commission, Decimal::Parse("-0.5"));
        EXPECT_EQ(full.Swap, Decimal::Parse("0.25"));
    }
}

TEST(ResultFactoryTests, TimeOnlyOutcomesCarryOnlyStatusAndTime) {
    const ModifyOrderTpSlResult modifies[] = {ModifyOrderTpSlResult::Timeout(At), ModifyOrderTpSlResult::OrderNotFound(At),
                                              ModifyOrderTpSlResult::Disconnected(At)};
    // Matched by index with the results above; the loop bound of 3 has to grow together with both
    // arrays.
    const ModifyOrderTpSlStatus modifyStatus[] = {ModifyOrderTpSlStatus::Timeout, ModifyOrderTpSlStatus::OrderNotFound,
                                                  ModifyOrderTpSlStatus::Disconnected};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(ToString(modifyStatus[i]));
        // The expected object names two members and leaves the others at their defaults, so the
        // comparison also covers members that have no check of their own below.
        EXPECT_EQ(modifies[i], (ModifyOrderTpSlResult{.Status = modifyStatus[i], .OccurredAt = At}));
        EXPECT_FALSE(modifies[i].Message);
        EXPECT_FALSE(modifies[i].AppliedTakeProfit);
        EXPECT_FALSE(modifies[i].AppliedStopLoss);
    }
    const CloseOrderResult closes[] = {CloseOrderResult::Timeout(At), CloseOrderResult::OrderNotFound(At),
                                       CloseOrderResult::Disconnected(At)};
    const CloseOrderStatus closeStatus[] = {CloseOrderStatus::Timeout, CloseOrderStatus::OrderNotFound,
                                            CloseOrderStatus::Disconnected};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(ToString(closeStatus[i]));
        EXPECT_EQ(closes[i], (CloseOrderResult{.Status = closeStatus[i], .OccurredAt = At}));
    }
    // An unknown outcome may say what broke, or nothing.
    EXPECT_EQ(CloseOrderResult::Unknown("Connection lost", At),
              (CloseOrderResult{.Status = CloseOrderStatus::Unknown, .OccurredAt = At, .Message = "Connection lost"}));
    // Unlike the factories in the table, this one accepts an absent message, and the result then
    // equals one built from status and time alone.
    EXPECT_EQ(CloseOrderResult::Unknown(std::nullopt, At),
              (CloseOrderResult{.Status = CloseOrderStatus::Unknown, .OccurredAt = At}));
}

TEST(ResultFactoryTests, PreflightRefusalKeepsTheMargins) {
    const auto refusal = BrokerOrderPreflightResult::Rejected("Not enough margin", Decimal::Parse("120.5"), Decimal(80));
    EXPECT_FALSE(refusal.IsAllowed);
    // 120.5 equals 120.50 as a number, while the printed form below shows 120.5, as it was parsed.
    EXPECT_EQ(refusal.RequiredMargin, Decimal::Parse("120.50"));
    EXPECT_EQ(refusal.FreeMargin, Decimal(80));
    EXPECT_EQ(refusal.ToString(),
              "BrokerOrderPreflightResult { IsAllowed = False, Message = Not enough margin, RequiredMargin = 120.5, "
              "FreeMargin = 80 }");
}

TEST(ResultFactoryTests, PrintedFormListsAbsentMembersEmpty) {
    // An absent member keeps its name and its place, with nothing after the equals sign, so the
    // layout is the same for every outcome. The time is printed with seven decimals and an
    // explicit offset.
    EXPECT_EQ(CloseOrderResult::Timeout(At).ToString(),
              "CloseOrderResult { Status = Timeout, OccurredAt = 2024-03-04T05:06:07.0000000+00:00, ClosedVolume = , "
              "ClosePrice = , Profit = , Message = , Commission = , Swap = }");
}

} // namespace
