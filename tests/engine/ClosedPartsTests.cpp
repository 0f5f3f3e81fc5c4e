#include "Norv/Vorerev/Engine/Hedging/ClosedParts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Norv::Base::Decimal;
using Norv::Vorerev::Engine::ClosedParts;
using Norv::Vorerev::Engine::ClosePart;

Decimal Dec(const char* text) { return Decimal::Parse(text); }

// What an order keeps of its closes; 0.10 lots filled.
struct PartsOrder {
    Decimal RequestedVolume = Dec("0.10");
    std::optional<Decimal> FilledVolume = Dec("0.10");
    std::optional<Decimal> ClosedVolume;
    std::optional<Decimal> ClosePrice;
    std::optional<Decimal> Profit;
    std::optional<Decimal> Commission;
    std::optional<Decimal> Swap;
};

ClosePart Part(const char* volume, bool rest, const char* profit) {
    ClosePart part;
    part.Volume = Dec(volume);
    part.Rest = rest;
    part.Price = Dec("2000.10");
    part.Profit = Dec(profit);
    part.Commission = Dec("0");
    part.Swap = Dec("0");
    return part;
}

// An order already holding a part of 0.05 at a profit of 0.50 (or none), then one more close or the
// broker's record: what the row then says was closed and realised.
TEST(ClosedPartsTests, ACloseAfterPartsOrAnAnswerThatMissesAPartNeverShowsOnePartAsTheWhole) {
    struct Case {
        const char* Name;
        bool PartBooked;          // the first part's answer came
        ClosePart Close;
        std::optional<ClosePart> Record;  // the broker's record, read after the close
        const char* ClosedVolume;  // nullptr: not known
        const char* Profit;        // nullptr: not known
    };
    const Case cases[] = {
        {"the rest after a part adds to it", true, Part("0.05", true, "1.50"), std::nullopt, "0.10", "2.00"},
        {"a second part adds to the first", true, Part("0.02", false, "0.60"), std::nullopt, "0.07", "1.10"},
        // The first part's answer was lost: the close of the rest takes 0.05 of the 0.10 the row holds open.
        // Its 1.50 is only its own share, so the order's figures are not known until the record says.
        {"a rest that misses a part leaves the figures unknown", false, Part("0.05", true, "1.50"), std::nullopt,
         nullptr, nullptr},
        {"and the record of the whole then replaces it", false, Part("0.05", true, "1.50"), Part("0.10", false, "2.00"),
         "0.10", "2.00"},
        {"a record of an unknown share is left unknown", false, Part("0.05", true, "1.50"),
         Part("0.07", false, "1.90"), nullptr, nullptr},
        {"a rest after a part that misses another part", true, Part("0.03", true, "0.90"), std::nullopt, nullptr,
         nullptr},
        {"a whole close with no parts is the whole", false, Part("0.10", true, "2.00"), std::nullopt, "0.10", "2.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        PartsOrder order;
        if (c.PartBooked) {
            ClosedParts::Book(order, Part("0.05", false, "0.50"));
            ASSERT_TRUE(ClosedParts::HasParts(order));
        }
        const Decimal open = c.PartBooked ? Dec("0.05") : Dec("0.10");
        EXPECT_EQ(ClosedParts::MissesParts(order, c.Close), c.Close.Rest && *c.Close.Volume < open);
        ClosedParts::Book(order, c.Close);
        if (c.Record) ClosedParts::BookRecord(order, *c.Record);
        const auto known = [](const char* text) { return text ? std::optional(Dec(text)) : std::nullopt; };
        EXPECT_EQ(order.ClosedVolume, known(c.ClosedVolume));
        EXPECT_EQ(order.Profit, known(c.Profit));
        if (!c.Profit) {
            EXPECT_FALSE(order.Commission.has_value());
            EXPECT_FALSE(order.Swap.has_value());
        }
    }
}

} // namespace
