/*
 * Restart logic is checked here by setting stored sets and orders against what each broker lists
 * as open. Small builders produce records whose ids and accounts fit together, so a table row
 * states just what matters to it. The reconstructor is tested for its verdict, for booking orders
 * that a broker no longer holds, and for the counters taken from history; one test chains booking
 * into classification, because a row booked Closed can change the verdict. The mapper tests cover
 * the next step, turning an intact Hedging set into domain objects, and the messages raised when a
 * precondition fails.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Vorerev/Engine/Resume/LedgerDomainMapper.h"
#include "Norv/Vorerev/Engine/Resume/RuntimeStateReconstructor.h"
#include "Norv/Vorerev/Engine/Resume/StartupInstanceReconciler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::OrderId;
using Norv::Vorerev::Core::Symbol;
using Norv::Vorerev::State::Repositories::ExecutionSetRecord;
using Norv::Vorerev::State::Repositories::OrderRecord;
namespace Pa = Norv::Vorerev::Platforms::Abstractions;

// Base time for the records and offsets below. A fixed instant keeps expected times exact, so no
// result depends on when the tests run.
const Instant T0 = Instant::FromUtc(2024, 5, 1, 10);

// The id is derived from the sequence number, so Set(2, ...) gets "SI-1-set-2", the same text
// Order(2, ...) stores as its ExecutionSetId. ClosedAt stays empty unless passed, even for a
// "Closed" set; a case about the cooldown has to supply it.
ExecutionSetRecord Set(int seq, std::string status, std::optional<Instant> closedAt = std::nullopt) {
    ExecutionSetRecord set;
    set.Id = "SI-1-set-" + std::to_string(seq);
    set.StrategyInstanceId = "SI-1";
    set.SequenceNo = seq;
    set.Status = std::move(status);
    set.Direction = "ALongBShort";
    set.ClosedAt = closedAt;
    set.CreatedAt = T0;
    set.UpdatedAt = T0;
    return set;
}

// Order(2, "B", ...) yields id "SI-1-set-2-B" on account "acc-B" unless an account is given. Two
// orders with the same sequence number and role therefore share an id, and a case that needs both
// must alter one of them. FilledVolume is left unset, so the volume passed here is the requested
// one.
OrderRecord Order(int seq, std::string role, std::string status, std::optional<std::string> ticket,
                  std::string account = "", std::string volume = "0.10") {
    OrderRecord order;
    order.ExecutionSetId = "SI-1-set-" + std::to_string(seq);
    order.Id = order.ExecutionSetId + "-" + role;
    order.StrategyInstanceId = "SI-1";
    // The default account is built from role, so this has to run before role is moved into the
    // record on the next line; after the move its text can't be relied on.
    order.AccountId = AccountId(account.empty() ? "acc-" + role : account);
    order.Role = std::move(role);
    order.PlatformOrderId = std::move(ticket);
    order.Symbol = Symbol("XAUUSD");
    // Reads order.Role because the parameter has been moved from. Every role other than "A"
    // becomes a Sell, which includes "C".
    order.Side = order.Role == "A" ? "Buy" : "Sell";
    order.RequestedVolume = Decimal::Parse(volume);
    order.Status = std::move(status);
    order.CreatedAt = T0;
    order.UpdatedAt = T0;
    return order;
}

// An entry with no tickets is not the same as no entry at all. Broker("acc-B", {}) says the
// account was read and holds nothing, while leaving acc-B out of the list says nothing about its
// tickets. The booking cases below depend on that difference.
BrokerOpenOrders Broker(std::string account, std::vector<std::pair<std::string, std::string>> tickets) {
    BrokerOpenOrders open{AccountId(std::move(account)), {}};
    for (auto& [ticket, volume] : tickets) {
        Pa::PlatformOrderSnapshot snapshot;
        snapshot.OrderId = OrderId(ticket);
        snapshot.Volume = Decimal::Parse(volume);
        open.Orders.push_back(snapshot);
    }
    return open;
}

// Tickets 7001 on acc-A and 7002 on acc-B fit the default accounts of Order, so legs A and B with
// those tickets are confirmed without further setup. Volumes are passed as text so that a case can
// vary the spelling, such as "0.1" against "0.10".
std::vector<BrokerOpenOrders> BothOpen(std::string volumeA = "0.10", std::string volumeB = "0.10") {
    return {Broker("acc-A", {{"7001", volumeA}}), Broker("acc-B", {{"7002", volumeB}})};
}

// Detail is compared as a whole text, so changing the wording of a reason means changing its row
// too. ActiveSetId comes last with a default, which lets the cases without an active set leave it
// out.
struct ClassificationCase {
    const char* Name;
    std::vector<ExecutionSetRecord> Sets;
    std::vector<OrderRecord> Orders;
    std::vector<BrokerOpenOrders> Brokers;
    RecoveryClassification Classification;
    UncleanReason Reason;
    std::optional<std::string> Detail;
    std::optional<std::string> ActiveSetId = std::nullopt;
};

// Each row pins one verdict together with its reason, its detail text and the active set it names.
// Clean verdicts expect no detail at all, and a set that is still active is expected to be named
// even when the result is Unclean.
TEST(RuntimeStateReconstructorTest, ClassifiesEveryLedgerShape) {
    using C = RecoveryClassification;
    using R = UncleanReason;
    // Some rows could match more than one reason and so fix the order of the checks. With A
    // CloseFailed listed before B Opened, B is the one named. With the latest set in
    // ManualIntervention, that wins although ticket 7001 is still open. In the volume row, leg A
    // asked for 0.20 but filled 0.10 and passes against the broker's 0.10, so the mismatch
    // reported is leg B's 0.05 against 0.10.
    const std::vector<ClassificationCase> cases{
        {"nothing stored", {}, {}, {}, C::CleanFlat, R::None, std::nullopt},
        {"all sets ended, orders closed or never opened", {Set(1, "Closed"), Set(2, "Failed")},
         {Order(1, "A", "Closed", "7001"), Order(1, "B", "Closed", "7002"), Order(2, "A", "OpenFailed", std::nullopt),
          Order(2, "B", "OpenFailed", "7004")},
         {Broker("acc-A", {{"9999", "1"}})}, C::CleanFlat, R::None, std::nullopt},
        // A close given up or an outcome never learnt may have left a position open: the instance
        // waits for a broker read to book it, never resumes as flat over it.
        {"a close given up, its ticket gone from the broker but not yet booked", {Set(1, "Closed"), Set(2, "Cancelled")},
         {Order(1, "A", "Closed", "7001"), Order(2, "B", "CloseFailed", "7004")}, {Broker("acc-B", {})}, C::Unclean,
         R::ManualIntervention, "order SI-1-set-2-B is 'CloseFailed' and its broker has not shown it closed"},
        {"a close given up, its ticket still open at the broker", {Set(2, "Cancelled")},
         {Order(2, "B", "CloseFailed", "7004")}, {Broker("acc-B", {{"7004", "0.10"}})}, C::Unclean,
         R::BrokerPositionStillOpen, "ledger flat but ticket 7004 on acc-B is still open at broker"},
        {"a send whose outcome was never learnt", {Set(2, "Failed")},
         {Order(2, "A", "OpenFailed", std::nullopt), Order(2, "C", "Unknown", std::nullopt)}, BothOpen(), C::Unclean,
         R::ManualIntervention, "order SI-1-set-2-C is 'Unknown' and its broker has not shown it closed"},
        {"an order still open is named before one that may be", {Set(2, "Cancelled")},
         {Order(2, "A", "CloseFailed", "7001"), Order(2, "B", "Opened", "7002")}, {}, C::Unclean, R::LedgerInconsistent,
         "no active set but order SI-1-set-2-B is still 'Opened'"},
        {"latest set needs manual intervention, checked before the broker", {Set(1, "Closed"), Set(2, "ManualIntervention")},
         {Order(2, "A", "Closed", "7001")}, BothOpen(), C::Unclean, R::ManualIntervention,
         "latest set SI-1-set-2 is ManualIntervention"},
        {"closed order's ticket still open at the broker", {Set(1, "Closed")}, {Order(1, "A", "Closed", "7001")},
         BothOpen(), C::Unclean, R::BrokerPositionStillOpen,
         "ledger flat but ticket 7001 on acc-A is still open at broker"},
        {"the same ticket on another account is not a match", {Set(1, "Closed")},
         {Order(1, "A", "Closed", "7002")}, BothOpen(), C::CleanFlat, R::None, std::nullopt},
        {"flat ledger with an order still Opened", {Set(1, "Cancelled")},
         {Order(1, "A", "Closed", std::nullopt), Order(1, "B", "Opened", "7002")}, {}, C::Unclean,
         R::LedgerInconsistent, "no active set but order SI-1-set-1-B is still 'Opened'"},
        {"orders without any set", {}, {Order(1, "A", "opened", std::nullopt)}, {}, C::Unclean, R::LedgerInconsistent,
         "no active set but order SI-1-set-1-A is still 'opened'"},
        {"hedging set confirmed by the broker", {Set(1, "Closed"), Set(2, "Hedging")},
         {Order(2, "A", "Opened", "7001"), Order(2, "B", "Opened", "7002")}, BothOpen(), C::CleanIntact, R::None,
         std::nullopt, "SI-1-set-2"},
        {"0.10 in the ledger equals 0.1 at the broker", {Set(2, "Hedging")},
         {Order(2, "A", "Opened", "7001"), Order(2, "B", "Opened", "7002")}, BothOpen("0.1", "0.100"), C::CleanIntact,
         R::None, std::nullopt, "SI-1-set-2"},
        {"hedging set without leg A", {Set(2, "Hedging")}, {Order(2, "B", "Opened", "7002"), Order(2, "C", "Opened", "1")},
         BothOpen(), C::Unclean, R::SingleLegMissing, "Hedging set SI-1-set-2 missing leg A", "SI-1-set-2"},
        {"hedging set without leg B", {Set(2, "Hedging")}, {Order(2, "A", "Opened", "7001")}, BothOpen(), C::Unclean,
         R::SingleLegMissing, "Hedging set SI-1-set-2 missing leg B", "SI-1-set-2"},
        {"leg A submitted without ticket", {Set(2, "Hedging")},
         {Order(2, "A", "Submitted", std::nullopt), Order(2, "B", "Opened", "7002")}, BothOpen(), C::Unclean,
         R::OpenHalfCrash, "leg A Submitted with no platform_order_id (crash before ticket)", "SI-1-set-2"},
        {"leg A submitted with a ticket", {Set(2, "Hedging")},
         {Order(2, "A", "Submitted", "7001"), Order(2, "B", "Opened", "7002")}, BothOpen(), C::Unclean, R::LegNotOpened,
         "leg A is 'Submitted', expected Opened", "SI-1-set-2"},
        {"leg B partially filled", {Set(2, "Hedging")},
         {Order(2, "A", "Opened", "7001"), Order(2, "B", "PartiallyFilled", "7002")}, BothOpen(), C::Unclean,
         R::PartialFill, "leg B is PartiallyFilled", "SI-1-set-2"},
        {"leg B opened without ticket", {Set(2, "Hedging")},
         {Order(2, "A", "Opened", "7001"), Order(2, "B", "Opened", std::nullopt)}, BothOpen(), C::Unclean,
         R::OpenHalfCrash, "leg B Opened but no platform_order_id", "SI-1-set-2"},
        {"leg B ticket open on another account", {Set(2, "Hedging")},
         {Order(2, "A", "Opened", "7001"), Order(2, "B", "Opened", "7002")},
         {Broker("acc-A", {{"7001", "0.10"}, {"7002", "0.10"}})}, C::Unclean, R::BrokerOrderUnmatched,
         "leg B ticket 7002 not in broker open orders on acc-B", "SI-1-set-2"},
        // Two brokers can hand out the same ticket: each leg is matched on its own account.
        {"one ticket on both accounts", {Set(2, "Hedging")},
         {Order(2, "A", "Opened", "100000"), Order(2, "B", "Opened", "100000")},
         {Broker("acc-A", {{"100000", "0.10"}}), Broker("acc-B", {{"100000", "0.10"}})}, C::CleanIntact, R::None,
         std::nullopt, "SI-1-set-2"},
        {"one ticket on both accounts, gone from B's", {Set(2, "Hedging")},
         {Order(2, "A", "Opened", "100000"), Order(2, "B", "Opened", "100000")},
         {Broker("acc-A", {{"100000", "0.10"}}), Broker("acc-B", {{"100001", "0.10"}})}, C::Unclean,
         R::BrokerOrderUnmatched, "leg B ticket 100000 not in broker open orders on acc-B", "SI-1-set-2"},
        {"a stored ticket with a leading zero is the broker's number", {Set(2, "Hedging")},
         {Order(2, "A", "Opened", "07001"), Order(2, "B", "Opened", "7002")}, BothOpen(), C::CleanIntact, R::None,
         std::nullopt, "SI-1-set-2"},
        {"broker volume differs, filled volume wins over requested", {Set(2, "Hedging")},
         {[] { auto o = Order(2, "A", "Opened", "7001", "", "0.20"); o.FilledVolume = Decimal::Parse("0.10"); return o; }(),
          Order(2, "B", "Opened", "7002")},
         BothOpen("0.10", "0.05"), C::Unclean, R::BrokerVolumeMismatch, "leg B broker volume 0.05 != ledger 0.10",
         "SI-1-set-2"},
        {"a later broker duplicate replaces an earlier one", {Set(2, "Hedging")},
         {Order(2, "A", "Opened", "7001"), Order(2, "B", "Opened", "7002")},
         {Broker("acc-A", {{"7001", "0.50"}}), Broker("acc-A", {{"7001", "0.10"}}), Broker("acc-B", {{"7002", "0.10"}})},
         C::CleanIntact, R::None, std::nullopt, "SI-1-set-2"},
        {"only the first leg A of the set counts", {Set(2, "Hedging")},
         {Order(2, "A", "Opened", "7001"), [] { auto o = Order(2, "A", "Submitted", std::nullopt); o.Id += "-2"; return o; }(),
          Order(2, "B", "Opened", "7002")},
         BothOpen(), C::CleanIntact, R::None, std::nullopt, "SI-1-set-2"},
        {"opening set, leg B submitted without ticket", {Set(3, "Opening")},
         {Order(3, "A", "Opened", "7001"), Order(3, "B", "Submitted", std::nullopt)}, {}, C::Unclean, R::OpenHalfCrash,
         "Opening set SI-1-set-3 leg B Submitted with no platform_order_id", "SI-1-set-3"},
        {"opening set with a partial fill", {Set(3, "Opening")},
         {Order(3, "A", "PartiallyFilled", "7001"), Order(3, "B", "Opened", "7002")}, {}, C::Unclean, R::PartialFill,
         "Opening set SI-1-set-3 has a PartiallyFilled leg", "SI-1-set-3"},
        {"opening set with both legs open", {Set(3, "Opening")},
         {Order(3, "A", "Opened", "7001"), Order(3, "B", "Opened", "7002")}, BothOpen(), C::Unclean, R::OpenInProgress,
         "Opening set SI-1-set-3 is still mid-open (ambiguous)", "SI-1-set-3"},
        {"opening set without legs", {Set(3, "Opening")}, {}, {}, C::Unclean, R::OpenInProgress,
         "Opening set SI-1-set-3 is still mid-open (ambiguous)", "SI-1-set-3"},
        {"opening set with leg A only", {Set(3, "Opening")}, {Order(3, "A", "Opened", "7001")}, {}, C::Unclean,
         R::SingleLegMissing, "Opening set SI-1-set-3 has only leg A persisted", "SI-1-set-3"},
        {"compensating set", {Set(4, "OpenCompensating")}, {}, {}, C::Unclean, R::OpenCompensating,
         "set SI-1-set-4 is OpenCompensating (partial-open compensation in flight)", "SI-1-set-4"},
        {"closing set", {Set(4, "Closing")}, {}, {}, C::Unclean, R::ClosingInProgress, "set SI-1-set-4 is mid-Closing",
         "SI-1-set-4"},
        {"pending set", {Set(4, "Pending")}, {}, {}, C::Unclean, R::PendingNotStarted,
         "set SI-1-set-4 is Pending (never started opening)", "SI-1-set-4"},
        {"unknown active status", {Set(4, "hedging")}, {}, {}, C::Unclean, R::LedgerInconsistent,
         "set SI-1-set-4 has unexpected active status 'hedging'", "SI-1-set-4"},
        {"the last active set by sequence is chosen", {Set(5, "Pending"), Set(1, "Hedging")}, {}, {}, C::Unclean,
         R::PendingNotStarted, "set SI-1-set-5 is Pending (never started opening)", "SI-1-set-5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The last argument is the cooldown length in seconds, as the counter test further down
        // shows; it plays no part in the fields checked here.
        const auto result = RuntimeStateReconstructor::Reconstruct(c.Sets, c.Orders, c.Brokers, 60);
        EXPECT_EQ(result.Classification, c.Classification);
        EXPECT_EQ(result.Reason, c.Reason);
        EXPECT_EQ(result.ReasonDetail, c.Detail);
        EXPECT_EQ(result.ActiveExecutionSetId, c.ActiveSetId);
    }
}

// Every order held open with a ticket is read back: gone from its broker, it is booked Closed with
// the figures of the broker's record (none made up when the broker keeps none); a record that
// could not be read leaves the row for the next start.
TEST(RuntimeStateReconstructorTest, BooksClosedWhatTheBrokerNoLongerHoldsWithTheBrokersFigures) {
    // The two times differ on purpose: the read is at 10:30 and the earlier close at 10:10. With
    // equal times the test couldn't tell which of them ended up in a booked row.
    const Instant readAt = T0 + Norv::Base::TimeSpan::FromMinutes(30);
    const Instant closedEarlier = T0 + Norv::Base::TimeSpan::FromMinutes(10);
    // Gives a row a close time it already had before booking. That 10:10 must survive, where a row
    // without one takes the read time.
    auto withClosedAt = [&](OrderRecord order) {
        order.ClosedAt = closedEarlier;
        return order;
    };
    // The broker's record of each ticket: 7100 is unreadable, 7200 was lost by the broker.
    const auto readClosed = [&](const OrderRecord& order) -> std::optional<Pa::CloseOrderResult> {
        // A throw and an empty result lead to different outcomes. After a throw the row is not
        // booked and stays as it was; after nullopt it is booked Closed without figures. The
        // ticket is dereferenced unchecked, so this reader relies on being called just for orders
        // that have one, which the rows without tickets put to the test.
        if (*order.PlatformOrderId == "7100") throw Norv::Base::InvalidOperationException("history timed out");
        if (*order.PlatformOrderId == "7200") return std::nullopt;
        // The values all differ, so a figure copied into the wrong field shows up: volume 0.10,
        // price 2001.25, profit -4.50, commission -0.70 and swap 0.05 are each looked for in their
        // own field below.
        return Pa::CloseOrderResult::Closed(Decimal::Parse("0.10"), Decimal::Parse("2001.25"), Decimal::Parse("-4.50"),
                                            closedEarlier, Decimal::Parse("-0.70"), Decimal::Parse("0.05"));
    };
    // Booked holds the expected ids in the order of Orders, and an empty list means nothing may be
    // booked. Figures is turned off just for ticket 7200, whose record the broker no longer has.
    struct BookingCase {
        const char* Name;
        std::vector<OrderRecord> Orders;
        std::vector<BrokerOpenOrders> Brokers;
        std::vector<std::string> Booked;  // ids, in list order
        bool Figures = true;              // the record's figures are on them
    };
    // An order is booked when three things hold: the ledger doesn't count it as ended, it has a
    // ticket, and its own account was read without listing that ticket. Tickets are matched by
    // number, so "07004" is still found as 7004 and is left alone. The same number open on acc-A
    // doesn't protect an order on acc-B. In the last row the Closed and OpenFailed orders are
    // passed over and just SI-1-set-3-B is booked.
    const std::vector<BookingCase> cases{
        {"a close given up, gone from its broker", {Order(2, "B", "CloseFailed", "7004")}, {Broker("acc-B", {})},
         {"SI-1-set-2-B"}},
        {"an outcome never learnt, with a ticket gone from its broker", {Order(2, "A", "Unknown", "7001")},
         {Broker("acc-A", {{"7009", "0.10"}})}, {"SI-1-set-2-A"}},
        {"a leg the ledger holds opened or closing (a late order cut off by the end)",
         {Order(2, "A", "Opened", "7003"), Order(2, "B", "Closing", "7004")}, {Broker("acc-A", {}), Broker("acc-B", {})},
         {"SI-1-set-2-A", "SI-1-set-2-B"}},
        {"its broker keeps no record: closed, its figures unknown", {Order(2, "B", "CloseFailed", "7200")},
         {Broker("acc-B", {})}, {"SI-1-set-2-B"}, false},
        {"its record could not be read: left for the next start", {Order(2, "B", "CloseFailed", "7100")},
         {Broker("acc-B", {})}, {}},
        {"still listed: left for the user's close", {Order(2, "B", "CloseFailed", "7004")},
         {Broker("acc-B", {{"7004", "0.10"}})}, {}},
        {"still listed under a leading zero", {Order(2, "B", "CloseFailed", "07004")},
         {Broker("acc-B", {{"7004", "0.10"}})}, {}},
        {"its account could not be read", {Order(2, "B", "CloseFailed", "7004")}, {Broker("acc-A", {})}, {}},
        {"the same ticket open on the other account is not it", {Order(2, "B", "CloseFailed", "7004")},
         {Broker("acc-A", {{"7004", "0.10"}}), Broker("acc-B", {})}, {"SI-1-set-2-B"}},
        {"no ticket: nothing to look up", {Order(2, "C", "Unknown", std::nullopt)}, BothOpen(), {}},
        {"only orders held open",
         {Order(1, "A", "Closed", "7001"), Order(1, "B", "OpenFailed", std::nullopt),
          withClosedAt(Order(3, "B", "CloseFailed", "7006"))},
         {Broker("acc-A", {}), Broker("acc-B", {})}, {"SI-1-set-3-B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto booked = RuntimeStateReconstructor::CloseOrdersGoneAtBroker(c.Orders, c.Brokers, readAt, readClosed);
        std::vector<std::string> ids;
        for (const auto& order : booked) ids.push_back(order.Id);
        EXPECT_EQ(ids, c.Booked);
        for (const auto& order : booked) {
            // Finds the input row by id to compare against. The ASSERT below must come before the
            // dereference, since an id that was never passed in would give the end iterator.
            const auto before = std::find_if(c.Orders.begin(), c.Orders.end(), [&](const auto& o) { return o.Id == order.Id; });
            ASSERT_NE(before, c.Orders.end());
            // What the ledger knew of the order stays; the close takes the broker's figures.
            auto expected = *before;
            // The expectation starts as a copy of the input row and changes just the fields a
            // booking may touch. The final comparison covers the whole record, so a booking that
            // alters a ticket, volume or side fails as well.
            expected.Status = "Closed";
            // A close time already stored is kept; otherwise the time of the read, 10:30, is used,
            // not the 10:10 carried in the broker's reply.
            expected.ClosedAt = before->ClosedAt.value_or(readAt);
            expected.UpdatedAt = readAt;
            // Without a broker record these fields keep the values of the input row, which the
            // builder leaves unset. An invented zero would fail the comparison.
            if (c.Figures) {
                expected.ClosePrice = Decimal::Parse("2001.25");
                expected.Profit = Decimal::Parse("-4.50");
                expected.Commission = Decimal::Parse("-0.70");
                expected.Swap = Decimal::Parse("0.05");
                expected.ClosedVolume = Decimal::Parse("0.10");
            }
            EXPECT_EQ(order, expected);
        }
    }
}

// The resume gate's road: read the brokers, book what they no longer hold, then classify.
TEST(RuntimeStateReconstructorTest, AClosedAtTheTerminalLegResumesFlatOnceBooked) {
    // Both sets have ended, so the single obstacle is order SI-1-set-2-B, which is CloseFailed
    // with ticket 7004. Both accounts were read and are empty, which is what allows it to be
    // booked.
    const std::vector<ExecutionSetRecord> sets{Set(1, "Closed"), Set(2, "Cancelled")};
    std::vector<OrderRecord> orders{Order(1, "A", "Closed", "7001"), Order(1, "B", "Closed", "7002"),
                                    Order(2, "A", "Closed", "7003"), Order(2, "B", "CloseFailed", "7004")};
    const std::vector<BrokerOpenOrders> brokers{Broker("acc-A", {}), Broker("acc-B", {})};
    // Establishes the verdict before booking. Without it, the CleanFlat result at the end wouldn't
    // prove that the booking made the difference.
    ASSERT_EQ(RuntimeStateReconstructor::Reconstruct(sets, orders, brokers, 60).Classification,
              RecoveryClassification::Unclean);
    // The broker keeps no record here, so the row is booked without price or profit. The flat
    // verdict must follow from the Closed status alone, not from the figures.
    const auto noRecord = [](const OrderRecord&) { return std::optional<Pa::CloseOrderResult>(); };
    // The booked rows come back as separate copies and the list passed in isn't updated, so the
    // caller has to write them back by id before classifying again. Skipping that would leave the
    // CloseFailed row in place and the verdict Unclean.
    for (const auto& closed : RuntimeStateReconstructor::CloseOrdersGoneAtBroker(orders, brokers, T0, noRecord)) {
        for (auto& order : orders) {
            if (order.Id == closed.Id) order = closed;
        }
    }
    const auto result = RuntimeStateReconstructor::Reconstruct(sets, orders, brokers, 60);
    EXPECT_EQ(result.Classification, RecoveryClassification::CleanFlat);
    EXPECT_EQ(result.Reason, UncleanReason::None);
}

// Three values are read from the set history: the number of Closed sets, the run of Failed sets
// counted back from the newest, and the end of the cooldown, which is the close time of the newest
// Closed set that has one plus the given seconds.
TEST(RuntimeStateReconstructorTest, CountersComeFromTheHistoryInSequenceOrder) {
    const Instant closed1 = T0 + Norv::Base::TimeSpan::FromMinutes(5);
    struct CounterCase {
        const char* Name;
        std::vector<ExecutionSetRecord> Sets;
        int Completed;
        int TrailingFailed;
        std::optional<Instant> Cooldown;
    };
    // In the second row the walk goes 4 Failed, 3 Cancelled, 2 Failed, 1 Closed: Cancelled is
    // passed over, Closed stops it, so the count is 2. The cooldown ends at 10:05 plus 60 seconds,
    // 10:06. In the last row Pending is skipped, set 4 counts, ManualIntervention is skipped and
    // Closing stops the walk, so set 1 is never reached and the count is 1.
    const std::vector<CounterCase> cases{
        {"none", {}, 0, 0, std::nullopt},
        {"closed, failed, cancelled, failed (given out of order)",
         {Set(4, "Failed"), Set(2, "Failed"), Set(1, "Closed", closed1), Set(3, "Cancelled")}, 1, 2,
         closed1 + Norv::Base::TimeSpan::FromSeconds(60)},
        {"newest closed set lacks ClosedAt: the older one sets the cooldown",
         {Set(1, "Closed", closed1), Set(2, "Closed")}, 2, 0, closed1 + Norv::Base::TimeSpan::FromSeconds(60)},
        {"a hedging set ends the failure walk", {Set(1, "Failed"), Set(2, "Hedging"), Set(3, "Failed")}, 0, 1,
         std::nullopt},
        {"a closing set ends it too; pending and manual intervention are passed over",
         {Set(1, "Failed"), Set(2, "Closing"), Set(3, "ManualIntervention"), Set(4, "Failed"), Set(5, "Pending")}, 0, 1,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Orders and brokers are left empty because the counters come from the sets alone. Some
        // rows contain an active set without legs, so the classification isn't checked here.
        const auto result = RuntimeStateReconstructor::Reconstruct(c.Sets, {}, {}, 60);
        EXPECT_EQ(result.CompletedExecutionSets, c.Completed);
        EXPECT_EQ(result.ConsecutiveFailedSets, c.TrailingFailed);
        EXPECT_EQ(result.CooldownUntil, c.Cooldown);
    }
}

// The set's direction is AShortBLong while the builder makes leg A a Buy. Both are expected back
// unchanged, which shows that a leg's side is read from its own row and not worked out from the
// direction.
TEST(LedgerDomainMapperTest, MapsAConfirmedHedgingSet) {
    auto set = Set(2, "Hedging");
    set.Direction = "AShortBLong";
    auto a = Order(2, "A", "Opened", "7001");
    a.FilledVolume = Decimal::Parse("0.10");
    a.FilledPrice = Decimal::Parse("2300.50");
    a.OpenedAt = T0;
    // Leg C comes first and A second, so mapping by position instead of by role would put the
    // wrong orders into A and B.
    const std::vector<OrderRecord> orders{Order(2, "C", "Opened", "1"), a, Order(2, "B", "Opened", "7002")};
    const auto mapped = LedgerDomainMapper::MapActiveHedgingSet(set, orders, "acc-A", "acc-B");
    EXPECT_EQ(mapped.Id, "SI-1-set-2");
    EXPECT_EQ(mapped.SequenceNo, 2);
    EXPECT_EQ(mapped.Status, ExecutionSetStatus::Hedging);
    EXPECT_EQ(mapped.Direction, HedgingDirection::AShortBLong);
    EXPECT_EQ(mapped.CandidateBasisPoints, Decimal::Zero());
    // One check covers three members and fails if any of them is set: a restored set carries no
    // pending close request and isn't marked as opened by hand.
    EXPECT_FALSE(mapped.TargetCloseRoles || mapped.CancelSetWhenFlat || mapped.IsManualOpen);
    // Stops the test here if a leg is absent, since the lines below dereference both.
    ASSERT_TRUE(mapped.A && mapped.B);
    EXPECT_EQ(mapped.A->Role, OrderRole::A);
    EXPECT_EQ(mapped.A->PlatformOrderId, OrderId("7001"));
    EXPECT_EQ(mapped.A->FilledPrice, Decimal::Parse("2300.50"));
    EXPECT_EQ(mapped.A->Side, Pa::OrderSide::Buy);
    EXPECT_EQ(mapped.A->Status, OrderStatus::Opened);
    EXPECT_EQ(mapped.A->OpenedAt, T0);
    // A restored leg starts without a mark, so nothing may treat it as having a known live profit
    // yet.
    EXPECT_FALSE(mapped.A->LiveProfit);
    EXPECT_EQ(mapped.B->Side, Pa::OrderSide::Sell);
}

// Each row breaks one precondition of an otherwise valid Hedging set, so the message can be traced
// to that one fault. The texts name the set and, where it applies, the leg, and they are compared
// in full.
TEST(LedgerDomainMapperTest, RefusesEveryMismatchWithItsMessage) {
    // Returns a new list on every call, so the changes made to badSide and emptyTicket don't leak
    // into other rows.
    const auto good = [] { return std::vector<OrderRecord>{Order(2, "A", "Opened", "7001"), Order(2, "B", "Opened", "7002")}; };
    struct MismatchCase {
        const char* Name;
        ExecutionSetRecord SetValue;
        std::vector<OrderRecord> Orders;
        std::string Message;
    };
    auto noDirection = Set(2, "Hedging");
    noDirection.Direction = std::nullopt;
    auto badSide = good();
    // The side is matched with its exact case: "Sell" is accepted, "sell" is refused. The ledger
    // must therefore store the spelling the mapper expects.
    badSide[1].Side = "sell";
    auto emptyTicket = good();
    emptyTicket[0].PlatformOrderId = "";
    const std::vector<MismatchCase> cases{
        {"not hedging", Set(2, "Closing"), good(),
         "LedgerDomainMapper only maps a CleanIntact 'Hedging' set; got 'Closing' for set SI-1-set-2."},
        {"no direction", noDirection, good(), "CleanIntact set SI-1-set-2 has no valid direction ('')."},
        {"leg missing", Set(2, "Hedging"), {Order(2, "A", "Opened", "7001")},
         "CleanIntact set SI-1-set-2 is missing required leg B."},
        {"leg not opened", Set(2, "Hedging"), {Order(2, "A", "Closing", "7001"), Order(2, "B", "Opened", "7002")},
         "CleanIntact set SI-1-set-2 leg A is 'Closing', expected Opened."},
        {"empty ticket", Set(2, "Hedging"), emptyTicket, "CleanIntact set SI-1-set-2 leg A has no platform_order_id."},
        {"wrong account", Set(2, "Hedging"),
         {Order(2, "A", "Opened", "7001"), Order(2, "B", "Opened", "7002", "acc-X")},
         "CleanIntact set SI-1-set-2 leg B is on account 'acc-X', config expects 'acc-B'."},
        {"bad side", Set(2, "Hedging"), badSide, "CleanIntact set SI-1-set-2 leg B has invalid side 'sell'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            // The result is dropped because the call must throw. If it returns, ADD_FAILURE
            // records that and the loop goes on to the next row; an exception of another type
            // isn't caught here and fails the test.
            LedgerDomainMapper::MapActiveHedgingSet(c.SetValue, c.Orders, "acc-A", "acc-B");
            ADD_FAILURE();
        } catch (const Norv::Base::InvalidOperationException& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    // The expected account ids come from the caller, not from the ledger, so a missing one is
    // reported as an argument error naming the parameter. The first row spells out the tuple type
    // because bare braces give the compiler nothing to deduce it from.
    for (const auto& [a, b, param] : {std::tuple<std::optional<std::string>, std::optional<std::string>, std::string>{
                                          std::nullopt, "acc-B", "expectedAccountAId"},
                                      {"", "acc-B", "expectedAccountAId"},
                                      {"acc-A", "", "expectedAccountBId"}}) {
        try {
            LedgerDomainMapper::MapActiveHedgingSet(Set(2, "Hedging"), good(), a, b);
            ADD_FAILURE();
        } catch (const Norv::Base::ArgumentException& e) {
            EXPECT_EQ(e.ParamName(), param);
        }
    }
}

// With four dependencies null at once, the exception must name "instances", so the order of the
// constructor's checks is part of what is tested. A real logger is passed so that its absence
// can't be the cause.
TEST(StartupInstanceReconcilerTest, NamesTheFirstMissingDependency) {
    auto logger = std::make_shared<Norv::Testing::CapturingLogger>();
    try {
        StartupInstanceReconciler(nullptr, nullptr, nullptr, nullptr, logger);
        FAIL();
    } catch (const Norv::Base::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "instances");
    }
}

} // namespace
