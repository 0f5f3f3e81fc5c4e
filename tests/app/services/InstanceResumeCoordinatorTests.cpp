// The resume coordinator over the real ledger (a database file), the real session, strategy host
// and runtime-state reconstructor over FakePlatforms, the scripted modal and the real language
// table.

#include "ParkedInstanceTestSupport.h"

#include "Norv/Base/Configuration.h"
#include "Norv/Base/ServiceCollection.h"
#include "Norv/Vorerev/App/Services/Session/SessionServicesModule.h"
#include "Norv/Vorerev/Core/PlatformException.h"
#include "Norv/Vorerev/Engine/Host/EngineModule.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4Module.h"
#include "Norv/Vorerev/State/StateServiceCollectionExtensions.h"

#include <gtest/gtest.h>

namespace {

using namespace Norv::ParkedTesting;
using Dialogs::ModalAlertKind;
using Norv::Vorerev::Core::PlatformException;
using Svc::InstanceResumeCoordinator;

// The trail entry of the parking dialog. A trail holds log entries, refreshes and dialogs in the
// order they happened: "log 4" is an entry with event id 4, and "log -" one without an id.
const std::string NeedsAttention = "modal Needs attention";

// Cuts a member out of serialized JSON by plain text search, to imitate a snapshot written before
// the member existed. The member must be present, its value must hold no comma, and another member
// must follow it. For example, removing "a" from {"a":1,"b":2} finds the name at index 1 and the
// comma at 6, erases six characters and leaves {"b":2}.
std::string WithoutMember(std::string json, const std::string& member) {
    const auto at = json.find("\"" + member + "\":");
    EXPECT_NE(at, std::string::npos) << member;
    const auto end = json.find(',', at);
    // The extra character is the comma after the value; left behind, it would make the rest
    // invalid JSON.
    json.erase(at, end - at + 1);
    return json;
}

// Counts the open-order queries to brokers A and B together. Zero shows that a resume was refused
// before either broker was asked, and two, after a complete check, means one query each. A leg C
// account is not part of the sum.
std::size_t Queries(ParkedRig& rig) {
    return rig.A->CallCount(FakePlatformOperation::QueryOpenOrders) + rig.B->CallCount(FakePlatformOperation::QueryOpenOrders);
}

// One collaborator at a time is replaced by an empty pointer while the other nine stay real, so
// the name in the exception can be traced to that one argument. The names stand in the order of
// the constructor's parameters, and the index passed to pick must follow the same order.
TEST(InstanceResumeCoordinatorTests, ConstructionNamesTheFirstMissingCollaborator) {
    ParkedRig rig;
    const char* names[] = {"instances", "executionSets", "orders", "session", "strategyHost",
                           "modal", "instancesService", "settings", "time", "logger"};
    for (int missing = 0; missing < 10; ++missing) {
        SCOPED_TRACE(names[missing]);
        // Value-initialising the type of a shared_ptr gives an empty pointer, so one lambda serves
        // all the interface types.
        auto pick = [&](int i, auto value) { return i == missing ? decltype(value){} : value; };
        try {
            InstanceResumeCoordinator coordinator(
                pick(0, std::shared_ptr<Repos::IStrategyInstancesRepository>(rig.Instances)),
                pick(1, std::shared_ptr<Repos::IExecutionSetsRepository>(rig.Sets)),
                pick(2, std::shared_ptr<Repos::IOrdersRepository>(rig.Orders)),
                pick(3, std::shared_ptr<Svc::IGlobalSession>(rig.Session)),
                pick(4, std::shared_ptr<Engine::IStrategyHost>(rig.Host)),
                pick(5, std::shared_ptr<Dialogs::IModalAlertService>(rig.Modal)),
                pick(6, std::shared_ptr<Svc::IStrategyInstancesService>(rig.Rows)),
                pick(7, std::shared_ptr<const App::ITranslator>(rig.Settings)),
                pick(8, std::shared_ptr<Base::ITimeProvider>(rig.Clock)),
                pick(9, std::shared_ptr<Base::ILogger>(rig.ResumeLog)));
            ADD_FAILURE() << "constructed";
        } catch (const Base::ArgumentNullException& e) {
            // Another type of exception is not caught here and fails the test as well.
            EXPECT_EQ(e.ParamName(), names[missing]);
        }
    }
}

// Every way a resume can end without a takeover, and the takeover whose refresh fails, one row
// each: the outcome or failure, the order of logs, refreshes and dialogs, and that nothing was
// written to the ledger.
TEST(InstanceResumeCoordinatorTests, EachRefusalAndFailureEndsAsDocumented) {
    // One row of the table. A resume either returns or throws: when it returns, Outcome is set and
    // Error stays "none"; when it throws, Outcome is empty and Error holds the kind of exception.
    struct Case {
        const char* Name;
        std::function<void(ParkedRig&)> Arrange;
        std::string Id = "SI-1";
        std::optional<InstanceResumeOutcome> Outcome;
        std::string Error = "none";
        std::vector<std::string> Trail;
        // The body of the one dialog, when one is shown.
        std::string Body;
        // Runs after the checks shared by all rows, on the same rig, for what is particular to one
        // row.
        std::function<void(ParkedRig&)> Verify = [](ParkedRig&) {};
    };
    // A complete hedged instance, for the rows where the requested id alone must cause the
    // refusal.
    const auto parked = [](ParkedRig& rig) { rig.SeedHedged("SI-1"); };
    const std::string versionLocked =
        "This instance was opened under a different strategy contract version. It is not safe for this build to "
        "silently take over its position, so it stays parked. Review the open positions and end it with the guarded "
        "close, or close them manually at the broker.";
    // Builds a row for an instance whose contract version is not the current one. Its
    // configuration is deliberately not JSON: were the snapshot read before the version was
    // checked, the row would end with log 7 and the other dialog. A missing version is logged as
    // -1, which is why the stamped number is passed separately.
    const auto versionRow = [&](const char* name, std::optional<int> version, int stamped) {
        return Case{name,
                    [version](ParkedRig& rig) { rig.SeedInstance("SI-1", "Paused", version, "not json"); },
                    "SI-1",
                    InstanceResumeOutcome::VersionLocked,
                    "none",
                    {"refresh SI-1", "log 1", "modal Cannot safely resume"},
                    versionLocked,
                    [stamped](ParkedRig& rig) {
                        EXPECT_TRUE(rig.ResumeLog->HasEvent(
                            1, "Resume gate: instance SI-1 version-locked (stamped " + std::to_string(stamped) +
                                   ", current 3); parked NeedsAttention without touching the broker."));
                        EXPECT_TRUE(rig.ResumeLog->ByEventId(7).empty()) << "the snapshot was not read";
                        EXPECT_EQ(Queries(rig), 0u);
                    }};
    };

    const std::vector<Case> cases = {
        {"a blank id is refused before anything is read", parked, "  ", std::nullopt, "ArgumentException(instanceId)",
         {}, "", [](ParkedRig& rig) { EXPECT_EQ(rig.ProbeInstances->Reads, 0); }},
        {"no such instance", parked, "SI-404", InstanceResumeOutcome::NotResumable, "none", {}, ""},
        {"an ended instance", [](ParkedRig& rig) { rig.SeedInstance("SI-1", "Finished"); }, "SI-1",
         InstanceResumeOutcome::NotResumable, "none", {}, ""},
        {"another instance is running",
         [](ParkedRig& rig) {
             // The host is already busy when Resume is called, so the request is turned down with
             // a dialog of its own and no broker query. The later row in which the host becomes
             // busy during the rebuild ends differently, as a failed takeover.
             rig.StartRunning();
             rig.SeedHedged("SI-1");
         },
         "SI-1", InstanceResumeOutcome::NotResumable, "none", {"modal Cannot resume"},
         "Another strategy is currently running. Stop it before resuming this one — only one strategy can run at a time.",
         [](ParkedRig& rig) { EXPECT_EQ(Queries(rig), 0u); }},
        versionRow("no contract version", std::nullopt, -1),
        versionRow("an older contract version", 2, 2),
        {"an unreadable configuration",
         [](ParkedRig& rig) { rig.SeedInstance("SI-1", "Paused", 3, R"({"accounts": )"); }, "SI-1",
         InstanceResumeOutcome::ParkedNeedsAttention, "none", {"log 7", "refresh SI-1", NeedsAttention},
         "The saved configuration for this instance could not be read, so it cannot be resumed automatically. It stays "
         "parked for manual handling.",
         [](ParkedRig& rig) {
             // Text that does not parse is logged as an error together with its exception. The
             // next row stores the JSON literal null, which does parse but yields no
             // configuration, so it ends with the same dialog and no log 7.
             const auto entry = rig.ResumeLog->Single(7);
             // Leaves just this lambda when the entry is absent, which is enough to keep the lines
             // below from dereferencing it.
             ASSERT_TRUE(entry);
             EXPECT_EQ(entry->Level, Base::LogLevel::Error);
             EXPECT_TRUE(entry->Exception);
             EXPECT_EQ(entry->Message,
                       "Resume gate: config snapshot unreadable for instance SI-1; parked NeedsAttention.");
         }},
        {"a configuration stored as null", [](ParkedRig& rig) { rig.SeedInstance("SI-1", "Paused", 3, "null"); },
         "SI-1", InstanceResumeOutcome::ParkedNeedsAttention, "none", {"refresh SI-1", NeedsAttention},
         "The saved configuration for this instance could not be read, so it cannot be resumed automatically. It stays "
         "parked for manual handling."},
        {"leg B's account is not connected",
         [](ParkedRig& rig) {
             rig.SeedHedged("SI-1");
             // Reconnecting counts as not connected: the gate does not wait for the link to
             // return, it parks the instance and leaves the next attempt to the user.
             rig.B->SetState(Abs::PlatformConnectionState::Reconnecting);
         },
         "SI-1", InstanceResumeOutcome::MissingAccounts, "none", {"refresh SI-1", "log 2", NeedsAttention},
         "A required hedging account is not connected. Connect both required accounts, then try Resume again. The "
         "instance stays parked until then.",
         [](ParkedRig& rig) {
             // Leg A is connected and must not be named; the list holds the missing account alone.
             EXPECT_TRUE(rig.ResumeLog->HasEvent(2, "Resume gate: instance SI-1 required accounts not connected (" +
                                                        rig.IdB() + "); parked NeedsAttention."));
             EXPECT_EQ(Queries(rig), 0u) << "no broker is asked";
         }},
        {"neither leg's account is usable",
         [](ParkedRig& rig) {
             auto config = rig.Config();
             // An account id the session does not know is treated like a known account that is
             // disconnected. With B disconnected too, both ids appear in one log entry, A first,
             // joined by a comma without a blank.
             config.Accounts->A->AccountInstanceId = "acct-gone";
             rig.SeedInstance("SI-1", "Paused", 3, Engine::HedgingConfigJson::Serialize(config));
             rig.B->SetState(Abs::PlatformConnectionState::Disconnected);
         },
         "SI-1", InstanceResumeOutcome::MissingAccounts, "none", {"refresh SI-1", "log 2", NeedsAttention},
         "A required hedging account is not connected. Connect both required accounts, then try Resume again. The "
         "instance stays parked until then.",
         [](ParkedRig& rig) {
             EXPECT_TRUE(rig.ResumeLog->HasEvent(2, "Resume gate: instance SI-1 required accounts not connected (acct-gone," +
                                                        rig.IdB() + "); parked NeedsAttention."));
         }},
        {"a broker's open orders cannot be read",
         [](ParkedRig& rig) {
             rig.SeedHedged("SI-1");
             // The failure is placed on B, the second broker asked, so that the count of A's
             // queries can show the order.
             rig.B->EnqueueFailure(FakePlatformOperation::QueryOpenOrders, PlatformException("link lost"));
         },
         "SI-1", InstanceResumeOutcome::ParkedNeedsAttention, "none", {"log 6", "refresh SI-1", NeedsAttention},
         "The broker state could not be verified, so a safe takeover cannot be proven. The instance stays parked.",
         [](ParkedRig& rig) {
             const auto entry = rig.ResumeLog->Single(6);
             ASSERT_TRUE(entry);
             EXPECT_TRUE(entry->Exception);
             EXPECT_EQ(entry->Message,
                       "Resume gate: reconstruction inputs failed for instance SI-1; parked NeedsAttention.");
             // One after another: A was asked before B failed.
             EXPECT_EQ(rig.A->CallCount(FakePlatformOperation::QueryOpenOrders), 1u);
         }},
        {"the ledger's sets cannot be read",
         [](ParkedRig& rig) {
             rig.SeedHedged("SI-1");
             // A failed read of the ledger takes the same way out as a failed broker query: the
             // same log entry 6, and the same dialog although its text speaks of the broker.
             rig.ProbeSets->FailList = true;
         },
         "SI-1", InstanceResumeOutcome::ParkedNeedsAttention, "none", {"log 6", "refresh SI-1", NeedsAttention},
         "The broker state could not be verified, so a safe takeover cannot be proven. The instance stays parked."},
        {"an unclean state",
         [](ParkedRig& rig) {
             // The set is stored as Hedging but has a row for leg A alone, and broker A still
             // lists that order. Ledger and broker agree about A, so the missing leg B is what
             // makes the state unclean.
             rig.SeedInstance("SI-1", "Paused");
             rig.SeedSet("SI-1", "SI-1-set-1", 1, "Hedging");
             rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), "Opened", "7001");
             rig.A->SetOpenOrders({ParkedRig::OpenAt("7001", Abs::OrderSide::Buy)});
         },
         "SI-1", InstanceResumeOutcome::ParkedNeedsAttention, "none", {"refresh SI-1", "log 4", NeedsAttention},
         "The program cannot prove a safe takeover (SingleLegMissing). The instance stays parked — review the open "
         "positions and either close them at the broker or use the guarded End.",
         [](ParkedRig& rig) {
             // The log carries the reason and its detail, naming the set and the leg; the dialog
             // shows the user the reason alone.
             EXPECT_TRUE(rig.ResumeLog->HasEvent(4, "Resume gate: instance SI-1 Unclean (SingleLegMissing — Hedging set "
                                                    "SI-1-set-1 missing leg B); parked NeedsAttention."));
             EXPECT_FALSE(rig.Host->IsRunning());
         }},
        {"another instance starts while the state is rebuilt",
         [](ParkedRig& rig) {
             rig.SeedHedged("SI-1");
             // The hook fires when the ledger's orders are listed, which comes after the gate has
             // checked that nothing is running. The host is therefore free at that check and taken
             // by the time of the takeover, so the refusal has to come from the host itself.
             rig.ProbeOrders->OnList = [&rig] {
                 rig.ProbeOrders->OnList = nullptr;
                 rig.StartRunning();
             };
         },
         "SI-1", InstanceResumeOutcome::ParkedNeedsAttention, "none", {"log 5", "refresh SI-1", NeedsAttention},
         "Re-attaching to the running position failed. The instance stays parked so nothing is mismanaged.",
         [](ParkedRig& rig) {
             const auto entry = rig.ResumeLog->Single(5);
             ASSERT_TRUE(entry);
             EXPECT_EQ(entry->Message, "Resume gate: ReattachAsync threw for instance SI-1; parked NeedsAttention.");
             EXPECT_EQ(ErrorKind(entry->Exception), "InvalidOperationException");
             // The instance that got in first keeps running; the failed takeover must neither stop
             // nor replace it.
             EXPECT_TRUE(rig.Host->IsRunning());
             EXPECT_NE(rig.Host->CurrentInstanceInfo()->InstanceId, "SI-1");
         }},
        {"a stop during the broker queries",
         [](ParkedRig& rig) {
             rig.SeedHedged("SI-1");
             // A cancellation is not a broker failure: it passes through to the caller with no log
             // entry, refresh or dialog, whereas the PlatformException in an earlier row parks the
             // instance.
             rig.A->EnqueueFailure(FakePlatformOperation::QueryOpenOrders, Base::OperationCanceledException());
         },
         "SI-1", std::nullopt, "OperationCanceledException", {}, ""},
        {"the instance cannot be read",
         [](ParkedRig& rig) {
             rig.SeedHedged("SI-1");
             // Without the row there is nothing to judge or park, so the exception reaches the
             // caller and the trail stays empty.
             rig.ProbeInstances->FailGetById = true;
         },
         "SI-1", std::nullopt, "IOException", {}, ""},
        {"the refresh of a parking path fails",
         [](ParkedRig& rig) {
             // Version 2 leads into the version-locked path, whose first step is the refresh. When
             // that throws, neither log 1 nor the dialog follows, as the trail of a single entry
             // shows.
             rig.SeedInstance("SI-1", "Paused", 2);
             rig.Rows->FailRefreshes = 1;
         },
         "SI-1", std::nullopt, "IOException", {"refresh SI-1"}, ""},
        {"a refusal's dialog cannot be shown",
         [](ParkedRig& rig) {
             rig.SeedInstance("SI-1", "Paused", 2);
             // The dialog is the last step of the path, so the refresh and log 1 have already
             // happened when it fails. The request is recorded before the failure, which is why a
             // body is still expected.
             rig.Modal->Fail(Base::InvalidOperationException("no window"));
         },
         "SI-1", std::nullopt, "InvalidOperationException", {"refresh SI-1", "log 1", "modal Cannot safely resume"},
         versionLocked},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ParkedRig rig;
        c.Arrange(rig);
        // Taken after Arrange, so the seeded rows belong to the baseline and a difference later on
        // comes from the resume.
        const auto before = rig.Image("SI-1");
        std::optional<InstanceResumeOutcome> outcome;
        std::exception_ptr error;
        try {
            outcome = rig.Coordinator->Resume(c.Id, rig.Stop.get_token());
        } catch (...) {
            // Keeps whatever was thrown so that one comparison handles both kinds of row; with no
            // exception ErrorKind gives "none".
            error = std::current_exception();
        }
        EXPECT_EQ(ErrorKind(error), c.Error);
        EXPECT_EQ(outcome, c.Outcome);
        EXPECT_EQ(rig.Trail(), c.Trail);
        const auto requests = rig.Modal->Requests();
        // An empty Body stands for no dialog, so a row also fails when an unexpected one appears.
        EXPECT_EQ(requests.size(), c.Body.empty() ? 0u : 1u);
        if (!requests.empty()) {
            EXPECT_EQ(requests[0].Body.toStdString(), c.Body);
            EXPECT_EQ(requests[0].PrimaryLabel, QStringLiteral("OK"));
            // The dialog informs and offers no choice: a single OK and no second button.
            EXPECT_FALSE(requests[0].SecondaryLabel);
            EXPECT_EQ(requests[0].Kind, ModalAlertKind::NeedsAttention);
        }
        EXPECT_EQ(rig.Image("SI-1"), before) << "a resume that takes nothing over writes nothing";
        // The writes are counted as well as the images compared, because a write that stored the
        // same values again would leave the image unchanged.
        EXPECT_EQ(rig.ProbeInstances->Writes + rig.ProbeSets->Writes + rig.ProbeOrders->Writes + rig.ProbeEvents->Writes, 0);
        EXPECT_EQ(rig.A->CallCount(FakePlatformOperation::CloseOrder) + rig.A->CallCount(FakePlatformOperation::PlaceOrder) +
                      rig.B->CallCount(FakePlatformOperation::CloseOrder) + rig.B->CallCount(FakePlatformOperation::PlaceOrder),
                  0u);
        c.Verify(rig);
    }
}

// Resuming the instance that is already running gives the same outcome as resuming while another
// one runs, but here there is nothing to tell the user: no dialog, log entry or refresh, and the
// instance goes on running.
TEST(InstanceResumeCoordinatorTests, TheInstanceAlreadyRunningIsNotResumableWithoutADialog) {
    ParkedRig rig;
    const auto id = rig.StartRunning();
    EXPECT_EQ(rig.Coordinator->Resume(id), InstanceResumeOutcome::NotResumable);
    EXPECT_TRUE(rig.Modal->Requests().empty());
    EXPECT_TRUE(rig.Trail().empty());
    EXPECT_TRUE(rig.RunsInstance(id));
}

// A snapshot from before the entry-quality guard runs with the guard on.
TEST(InstanceResumeCoordinatorTests, ACleanFlatInstanceIsTakenOverWithItsNormalisedConfiguration) {
    ParkedRig rig;
    auto config = rig.Config();
    // Switched off before the member is cut from the text. If the cut failed, the snapshot would
    // still say false, so the guard found on at the end can come from nothing but the
    // normalisation of a snapshot that lacks the member.
    config.EntryRule->EntryQualityGuardEnabled = false;
    rig.SeedInstance("SI-1", "Paused", 3,
                     WithoutMember(Engine::HedgingConfigJson::Serialize(config), "entryQualityGuardEnabled"));
    rig.SeedSet("SI-1", "SI-1-set-1", 1, "Closed");
    rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), "Closed", "7001");
    rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-B", "B", rig.IdB(), "Closed", "8001");
    // The baseline for the comparison at the end: the takeover of a flat instance must add no
    // write to these three tables.
    const auto writes = rig.ProbeInstances->Writes + rig.ProbeSets->Writes + rig.ProbeOrders->Writes;

    EXPECT_EQ(rig.Coordinator->Resume("SI-1"), InstanceResumeOutcome::Reattached);

    ASSERT_TRUE(rig.RunsInstance("SI-1"));
    EXPECT_TRUE(rig.Host->CurrentInstanceInfo()->Config.EntryRule->EntryQualityGuardEnabled);
    EXPECT_EQ(rig.Trail(), (std::vector<std::string>{"log 3", "refresh SI-1"}));
    EXPECT_TRUE(rig.ResumeLog->HasEvent(3, "Resume gate: instance SI-1 reattached (CleanFlat)."));
    // Both brokers are asked although the ledger shows no open leg, since a flat ledger alone does
    // not prove that the accounts are flat.
    EXPECT_EQ(rig.A->CallCount(FakePlatformOperation::QueryOpenOrders), 1u);
    EXPECT_EQ(rig.B->CallCount(FakePlatformOperation::QueryOpenOrders), 1u);
    EXPECT_TRUE(rig.Modal->Requests().empty());
    EXPECT_EQ(rig.ProbeInstances->Writes + rig.ProbeSets->Writes + rig.ProbeOrders->Writes, writes);
}

TEST(InstanceResumeCoordinatorTests, ACleanIntactInstanceIsTakenOverWithItsOpenSet) {
    ParkedRig rig;
    rig.SeedHedged("SI-1");

    EXPECT_EQ(rig.Coordinator->Resume("SI-1"), InstanceResumeOutcome::Reattached);

    ASSERT_TRUE(rig.RunsInstance("SI-1"));
    EXPECT_TRUE(rig.ResumeLog->HasEvent(3, "Resume gate: instance SI-1 reattached (CleanIntact)."));
    // The host may reach this status only after Resume has returned, so it is polled for instead
    // of being read once.
    EXPECT_TRUE(Eventually([&] { return rig.Host->CurrentStatus() == Engine::StrategyInstanceStatus::Hedging; }));
    EXPECT_EQ(rig.ProbeInstances->Writes + rig.ProbeSets->Writes + rig.ProbeOrders->Writes + rig.ProbeEvents->Writes, 0);
}

// A close given up (B's close failed, then the user closed B at the terminal) is settled by the
// gate's own read of the broker: gone, it is booked closed with the figures of the broker's record
// and the instance resumes flat; still listed, or gone with a record that could not be read, it
// stays parked for the user and nothing is written.
TEST(InstanceResumeCoordinatorTests, AGivenUpCloseIsBookedWithTheBrokersFiguresOrKeepsTheInstanceParked) {
    // What broker B can say about ticket 8001: gone with a readable record, still listed among the
    // open orders, or gone while the query for its record fails.
    enum class Broker { Closed, StillOpen, RecordUnread };
    struct Case {
        const char* Name;
        Broker AtBroker;
        InstanceResumeOutcome Outcome;
        std::string StoredStatus;
        std::vector<std::string> Trail;
    };
    const std::vector<Case> cases{
        {"gone from the broker", Broker::Closed, InstanceResumeOutcome::Reattached, "Closed",
         {"log 8", "log 3", "refresh SI-1"}},
        {"still open at the broker", Broker::StillOpen, InstanceResumeOutcome::ParkedNeedsAttention, "CloseFailed",
         {"refresh SI-1", "log 4", NeedsAttention}},
        {"gone, its record unread", Broker::RecordUnread, InstanceResumeOutcome::ParkedNeedsAttention, "CloseFailed",
         {"refresh SI-1", "log 4", NeedsAttention}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ParkedRig rig;
        rig.SeedInstance("SI-1", "Paused");
        rig.SeedSet("SI-1", "SI-1-set-1", 1, "Cancelled");
        rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), "Closed", "7001");
        // The row as seeded is kept, to prove later that the parked cases leave every field of it
        // unchanged.
        const auto given = rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-B", "B", rig.IdB(), "CloseFailed", "8001");
        if (c.AtBroker == Broker::StillOpen) rig.B->SetOpenOrders({ParkedRig::OpenAt("8001", Abs::OrderSide::Sell)});
        if (c.AtBroker == Broker::RecordUnread) {
            // The queued failure meets the first query for the record. The handler set below would
            // answer a second one, so the parked outcome together with the count of one at the end
            // shows that the gate does not ask again.
            rig.B->EnqueueFailure(FakePlatformOperation::QueryClosedOrder, PlatformException("history timed out"));
        }
        rig.B->SetClosedOrderHandler([](const Norv::Vorerev::Core::OrderId& ticket) -> std::optional<Abs::CloseOrderResult> {
            // A record is given for B's own ticket alone; a query with another number would find
            // nothing and the figures would be missing.
            if (ticket != Norv::Vorerev::Core::OrderId("8001")) return std::nullopt;
            return Abs::CloseOrderResult::Closed(D("0.10"), D("2000.40"), D("-4.00"), T0 + TimeSpan::FromMinutes(12),
                                                 D("-0.70"), D("0"));
        });
        // Moves the clock past the record's own close time of T0 + 12 minutes, so the two times
        // can be told apart. The ledger must hold T0 + 30 minutes, the moment at which the gate
        // booked the close, while price, profit and commission come from the record.
        rig.Clock->Advance(TimeSpan::FromMinutes(30));

        EXPECT_EQ(rig.Coordinator->Resume("SI-1"), c.Outcome);

        EXPECT_EQ(rig.Trail(), c.Trail);
        const auto stored = rig.Leg("SI-1-set-1-B");
        EXPECT_EQ(stored.Status, c.StoredStatus);
        if (c.AtBroker == Broker::Closed) {
            // What the ledger knew stays; the close takes the figures of the broker's record.
            EXPECT_EQ(stored.ClosedAt, T0 + TimeSpan::FromMinutes(30));
            EXPECT_EQ(stored.FilledPrice, given.FilledPrice);
            EXPECT_EQ(stored.ClosePrice, D("2000.40"));
            EXPECT_EQ(stored.Profit, D("-4.00"));
            EXPECT_EQ(stored.Commission, D("-0.70"));
            EXPECT_TRUE(rig.RunsInstance("SI-1"));
            EXPECT_TRUE(rig.ResumeLog->HasEvent(8, "Resume gate: order SI-1-set-1-B of instance SI-1 was 'CloseFailed' "
                                                   "and is no longer open at its broker; booked Closed."));
        } else {
            EXPECT_EQ(stored, given);
            EXPECT_FALSE(rig.Host->IsRunning());
        }
        if (c.AtBroker == Broker::StillOpen) {
            EXPECT_TRUE(rig.ResumeLog->HasEvent(4, "Resume gate: instance SI-1 Unclean (BrokerPositionStillOpen — ledger "
                                                   "flat but ticket 8001 on " + rig.IdB() +
                                                   " is still open at broker); parked NeedsAttention."));
        }
        // An order still listed as open settles the question, so its closed record is not asked
        // for; in the other two cases it is asked for once.
        EXPECT_EQ(rig.B->CallCount(FakePlatformOperation::QueryClosedOrder), c.AtBroker == Broker::StillOpen ? 0u : 1u);
        // The gate only reads from the broker here: even for the order still open after a failed
        // close it sends no new close request.
        EXPECT_EQ(rig.B->CallCount(FakePlatformOperation::CloseOrder), 0u);
    }
}

// The host drives the instance once it took it over: a failing refresh must not report it parked.
TEST(InstanceResumeCoordinatorTests, AFailingRefreshAfterTheTakeoverStaysReattached) {
    ParkedRig rig;
    rig.SeedInstance("SI-1", "Paused");
    rig.Rows->FailRefreshes = 1;

    EXPECT_EQ(rig.Coordinator->Resume("SI-1"), InstanceResumeOutcome::Reattached);

    EXPECT_TRUE(rig.RunsInstance("SI-1"));
    // The final entry is the warning about the failed refresh, which has no event id. It follows
    // log 3, so the takeover was already recorded when the refresh failed, and no parking steps
    // come after it.
    EXPECT_EQ(rig.Trail(), (std::vector<std::string>{"log 3", "refresh SI-1", "log -"}));
    EXPECT_TRUE(rig.ResumeLog->ByEventId(5).empty());
    EXPECT_TRUE(rig.Modal->Requests().empty());
    const auto warnings = rig.ResumeLog->ByLevel(Base::LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].Exception);
}

TEST(InstanceResumeCoordinatorTests, LegCJoinsOnlyWhenEnabledAndConnectedAndNeverBlocksTheGate) {
    // A row varies whether leg C is enabled and how its account is linked; QueriesOfC is the
    // number of open-order queries its broker must then receive.
    struct Case {
        const char* Name;
        bool Enabled;
        Abs::PlatformConnectionState State;
        std::size_t QueriesOfC;
    };
    const std::vector<Case> cases = {
        {"enabled and connected", true, Abs::PlatformConnectionState::Connected, 1},
        {"enabled, disconnected", true, Abs::PlatformConnectionState::Disconnected, 0},
        {"disabled", false, Abs::PlatformConnectionState::Connected, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ParkedRig rig;
        const auto legC = rig.Connect("Srv-C", "3003");
        auto config = rig.Config();
        config.Accounts->C = Engine::OptionalLegAccountConfig{c.Enabled, legC->AccountId().ToString(), "XAUUSD",
                                                              D("0.10")};
        rig.SeedInstance("SI-1", "Paused", 3, Engine::HedgingConfigJson::Serialize(config));
        // The state is changed after the account id has gone into the configuration, so the
        // disconnected case still refers to an account the session knows.
        legC->SetState(c.State);

        const auto outcome = rig.Coordinator->Resume("SI-1");

        EXPECT_EQ(legC->CallCount(FakePlatformOperation::QueryOpenOrders), c.QueriesOfC);
        // Legs A and B are each queried once whatever the state of C.
        EXPECT_EQ(Queries(rig), 2u);
        EXPECT_TRUE(rig.ResumeLog->ByEventId(2).empty()) << "leg C never makes the accounts gate refuse";
        if (c.Enabled && c.State != Abs::PlatformConnectionState::Connected) {
            // The gate hands the host A and B alone; the host itself insists on an enabled leg C.
            EXPECT_EQ(outcome, InstanceResumeOutcome::ParkedNeedsAttention);
            // Event 5 alone shows where the refusal came from: the gate raised neither its
            // accounts entry nor an unclean state, and the takeover itself threw.
            EXPECT_EQ(rig.ResumeLog->Ids(), (std::vector<int>{5}));
        } else {
            EXPECT_EQ(outcome, InstanceResumeOutcome::Reattached);
            EXPECT_TRUE(rig.RunsInstance("SI-1"));
        }
    }
}

// Builds the container from the real state, platform, engine and session modules without the rig,
// to show that both services can be resolved with all they depend on. The clock, vault, audit log,
// dialogs and translator are registered by hand first. Only construction is checked; neither
// service is called.
TEST(ParkedInstanceRegistration, TheSessionModuleRegistersTheEndGuardAndTheResumeCoordinator) {
    // Declared before the vault whose files it holds, so it is destroyed after it.
    Norv::Testing::TempDir folder{"norv-parked-registration"};
    auto clock = std::make_shared<Base::ManualTimeProvider>(T0);
    auto vault = std::make_shared<Vorerev::Credentials::CredentialVault>(
        (folder / "vault.db").string(),
        std::make_shared<Vorerev::Credentials::AesGcmDataProtector>((folder / "vault.key").string()), clock,
        Base::NullLogger());
    Base::ServiceCollection services;
    const Base::Configuration configuration;
    services.AddSingletonInstance<Base::ITimeProvider>(clock);
    services.AddSingletonInstance<Vorerev::Credentials::ICredentialVault>(vault);
    services.AddSingletonInstance<Svc::Logging::IAuditLog>(std::make_shared<RecordingAuditLog>());
    services.AddSingletonInstance<Dialogs::IModalAlertService>(std::make_shared<Norv::Testing::ScriptedModalAlerts>());
    services.AddSingletonInstance<App::ITranslator>(std::make_shared<Norv::Testing::FakeTranslator>());
    Vorerev::State::AddStateModule(services, configuration);
    Vorerev::Platforms::Mt4::AddMt4PlatformModule(services, configuration);
    Vorerev::Engine::AddEngineModule(services);
    Svc::AddSessionServicesModule(services, configuration);
    {
        // The inner scope ends the provider and the two resolved services before the vault is
        // disposed, so nothing built on the vault outlives it here.
        const auto provider = services.BuildServiceProvider();
        const auto guard = provider->GetRequiredService<Svc::IInstanceEndGuard>();
        const auto coordinator = provider->GetRequiredService<Svc::IInstanceResumeCoordinator>();
        // The cast looks behind the interface: a different implementation registered under it
        // would resolve but give a null pointer here.
        EXPECT_NE(dynamic_cast<Svc::InstanceEndGuard*>(guard.get()), nullptr);
        EXPECT_NE(dynamic_cast<InstanceResumeCoordinator*>(coordinator.get()), nullptr);
        EXPECT_EQ(guard, provider->GetRequiredService<Svc::IInstanceEndGuard>()) << "one for the process";
        EXPECT_EQ(coordinator, provider->GetRequiredService<Svc::IInstanceResumeCoordinator>());
        provider->Dispose();
    }
    vault->Dispose();
}

} // namespace
