/*
 * Drives the command executor against a fake platform, a manual clock and a capturing logger, all
 * wired together by one fixture. A call names an account, the executor finds that account's
 * platform in the registry, passes the request on, logs the outcome and hands the result back. The
 * tests then look at both ends: the requests the fake recorded and the entries the logger kept.
 * Outcomes and failures are queued on the fake before the call that is to meet them, so setup must
 * come first.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/FakePlatform.h"
#include "Norv/Vorerev/Core/PlatformException.h"
#include "Norv/Vorerev/Engine/Commands/CommandExecutor.h"
#include "Norv/Vorerev/Engine/Runtime/StaticPlatformRegistry.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Platforms::Abstractions;
using Norv::Base::Instant;
using Norv::Base::LogLevel;
using Norv::Base::ManualTimeProvider;
using Norv::Testing::CapturingLogger;
using Norv::Testing::FakePlatform;
using Norv::Testing::FakePlatformOperation;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::OrderId;
using Norv::Vorerev::Core::PlatformException;
using Norv::Vorerev::Core::Symbol;

// Members are initialized in declaration order, and later ones read earlier ones: the platform
// takes the clock, and the executor takes all three. Moving m_executor up would hand it pointers
// that are not yet set.
class CommandExecutorTests : public ::testing::Test {
protected:
    // One clock serves both the fake and the executor, and no test here advances it, so a stamped
    // time can be compared for exact equality.
    std::shared_ptr<ManualTimeProvider> m_clock = std::make_shared<ManualTimeProvider>(Instant::FromUtc(2026, 3, 2, 9, 30));
    std::shared_ptr<CapturingLogger> m_logger = std::make_shared<CapturingLogger>();
    std::shared_ptr<FakePlatform> m_platform =
        std::make_shared<FakePlatform>(AccountId("A-1"), PlatformConnectionState::Connected, m_clock);
    // A-1 is the one account registered. Any other id, such as B-9 below, exercises the path where
    // the lookup itself fails.
    CommandExecutor m_executor{std::make_shared<StaticPlatformRegistry>(StaticPlatformRegistry::AccountMap{
                                   {AccountId("A-1"), m_platform}}),
                               m_clock, m_logger};

    // Called without an argument it leaves RequestedAt empty, the case in which the executor has
    // to supply the time. Volume and price are parsed from text, so no binary floating-point
    // literal takes part.
    static OrderSubmitRequest Request(std::optional<Instant> requestedAt = std::nullopt) {
        OrderSubmitRequest request;
        request.Symbol = Symbol("XAUUSD");
        request.Volume = Norv::Base::Decimal::Parse("0.10");
        request.Price = Norv::Base::Decimal::Parse("2000.5");
        request.RequestedAt = requestedAt;
        return request;
    }
};

// The first three rows leave out one argument each. The last two leave out several and so pin the
// order of the checks: with all three null the error names platforms, and with time and logger
// null it names time.
TEST_F(CommandExecutorTests, ConstructorNamesTheFirstMissingArgument) {
    auto registry = std::make_shared<StaticPlatformRegistry>(StaticPlatformRegistry::AccountMap{});
    struct Case {
        bool platforms, time, logger;
        std::string param;
    };
    for (const auto& c : std::vector<Case>{{false, true, true, "platforms"},
                                           {true, false, true, "time"},
                                           {true, true, false, "logger"},
                                           {false, false, false, "platforms"},
                                           {true, false, false, "time"}}) {
        try {
            CommandExecutor executor(c.platforms ? registry : nullptr, c.time ? m_clock : nullptr,
                                     c.logger ? m_logger : nullptr);
            // Reached only when the constructor accepted a null. It records a failure without
            // throwing, so the remaining rows still run.
            ADD_FAILURE() << c.param;
        } catch (const Norv::Base::ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), c.param);
        }
    }
}

TEST_F(CommandExecutorTests, PreflightAndSubmitStampOnlyARequestWithoutRequestedAt) {
    const Instant own = Instant::FromUtc(2026, 3, 1, 8, 0);
    // The same object goes into both calls on purpose. Had the preflight written its time into it,
    // the submit would no longer be a test of an unstamped request.
    const auto unstamped = Request();
    m_executor.PreflightOrder(AccountId("A-1"), unstamped, {});
    m_executor.SubmitOrder(AccountId("A-1"), unstamped, {});
    m_executor.PreflightOrder(AccountId("A-1"), Request(own), {});
    m_executor.SubmitOrder(AccountId("A-1"), Request(own), {});
    EXPECT_FALSE(unstamped.RequestedAt.has_value());  // the caller's request is not changed
    const auto preflights = m_platform->PreflightRequests();
    const auto submits = m_platform->PlaceOrderRequests();
    // These stop the test before the indexing below could run past the end. Index 0 holds the
    // unstamped call and index 1 the one that brought its own time.
    ASSERT_EQ(preflights.size(), 2u);
    ASSERT_EQ(submits.size(), 2u);
    EXPECT_EQ(preflights[0].RequestedAt, m_clock->GetUtcNow());
    EXPECT_EQ(submits[0].RequestedAt, m_clock->GetUtcNow());
    // The caller's time lies a day before the clock's, so a stamp that overwrote it would show up
    // here.
    EXPECT_EQ(preflights[1].RequestedAt, own);
    EXPECT_EQ(submits[1].RequestedAt, own);
    EXPECT_EQ(submits[0].Symbol, Symbol("XAUUSD"));
}

// The calls run in the order preflight, submit, modify, close, query, and the expected log lines
// follow that order, not the order of their event ids. Every outcome but the query's is an
// unfavourable one, to show that such answers are returned and logged rather than thrown.
TEST_F(CommandExecutorTests, EveryOperationLogsItsOutcomeAndReturnsTheResultUnchanged) {
    // Refused with the other members absent, which is why the expected log text ends in
    // "Message=." with nothing in between.
    m_platform->EnqueuePreflightResult(BrokerOrderPreflightResult{false, std::nullopt, std::nullopt, std::nullopt});
    BrokerOrderSubmitResult rejected;
    rejected.Status = BrokerOrderSubmitStatus::Rejected;
    rejected.Message = "no money";
    m_platform->EnqueuePlaceOrderResult(rejected);
    ModifyOrderTpSlResult modified;
    modified.Status = ModifyOrderTpSlStatus::StopsLevelViolated;
    m_platform->EnqueueModifyResult(modified);
    CloseOrderResult closeTimeout;
    closeTimeout.Status = CloseOrderStatus::Timeout;
    m_platform->EnqueueCloseResult(closeTimeout);
    // The same snapshot is listed twice. The result and the log must both say 2, so equal order
    // ids are not merged.
    PlatformOrderSnapshot open;
    open.OrderId = OrderId("77");
    m_platform->SetOpenOrders({open, open});

    const AccountId account("A-1");
    EXPECT_FALSE(m_executor.PreflightOrder(account, Request(), {}).IsAllowed);
    // Compares the whole result, including the "no money" text, whereas the log line for this call
    // carries just the status.
    EXPECT_EQ(m_executor.SubmitOrder(account, Request(), {}), rejected);
    ModifyOrderTpSlRequest modify;
    modify.OrderId = OrderId("77");
    EXPECT_EQ(m_executor.ModifyOrderTpSl(account, modify, {}).Status, ModifyOrderTpSlStatus::StopsLevelViolated);
    CloseOrderRequest close;
    close.OrderId = OrderId("78");
    EXPECT_EQ(m_executor.CloseOrder(account, close, {}).Status, CloseOrderStatus::Timeout);
    EXPECT_EQ(m_executor.QueryOpenOrders(account, {}).size(), 2u);
    ASSERT_EQ(m_platform->ModifyRequests().size(), 1u);
    EXPECT_EQ(m_platform->ModifyRequests()[0], modify);
    ASSERT_EQ(m_platform->CloseRequests().size(), 1u);
    EXPECT_EQ(m_platform->CloseRequests()[0], close);  // sent unchanged, no time stamped

    struct Line {
        int id;
        std::string name;
        LogLevel level;
        std::string message;
    };
    const std::vector<Line> expected{
        {4, "OrderPreflighted", LogLevel::Information,
         "Preflighted order on A-1 for XAUUSD \u2192 Allowed=False Message=."},
        {1, "OrderSubmitted", LogLevel::Information, "Submitted order on A-1 for XAUUSD \u2192 Rejected."},
        {2, "ModifyOrderTpSlIssued", LogLevel::Information,
         "Issued ModifyOrderTpSl on A-1 for order 77 \u2192 StopsLevelViolated."},
        {3, "CloseOrderIssued", LogLevel::Information, "Issued CloseOrder on A-1 for order 78 \u2192 Timeout."},
        {5, "OpenOrdersQueried", LogLevel::Debug, "Queried open orders on A-1 \u2192 2 open."},
    };
    const auto entries = m_logger->Entries();
    // The loop indexes both lists by the same counter, so their sizes must agree first. It also
    // rules out extra entries.
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entries[i].EventId.Id, expected[i].id);
        EXPECT_EQ(entries[i].EventId.Name, expected[i].name);
        EXPECT_EQ(entries[i].Level, expected[i].level);
        EXPECT_EQ(entries[i].Message, expected[i].message);
        // A rejection or a timeout is an answer from the platform, so its entry carries no
        // exception.
        EXPECT_EQ(entries[i].Exception, nullptr);
    }
}

TEST_F(CommandExecutorTests, UnknownAccountFailsBeforeAnyPlatformCallAndPlatformFailuresPassUnlogged) {
    const AccountId other("B-9");
    const std::string message = "No platform registered for account 'B-9'.";
    // The lambdas capture by reference, which holds because they are run while the locals they use
    // are still alive.
    const std::vector<std::function<void()>> calls{
        [&] { m_executor.PreflightOrder(other, Request(), {}); },
        [&] { m_executor.SubmitOrder(other, Request(), {}); },
        [&] { m_executor.ModifyOrderTpSl(other, ModifyOrderTpSlRequest{}, {}); },
        [&] { m_executor.CloseOrder(other, CloseOrderRequest{}, {}); },
        [&] { m_executor.QueryOpenOrders(other, {}); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "no failure";
        } catch (const PlatformException& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    // The queued failure is met by the next SubmitOrder. It must reach the caller and leave no log
    // entry, which the count at the end confirms.
    m_platform->EnqueueFailure(FakePlatformOperation::PlaceOrder, std::runtime_error("socket gone"));
    EXPECT_THROW(m_executor.SubmitOrder(AccountId("A-1"), Request(), {}), std::runtime_error);
    m_platform->SetState(PlatformConnectionState::Disconnected);
    EXPECT_THROW(m_executor.QueryOpenOrders(AccountId("A-1"), {}), PlatformException);
    // A close on an account that is not connected is an answer, issued and logged as any other.
    EXPECT_EQ(m_executor.CloseOrder(AccountId("A-1"), CloseOrderRequest{}, {}).Status, CloseOrderStatus::Disconnected);
    std::stop_source stopped;
    stopped.request_stop();
    // The platform has to be connected again, because a query on a disconnected one throws
    // PlatformException, as seen above, and not the cancellation expected here.
    m_platform->SetState(PlatformConnectionState::Connected);
    // With the query held at the door, the token that is already stopped is what ends the call.
    auto door = m_platform->Block(FakePlatformOperation::QueryOpenOrders);
    EXPECT_THROW(m_executor.QueryOpenOrders(AccountId("A-1"), stopped.get_token()),
                 Norv::Base::OperationCanceledException);
    door->Release();
    // Preflight was tried only with the unknown account, so a count of zero shows that the lookup
    // failed before the platform was reached.
    EXPECT_EQ(m_platform->CallCount(FakePlatformOperation::PreflightOrder), 0u);
    EXPECT_EQ(m_logger->Count(), 1u);  // the issued close only
}

} // namespace
