/*
 * Checks what the session returns, logs and audits when strategy commands are passed through it to
 * a host. The fixture tests use the rig's real host with two connected fake accounts and follow a
 * strategy from no instance to detach. The scripted tests build their own session around
 * ScriptedHost, to get refusals without a reason, exceptions and parked stops. Expected events are
 * compared whole, stamp included: T0 marks those timed by the session's clock, AuditStamp those
 * timed by the audit log itself.
 */
#include "SessionTestSupport.h"

#include "Norv/Testing/Deadline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace Norv::SessionTesting;
using Engine::HedgingDirection;
using Engine::ManualCloseResult;
using Engine::ManualOpenResult;
using Engine::ManualOrderRejectReason;
using Engine::StopReason;
using Norv::Testing::RunWithDeadline;
using Svc::Logging::AuditEvent;
using None = std::nullopt_t;

// Starts each test with an initialized session and two connected accounts. The audit log is
// cleared last, so the events of adding the accounts do not show up in the trails under test.
class StrategyGatewayTests : public ::testing::Test {
protected:
    StrategyGatewayTests() {
        Session().Initialize();
        m_a = m_rig.AddConnected("Srv", "1");
        m_b = m_rig.AddConnected("Srv", "2");
        m_rig.Audit->Clear();
    }
    // Disposes the session while m_a and m_b are still held; the rig's destructor then calls
    // Dispose once more.
    ~StrategyGatewayTests() override { m_rig.Session->Dispose(); }

    Svc::GlobalSession& Session() { return *m_rig.Session; }
    // The same comma-separated form that the session writes in its audit property and log message,
    // first account first.
    std::string Ids() const { return m_a->AccountId().ToString() + ", " + m_b->AccountId().ToString(); }

    SessionRig m_rig;
    std::shared_ptr<FakePlatform> m_a, m_b;
};

// Every command of the gateway against the real host, and the exact trail it leaves.
TEST_F(StrategyGatewayTests, EachCommandLeavesItsAuditTrail) {
    // WhileTicking has no limit of its own, so the deadline is what ends the test if a command
    // hangs.
    RunWithDeadline([&] {
        const auto request = m_rig.HedgingRequest({m_a, m_b});
        // Grows next to the commands and is compared once at the end, so an extra event anywhere
        // makes the sizes differ.
        std::vector<AuditEvent> expected;
        // A property without a value, which is not the same as one holding an empty string.
        const std::optional<std::string> none;

        // Nothing runs: the host answers the manual commands itself, stop and detach do nothing.
        EXPECT_EQ(Session().ForceCloseManual(),
                  ManualCloseResult::Rejected(ManualOrderRejectReason::NoActiveStrategy, "no_active_instance"));
        // With no instance the detail stops after the equals sign and the property has no value. A
        // manual command leaves a pair of events: this request and then the host's answer.
        expected.push_back({T0, "ui.force_close_requested", "instanceId=", {{"instanceId", none}}});
        expected.push_back({T0,
                            "ui.force_close_rejected",
                            "reason=NoActiveStrategy",
                            {{"instanceId", none},
                             {"submitted", "false"},
                             {"reason", "NoActiveStrategy"},
                             {"detail", "no_active_instance"}}});
        EXPECT_EQ(Session().ForceOpenManual(HedgingDirection::ALongBShort),
                  ManualOpenResult::Rejected(ManualOrderRejectReason::NoActiveStrategy, "no_active_instance"));
        expected.push_back({T0, "ui.force_open_requested", "direction=ALongBShort",
                            {{"instanceId", none}, {"direction", "ALongBShort"}}});
        expected.push_back({T0,
                            "ui.force_open_rejected",
                            "direction=ALongBShort reason=NoActiveStrategy",
                            {{"instanceId", none},
                             {"direction", "ALongBShort"},
                             {"submitted", "false"},
                             {"reason", "NoActiveStrategy"},
                             {"detail", "no_active_instance"}}});
        Session().StopStrategy(StopReason::SingleLegOpenFailed);
        // Audited even though nothing ran. The stamp is AuditStamp because this event has no
        // properties of its own and is timed by the audit log.
        expected.push_back({AuditStamp, "strategy.stopped", "reason=SingleLegOpenFailed", {}});
        Session().DetachStrategy();
        expected.push_back({AuditStamp, "strategy.detached", "reason=explicit_detach", {}});

        // The host chooses the id, so the expected events from here on are built from the returned
        // value.
        const auto id = Session().StartHedgingStrategy(request);
        expected.push_back({T0,
                            "strategy.started",
                            "instanceId=" + id,
                            {{"type", "multi_account_hedge_arbitrage"},
                             {"accounts", Ids()},
                             {"symA", "XAUUSD"},
                             {"symB", "XAUUSD.m"},
                             {"templateId", "tpl-hedging-default"}}});
        // An assertion that ends the test, because the next line dereferences the pointer.
        ASSERT_NE(Session().CurrentConfig(), nullptr);
        EXPECT_EQ(Session().CurrentConfig()->Accounts, request.Config.Accounts);
        // Must be reached before the next commands, whose refusal text contains the status. It
        // happens without any advance of HostClock, so a plain wait is enough.
        ASSERT_TRUE(Eventually([&] { return m_rig.Host->CurrentStatus() == Engine::StrategyInstanceStatus::WaitingEntry; }));

        // Waiting for an entry: a close has nothing to close, an open goes out.
        const auto close = m_rig.WhileTicking([&] { return Session().ForceCloseManual(); });
        EXPECT_EQ(close, ManualCloseResult::Rejected(ManualOrderRejectReason::StatusNotEligible,
                                                     "strategy_status=WaitingEntry"));
        // Now an instance exists, so the id fills both the detail and the property. The stamp is
        // still T0, since WhileTicking advances the host's clock and leaves the session's alone.
        expected.push_back({T0, "ui.force_close_requested", "instanceId=" + id, {{"instanceId", id}}});
        expected.push_back({T0,
                            "ui.force_close_rejected",
                            "reason=StatusNotEligible",
                            {{"instanceId", id},
                             {"submitted", "false"},
                             {"reason", "StatusNotEligible"},
                             {"detail", "strategy_status=WaitingEntry"}}});
        // Accepted because the strategy is waiting for an entry. This moves it to Opening, the
        // state on which the next refusal depends.
        EXPECT_EQ(m_rig.WhileTicking([&] { return Session().ForceOpenManual(HedgingDirection::AShortBLong); }),
                  ManualOpenResult::Ok());
        expected.push_back({T0, "ui.force_open_requested", "direction=AShortBLong",
                            {{"instanceId", id}, {"direction", "AShortBLong"}}});
        // A submitted order keeps the reason and detail properties, but without values, so the
        // list has the same shape as for a refusal.
        expected.push_back({T0,
                            "ui.force_open_submitted",
                            "direction=AShortBLong",
                            {{"instanceId", id},
                             {"direction", "AShortBLong"},
                             {"submitted", "true"},
                             {"reason", none},
                             {"detail", none}}});
        // The set is opening now: another open is refused by the strategy.
        EXPECT_EQ(m_rig.WhileTicking([&] { return Session().ForceOpenManual(HedgingDirection::ALongBShort); }),
                  ManualOpenResult::Rejected(ManualOrderRejectReason::StatusNotEligible, "strategy_status=Opening"));
        expected.push_back({T0, "ui.force_open_requested", "direction=ALongBShort",
                            {{"instanceId", id}, {"direction", "ALongBShort"}}});
        expected.push_back({T0,
                            "ui.force_open_rejected",
                            "direction=ALongBShort reason=StatusNotEligible",
                            {{"instanceId", id},
                             {"direction", "ALongBShort"},
                             {"submitted", "false"},
                             {"reason", "StatusNotEligible"},
                             {"detail", "strategy_status=Opening"}}});

        // Detaching while the set is still opening is allowed: the session drops its configuration
        // and the host reports nothing running.
        Session().DetachStrategy();
        expected.push_back({AuditStamp, "strategy.detached", "reason=explicit_detach", {}});
        EXPECT_EQ(Session().CurrentConfig(), nullptr);
        EXPECT_FALSE(m_rig.Host->IsRunning());

        const auto actual = m_rig.Audit->Events();
        // Stops on a mismatch, as the loop below would otherwise read past the end of the shorter
        // list.
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // Compared one by one, so a failure names the position and the expected action instead
            // of printing two long lists.
            EXPECT_EQ(actual[i], expected[i]) << "event " << i << ": " << expected[i].Action;
        }
    });
}

TEST_F(StrategyGatewayTests, AStartNamesTheAccountsAndSymbolsAndASecondStartIsRefusedSilently) {
    RunWithDeadline([&] {
        Session().StartHedgingStrategy(m_rig.HedgingRequest({m_a, m_b}));
        // Event id 1002 is the log entry that the session writes when a start is requested; here
        // there must be exactly one.
        const auto starting = m_rig.Log->Single(1002);
        ASSERT_TRUE(starting.has_value());
        EXPECT_EQ(starting->Message,
                  "Starting hedging strategy with accounts [" + Ids() + "], symbols A=XAUUSD, B=XAUUSD.m.");
        EXPECT_EQ(starting->JoinScopes(), "op=StartHedgingStrategy accounts=" + Ids() + " symA=XAUUSD symB=XAUUSD.m");
        // Drops the event of the first start, so the check for an empty log below speaks for the
        // second attempt alone.
        m_rig.Audit->Clear();

        // Written as try and catch because the message is checked as well as the type.
        try {
            Session().StartHedgingStrategy(m_rig.HedgingRequest({m_a, m_b}));
            FAIL() << "a second start";
        } catch (const Norv::Base::InvalidOperationException& e) {
            EXPECT_STREQ(e.what(), "A strategy is already running.");
        }
        // Still one entry, so the second start was turned down before the point where the session
        // logs it. When the host itself refuses, as in the scripted test, the entry is written
        // first.
        EXPECT_EQ(m_rig.Log->ByEventId(1002).size(), 1u);
        EXPECT_TRUE(m_rig.Audit->Events().empty());
        // Ends the strategy that the first call left running before the fixture is torn down.
        Session().StopStrategy(StopReason::UserStop);
    });
}

// A host that answers as the test says, for the outcomes the real one cannot be made to give.
class ScriptedHost final : public Engine::IStrategyHost {
public:
    // These three have no default: calling an unset one throws std::bad_function_call, so a test
    // must set the answer before it sends the command.
    std::function<ManualOpenResult()> Open;
    std::function<ManualCloseResult()> Close;
    std::function<std::string()> Start;
    // Fails the stop when unset.
    std::optional<Engine::StopOutcome> StopAnswer;
    // Null by default, and the session then audits its commands without an instance id.
    std::shared_ptr<const Engine::ActiveInstanceInfo> Info;

    // Stays false even after a successful StartHedging, as the script keeps no state of its own.
    bool IsRunning() const override { return false; }
    std::optional<Engine::StrategyInstanceStatus> CurrentStatus() const override { return std::nullopt; }
    std::shared_ptr<const Engine::ActiveInstanceInfo> CurrentInstanceInfo() const override { return Info; }
    std::string StartHedging(const Engine::StartHedgingRequest&, std::stop_token) override { return Start(); }
    Engine::StopOutcome Stop(StopReason, std::stop_token) override {
        if (!StopAnswer) throw Norv::Base::InvalidOperationException("stop failed");
        return *StopAnswer;
    }
    // The commands from here that do nothing are present because the interface demands them.
    void Detach(std::stop_token) override {}
    void Pause(std::stop_token) override {}
    void Resume(std::stop_token) override {}
    void ConfirmEntry(std::stop_token) override {}
    ManualOpenResult ForceOpenManual(HedgingDirection, std::stop_token) override { return Open(); }
    ManualCloseResult ForceCloseManual(std::stop_token) override { return Close(); }
    Norv::Base::Decimal QueryFloatingPnl(std::stop_token) override { return {}; }
    std::shared_ptr<const LiveLegProfits> GetCurrentLiveLegProfits(std::stop_token) override { return nullptr; }
    void Reattach(const Engine::ReattachHedgingRequest&, const Engine::ReconstructedRuntimeState&,
                  std::stop_token) override {}
    void Dispose() override {}
};

TEST(StrategyGatewayScriptedTests, OddAnswersAndFailuresOfTheHostAreAuditedAsTheyCame) {
    SessionRig rig;
    auto host = std::make_shared<ScriptedHost>();
    // A second session beside the rig's own, sharing its stores and audit log but using the
    // scripted host. The rig's session gets no commands here, so the trail belongs to this one.
    Svc::GlobalSession session(rig.BrokerAccounts, rig.Templates, rig.Vault, rig.Factory, host, rig.Events,
                               std::make_shared<Svc::HedgingDefaultsProvider>(), rig.Clock, rig.Audit, rig.Guard,
                               rig.Modal, rig.Translator, rig.Log);

    // A refusal that carries no reason leaves nothing after the last equals sign.
    host->Open = [] { return ManualOpenResult{false, std::nullopt, std::string("odd")}; };
    session.ForceOpenManual(HedgingDirection::ALongBShort);
    // The request and the answer; the checks below look at the answer, at index 1.
    ASSERT_EQ(rig.Audit->Events().size(), 2u);
    EXPECT_EQ(rig.Audit->Events()[1].Detail, "direction=ALongBShort reason=");
    // The properties run instanceId, direction, submitted, reason, detail, so index 3 is the
    // reason. It is present but has no value.
    EXPECT_EQ(rig.Audit->Events()[1].Properties[3], (AuditEvent::Property{"reason", std::nullopt}));

    // A close that went out.
    rig.Audit->Clear();
    host->Close = [] { return ManualCloseResult::Ok(); };
    session.ForceCloseManual();
    // Info is unset, so no instance id appears in either event.
    EXPECT_EQ(rig.Audit->Events(),
              (std::vector<AuditEvent>{{T0, "ui.force_close_requested", "instanceId=", {{"instanceId", std::nullopt}}},
                                       {T0,
                                        "ui.force_close_submitted",
                                        "force_close ok",
                                        {{"instanceId", std::nullopt},
                                         {"submitted", "true"},
                                         {"reason", std::nullopt},
                                         {"detail", std::nullopt}}}}));

    // A failing command is audited as asked, never as answered.
    rig.Audit->Clear();
    host->Close = []() -> ManualCloseResult { throw Norv::Vorerev::Core::PlatformException("pump gone"); };
    // The host's exception reaches the caller unchanged. The request was audited before the host
    // was asked, which is why it alone remains in the log.
    EXPECT_THROW(session.ForceCloseManual(), Norv::Vorerev::Core::PlatformException);
    EXPECT_EQ(rig.Audit->Actions(), std::vector<std::string>{"ui.force_close_requested"});
    // A cancellation is treated like any other failure: it passes through and no answer is
    // audited.
    host->Open = []() -> ManualOpenResult { throw Norv::Base::OperationCanceledException(); };
    EXPECT_THROW(session.ForceOpenManual(HedgingDirection::AShortBLong), Norv::Base::OperationCanceledException);
    // The log was not cleared between the two commands, so both requests are listed, in the order
    // they were made.
    EXPECT_EQ(rig.Audit->Actions(), (std::vector<std::string>{"ui.force_close_requested", "ui.force_open_requested"}));

    // A failed start or stop audits nothing and leaves the configuration as it was.
    rig.Audit->Clear();
    host->Start = []() -> std::string { throw Norv::Base::InvalidOperationException("start failed"); };
    // The platforms are made on the spot and were not added to the session; the request carries
    // the objects themselves.
    EXPECT_THROW(session.StartHedgingStrategy(rig.HedgingRequest({std::make_shared<FakePlatform>(AccountId("x")),
                                                                  std::make_shared<FakePlatform>(AccountId("y"))})),
                 Norv::Base::InvalidOperationException);
    EXPECT_EQ(rig.Log->ByEventId(1002).size(), 1u) << "the start was logged before the host refused";
    // The configuration is kept only once the host has accepted the start, so a refused one leaves
    // none behind.
    EXPECT_EQ(session.CurrentConfig(), nullptr);
    // Now the start succeeds, which gives the session a configuration that the failing stop below
    // could lose.
    host->Start = [] { return std::string("SI-1"); };
    session.StartHedgingStrategy(rig.HedgingRequest({std::make_shared<FakePlatform>(AccountId("x")),
                                                     std::make_shared<FakePlatform>(AccountId("y"))}));
    rig.Audit->Clear();
    // StopAnswer was left unset, so the host throws. The configuration must survive, because the
    // strategy has not been stopped.
    EXPECT_THROW(session.StopStrategy(StopReason::UserStop), Norv::Base::InvalidOperationException);
    EXPECT_NE(session.CurrentConfig(), nullptr);
    EXPECT_TRUE(rig.Audit->Events().empty());
    // The rig disposes just its own session, so this one is disposed here, while the stores it
    // uses are still open.
    session.Dispose();
}

// A stop that could not close a leg hands it to the user: the session passes that on and its
// audit says so, naming the instance, instead of an end.
TEST(StrategyGatewayScriptedTests, AStopThatLeavesALegToTheUserIsAuditedAsParkedNotStopped) {
    // One outcome of the host's stop and the single audit event it must lead to.
    struct Case {
        const char* Name;
        Engine::StopOutcome Outcome;
        AuditEvent Expected;
    };
    // An ended stop is timed by the audit log and names no instance. A parked one is stamped by
    // the session's clock and carries the instance id and the reason as properties.
    const Case cases[] = {
        {"ended", Engine::StopOutcome::Ended, {AuditStamp, "strategy.stopped", "reason=UserStop", {}}},
        {"left to the user",
         Engine::StopOutcome::LeftToUser,
         {T0, "strategy.stop_parked", "reason=UserStop", {{"instanceId", "SI-7"}, {"reason", "UserStop"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh rig for each case, so its audit log holds the events of that case alone.
        SessionRig rig;
        auto host = std::make_shared<ScriptedHost>();
        host->StopAnswer = c.Outcome;
        // Supplies the id SI-7 that the parked event must name; the event for an ended stop does
        // not use it.
        host->Info = std::make_shared<const Engine::ActiveInstanceInfo>(Engine::ActiveInstanceInfo{"SI-7", {}});
        Svc::GlobalSession session(rig.BrokerAccounts, rig.Templates, rig.Vault, rig.Factory, host, rig.Events,
                                   std::make_shared<Svc::HedgingDefaultsProvider>(), rig.Clock, rig.Audit, rig.Guard,
                                   rig.Modal, rig.Translator, rig.Log);
        EXPECT_EQ(session.StopStrategy(StopReason::UserStop), c.Outcome);
        // The whole list is compared, so a parked stop must not also be audited as stopped.
        EXPECT_EQ(rig.Audit->Events(), std::vector<AuditEvent>{c.Expected});
        EXPECT_EQ(session.CurrentConfig(), nullptr);
        session.Dispose();
    }
}

} // namespace
