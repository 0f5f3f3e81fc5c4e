// The end guard over the real ledger (a database file), the real session and host over
// FakePlatforms, the scripted modal and the real language table.

#include "ParkedInstanceTestSupport.h"

#include "Norv/Vorerev/Core/PlatformException.h"
#include "Norv/Vorerev/Engine/Runtime/HeldEnd.h"
#include "Norv/Testing/CloseContract.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace Norv::ParkedTesting;
using Dialogs::ModalAlertKind;
using Dialogs::ModalAlertResult;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::Core::PlatformException;
using Svc::InstanceEndGuard;

// The rig's trail writes a shown dialog as "modal " plus its title, so these constants are
// compared with trail entries, not with the title itself.
const std::string DecisionTitle = "modal This instance still has open positions";
const std::string IncompleteTitle = "modal Not fully closed";
// Half an hour after the seeded instant T0. Tests move the clock here so that a time written by
// the End can be told from one that was seeded.
const Instant Later = T0 + TimeSpan::FromMinutes(30);

// A parked instance, stored "Hedging", whose set holds leg A (ticket 7001) and leg B (8001).
void SeedParked(ParkedRig& rig) { rig.SeedHedged("SI-1", "Hedging"); }

// Builds the guard ten times, each time with one other collaborator null, and expects the
// exception to carry that parameter's name.
TEST(InstanceEndGuardTests, ConstructionNamesTheFirstMissingCollaborator) {
    ParkedRig rig;
    // The order must match the indices given to pick below, since the same number selects both the
    // null argument and the expected name.
    const char* names[] = {"instances", "orders", "events", "session", "closer", "modal",
                           "instancesService", "settings", "time", "logger"};
    for (int missing = 0; missing < 10; ++missing) {
        SCOPED_TRACE(names[missing]);
        // Gives an empty pointer for the index under test and the real one otherwise. The explicit
        // shared_ptr conversions at the calls make decltype(value) the interface type the
        // constructor is given.
        auto pick = [&](int i, auto value) { return i == missing ? decltype(value){} : value; };
        try {
            InstanceEndGuard guard(pick(0, std::shared_ptr<Repos::IStrategyInstancesRepository>(rig.Instances)),
                                   pick(1, std::shared_ptr<Repos::IOrdersRepository>(rig.Orders)),
                                   pick(2, std::shared_ptr<Repos::IStrategyEventsRepository>(rig.Events)),
                                   pick(3, std::shared_ptr<Svc::IGlobalSession>(rig.Session)),
                                   pick(4, std::shared_ptr<Svc::IInstanceLegCloser>(rig.Closer)),
                                   pick(5, std::shared_ptr<Dialogs::IModalAlertService>(rig.Modal)),
                                   pick(6, std::shared_ptr<Svc::IStrategyInstancesService>(rig.Rows)),
                                   pick(7, std::shared_ptr<const App::ITranslator>(rig.Settings)),
                                   pick(8, std::shared_ptr<Base::ITimeProvider>(rig.Clock)),
                                   pick(9, std::shared_ptr<Base::ILogger>(rig.GuardLog)));
            // Reached only if the constructor accepted the null; without this line such a run
            // would pass in silence.
            ADD_FAILURE() << "constructed";
        } catch (const Base::ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), names[missing]);
        }
    }
}

// Every way an End can fail, one row each: what it returns or throws, the order of its logs,
// dialogs, closes and refreshes, and what stays in the ledger.
TEST(InstanceEndGuardTests, EachFailureEndsAsDocumented) {
    // One row of the table. Outcome and Error exclude each other: a row that returns has an
    // Outcome and the Error "none", a row that throws has no Outcome and names the exception.
    // StoredStatus is that of SI-1 after the End, and Verify does nothing unless a row gives its
    // own checks.
    struct Case {
        const char* Name;
        std::function<void(ParkedRig&)> Arrange;
        std::string Id = "SI-1";
        std::optional<GuardedEndOutcome> Outcome;
        std::string Error = "none";
        std::vector<std::string> Trail;
        std::string StoredStatus;
        std::function<void(ParkedRig&)> Verify = [](ParkedRig&) {};
    };
    // Builds the trail shared by the Ends that leave a leg open: the decision, the steps given for
    // the legs, then the refresh, the second dialog and log 4. With {"log 7"} it gives five
    // entries. The order matters: the screens are refreshed before the user reads that the
    // instance stays parked.
    const auto incomplete = [](std::vector<std::string> legSteps) {
        std::vector<std::string> trail{DecisionTitle};
        trail.insert(trail.end(), legSteps.begin(), legSteps.end());
        for (const char* step : {"refresh SI-1", IncompleteTitle.c_str(), "log 4"}) trail.push_back(step);
        return trail;
    };
    // Each refusal is reported in the ledger as the engine reports one, tried the instance's
    // close-failure count of times (3) the close back-off apart; after the last the leg is left
    // refused with the broker's words.
    const auto refusedThrice = [](ParkedRig& rig, const std::string& role, const std::string& status) {
        // Takes every close failure of the instance, whatever its leg, so the helper fits only
        // scenes where a single leg is refused. The ASSERT leaves just this lambda, which keeps
        // the indexing below within the three reports.
        const auto reports = rig.LedgerPayloads("SI-1", "order.close_failed");
        ASSERT_EQ(reports.size(), 3u);
        for (int attempt = 1; attempt <= 3; ++attempt) {
            // For a rejected leg B the second report must hold
            // "role":"B","status":"Rejected","attempts":2,"max":3. The reports are expected in the
            // order they were tried, and other fields of the payload are not looked at.
            EXPECT_NE(reports[attempt - 1].find(R"("role":")" + role + R"(","status":")" + status + R"(","attempts":)" +
                                                std::to_string(attempt) + R"(,"max":3)"),
                      std::string::npos)
                << reports[attempt - 1];
        }
        // Seeded leg ids are the set's id, a dash and the role, so role B gives SI-1-set-1-B.
        const auto leg = rig.Leg("SI-1-set-1-" + role);
        EXPECT_EQ(leg.Status, "CloseFailed");
        EXPECT_EQ(leg.FailureCode, status);
    };
    // The pop-up after a refusal gives the broker's words first, as the leg's row holds them.
    const auto saysWhatTheBrokerSaid = [](ParkedRig& rig, const std::string& legId) {
        // The expected text is built from the stored message instead of a literal, so the check
        // also serves answers for which a row names no words. With "Off quotes" stored, the body
        // starts "The broker said: Off quotes. Some legs could not be closed"; with none or only
        // blanks it is the plain text.
        const auto words = rig.Leg(legId).FailureMessage;
        const QString plain = QStringLiteral("Some legs could not be closed at the broker, so the instance was NOT ended — it "
                                             "stays parked so the position is never silently abandoned. Resolve the legs "
                                             "and try again.");
        const QString expected = words && !QString::fromStdString(*words).trimmed().isEmpty()
                                     ? QStringLiteral("The broker said: ") + QString::fromStdString(*words).trimmed() +
                                           QStringLiteral(". ") + plain
                                     : plain;
        // The last request is the one to check, as the decision dialog came before it.
        EXPECT_EQ(rig.Modal->Requests().back().Body.toStdString(), expected.toStdString());
    };
    // Makes a row in which leg A closes and the broker gives leg B the same answer on each try.
    // The status is the failure code expected on the leg and in its reports; words are given only
    // where the broker's own message is known.
    const auto brokerAnswers = [&](const char* name, Abs::CloseOrderResult answer, const char* status,
                                   const char* words = nullptr) {
        // The lambdas inside the row hold copies of the answer, the words and the two helpers,
        // because they run later, from the loop over the table.
        return Case{
            name,
            [answer](ParkedRig& rig) {
                // Leg B's ticket alone gets a scripted answer. Ticket 7001 has none, so it takes
                // the rig's usual one, which closes the leg.
                SeedParked(rig);
                rig.BrokerCloses["8001"] = answer;
            },
            "SI-1",
            GuardedEndOutcome::CloseAllIncomplete,
            "none",
            incomplete({"close 7001", "close 8001", "close 8001", "close 8001", "log 7"}),
            "Paused",
            [status, words, refusedThrice, saysWhatTheBrokerSaid](ParkedRig& rig) {
                // Without words only the code is checked here; the dialog check below still
                // compares with whatever message the leg holds.
                if (words) {
                    EXPECT_EQ(rig.Leg("SI-1-set-1-B").FailureMessage, std::optional<std::string>(words));
                }
                EXPECT_TRUE(rig.GuardLog->HasEvent(7, "Guarded End: instance SI-1 ticket 8001 on " + rig.IdB() +
                                                          " stays open after its closes."));
                // The refusal of B does not undo A: the leg that closed stays booked closed
                // although the End as a whole is incomplete.
                EXPECT_EQ(rig.Leg("SI-1-set-1-A").Status, "Closed");
                refusedThrice(rig, "B", status);
                // One leg closed and one open is no longer a hedge, so the set is handed to the
                // user and not left as running.
                EXPECT_EQ(rig.Sets->GetById("SI-1-set-1")->Status, "ManualIntervention");
                saysWhatTheBrokerSaid(rig, "SI-1-set-1-B");
            }};
    };

    // The rows go from Ends that stop before anything is asked, through those where legs stay
    // open, to those that end in an exception. Rows that script no dialog answer get the choice to
    // close all legs.
    const std::vector<Case> cases = {
        {"a blank id is refused before anything is read", [](ParkedRig& rig) { SeedParked(rig); }, " \t\n", std::nullopt,
         "ArgumentException(instanceId)", {}, "Hedging",
         [](ParkedRig& rig) { EXPECT_EQ(rig.ProbeInstances->Reads, 0); }},
        {"an empty id is refused too", [](ParkedRig& rig) { SeedParked(rig); }, "", std::nullopt,
         "ArgumentException(instanceId)", {}, "Hedging"},
        {"no such instance", [](ParkedRig& rig) { SeedParked(rig); }, "SI-404", GuardedEndOutcome::Unchanged, "none", {},
         "Hedging"},
        {"an ended instance without open legs is left alone",
         [](ParkedRig& rig) {
             // Already ended, with one leg closed and one that never opened. Neither counts as
             // open, so the guard asks nothing, writes nothing and does not even refresh; the
             // empty trail shows it.
             rig.SeedInstance("SI-1", "Cancelled");
             rig.SeedSet("SI-1", "SI-1-set-1", 1, "Closed");
             rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), "Closed", "7001");
             rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-B", "B", rig.IdB(), "OpenFailed", std::nullopt);
         },
         "SI-1", GuardedEndOutcome::Unchanged, "none", {}, "Cancelled",
         [](ParkedRig& rig) { EXPECT_EQ(rig.A->CallCount(FakePlatformOperation::CloseOrder), 0u); }},
        {"the decision modal cannot be shown",
         [](ParkedRig& rig) {
             SeedParked(rig);
             // A dialog that cannot be shown is no answer. The guard turns this exception into
             // Unchanged with a warning, unlike a cancellation from the same dialog, which a later
             // row expects to pass through.
             rig.Modal->Fail(Base::InvalidOperationException(Dialogs::NoOwnerTwoChoiceMessage));
         },
         "SI-1", GuardedEndOutcome::Unchanged, "none", {DecisionTitle, "log 9"}, "Hedging",
         [](ParkedRig& rig) {
             // Single gives the one entry with this id; the ASSERT guards the uses of it below.
             const auto entry = rig.GuardLog->Single(9);
             ASSERT_TRUE(entry);
             EXPECT_EQ(entry->Level, Base::LogLevel::Warning);
             EXPECT_TRUE(entry->Exception);
             EXPECT_EQ(entry->Message, "Guarded End: instance SI-1 has 2 open leg(s) but the decision modal could not be "
                                       "presented; ending NOTHING — instance stays parked (P0-3).");
             // The counts are unsigned, so a sum of zero means that neither platform was asked to
             // close.
             EXPECT_EQ(rig.A->CallCount(FakePlatformOperation::CloseOrder) + rig.B->CallCount(FakePlatformOperation::CloseOrder), 0u);
             EXPECT_EQ(rig.Leg("SI-1-set-1-A").Status, "Opened");
         }},
        {"a leg without ticket",
         [](ParkedRig& rig) {
             // Leg A was sent but has no ticket to close by. It yields log 5 and no close call,
             // while leg B is still closed: one leg that cannot be settled does not hold back the
             // others.
             rig.SeedInstance("SI-1", "Hedging");
             rig.SeedSet("SI-1", "SI-1-set-1", 1, "Hedging");
             rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), "Submitted", std::nullopt);
             rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-B", "B", rig.IdB(), "Opened", "8001");
         },
         "SI-1", GuardedEndOutcome::CloseAllIncomplete, "none", incomplete({"log 5", "close 8001"}), "Paused",
         [](ParkedRig& rig) {
             // Nothing at A's broker fits its send, which may still open.
             EXPECT_TRUE(rig.GuardLog->HasEvent(5, "Guarded End: instance SI-1 leg SI-1-set-1-A has no broker ticket "
                                                   "and no single order at its broker fits its send; it may still open."));
             // A keeps its status, as booking it closed or never opened would claim something the
             // broker has not shown.
             EXPECT_EQ(rig.Leg("SI-1-set-1-A").Status, "Submitted");
             EXPECT_EQ(rig.Leg("SI-1-set-1-B").Status, "Closed");
         }},
        {"an empty ticket counts as none",
         [](ParkedRig& rig) {
             // The leg is Opened but its ticket is an empty text. It is handled like a missing
             // one, so the trail has log 5 and no close with an empty order id.
             rig.SeedInstance("SI-1", "Hedging");
             rig.SeedSet("SI-1", "SI-1-set-1", 1, "Hedging");
             rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), "Opened", "");
         },
         "SI-1", GuardedEndOutcome::CloseAllIncomplete, "none", incomplete({"log 5"}), "Paused"},
        {"a leg whose account is not connected",
         [](ParkedRig& rig) {
             SeedParked(rig);
             // A link that is reconnecting is not connected either. The trail holds no close for
             // 8001, yet the ledger still gets its three reports, with Disconnected as the reason.
             rig.B->SetState(Abs::PlatformConnectionState::Reconnecting);
         },
         "SI-1", GuardedEndOutcome::CloseAllIncomplete, "none", incomplete({"close 7001", "log 7"}), "Paused",
         [refusedThrice](ParkedRig& rig) {
             EXPECT_TRUE(rig.GuardLog->HasEvent(7, "Guarded End: instance SI-1 ticket 8001 on " + rig.IdB() +
                                                       " stays open after its closes."));
             EXPECT_EQ(rig.Leg("SI-1-set-1-A").Status, "Closed");
             refusedThrice(rig, "B", "Disconnected");
         }},
        {"a leg whose account the session does not hold",
         [](ParkedRig& rig) {
             // Here no account of the session fits the leg at all. The End treats it like a
             // dropped link: three reports, the leg left CloseFailed and the instance parked
             // again, rather than ended without its position.
             rig.SeedInstance("SI-1", "Hedging");
             rig.SeedSet("SI-1", "SI-1-set-1", 1, "Hedging");
             rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.UnboundAccount("acct-gone"), "Opened", "7001");
         },
         "SI-1", GuardedEndOutcome::CloseAllIncomplete, "none", incomplete({"log 7"}), "Paused",
         [refusedThrice](ParkedRig& rig) {
             EXPECT_TRUE(rig.GuardLog->HasEvent(7, "Guarded End: instance SI-1 ticket 7001 on acct-gone stays open "
                                                       "after its closes."));
             refusedThrice(rig, "A", "Disconnected");
         }},
        // Each part is booked and only the rest asked for; three parts of 0.03 still leave 0.01 open.
        brokerAnswers("a broker that closes only parts leaves the rest refused",
                      Abs::CloseOrderResult::PartiallyClosed(D("0.03"), D("2000.10"), D("1"), T0), "PartiallyClosed"),
        brokerAnswers("a rejected close", Abs::CloseOrderResult::Rejected("Off quotes", T0), "Rejected", "Off quotes"),
        brokerAnswers("a timed-out close", Abs::CloseOrderResult::Timeout(T0), "Timeout"),
        brokerAnswers("a close on a dropped link", Abs::CloseOrderResult::Disconnected(T0), "Disconnected"),
        // The ticket is still among the account's open orders, so the broker's answer stands.
        brokerAnswers("order not found while the ticket is still open", Abs::CloseOrderResult::OrderNotFound(T0),
                      "OrderNotFound"),
        // A failed call is a failed try like a refusal: the next try closes the leg.
        {"the close call throws once",
         [](ParkedRig& rig) {
             SeedParked(rig);
             // One queued failure is used up by the first call, so the second call reaches the
             // usual answer. The platform counts both calls, while the trail shows a single "close
             // 8001", because a call that throws leaves no entry there.
             rig.B->EnqueueFailure(FakePlatformOperation::CloseOrder, PlatformException("link lost"));
         },
         "SI-1", GuardedEndOutcome::EndedAfterCloseAll, "none",
         {DecisionTitle, "close 7001", "close 8001", "refresh SI-1", "log 3"}, "Cancelled",
         [](ParkedRig& rig) {
             EXPECT_EQ(rig.B->CallCount(FakePlatformOperation::CloseOrder), 2u);
             EXPECT_EQ(rig.Leg("SI-1-set-1-B").Status, "Closed");
             // The failed try is still reported in the ledger, although the leg ends closed and
             // the End succeeds.
             EXPECT_EQ(rig.LedgerPayloads("SI-1", "order.close_failed").size(), 1u);
             EXPECT_EQ(rig.Sets->GetById("SI-1-set-1")->Status, "Closed");
         }},
        {"every close call throws",
         [](ParkedRig& rig) {
             SeedParked(rig);
             // Three failures match the three tries. With only two queued, the third call would
             // close the leg and the End would go through.
             for (int i = 0; i < 3; ++i) {
                 rig.B->EnqueueFailure(FakePlatformOperation::CloseOrder, PlatformException("link lost"));
             }
         },
         "SI-1", GuardedEndOutcome::CloseAllIncomplete, "none", incomplete({"close 7001", "log 7"}), "Paused",
         [](ParkedRig& rig) {
             EXPECT_EQ(rig.B->CallCount(FakePlatformOperation::CloseOrder), 3u);
             EXPECT_EQ(rig.Leg("SI-1-set-1-B").Status, "CloseFailed");
             // The exception's own text becomes the leg's failure message, as a broker's words
             // would.
             EXPECT_EQ(rig.Leg("SI-1-set-1-B").FailureMessage, "link lost");
         }},
        {"the booking of a close and of its refusal keep failing",
         [](ParkedRig& rig) {
             SeedParked(rig);
             rig.B->SetState(Abs::PlatformConnectionState::Disconnected);
             // The failing writes start only when the broker has been asked to close A, and each
             // close arms them again, so no booking gets through. The broker's answer stays
             // unbooked, which is why the trail shows 7001 asked for three times.
             rig.OnClose = [&rig](const std::string&) { rig.ProbeOrders->FailUpserts = 100; };
         },
         "SI-1", GuardedEndOutcome::CloseAllIncomplete, "none",
         incomplete({"close 7001", "close 7001", "close 7001", "log 8", "log 8"}), "Paused",
         [](ParkedRig& rig) {
             // Looks only at event 8; that there are two of them is already fixed by the expected
             // trail.
             for (const auto& entry : rig.GuardLog->Entries()) {
                 if (entry.EventId.Id != 8) continue;
                 EXPECT_EQ(entry.Level, Base::LogLevel::Error);
                 EXPECT_TRUE(entry.Exception);
             }
             EXPECT_EQ(rig.Leg("SI-1-set-1-A").Status, "Opened") << "nothing booked that was not stored";
         }},
        {"a stop before the next leg",
         [](ParkedRig& rig) {
             SeedParked(rig);
             // The stop comes while A is being closed. The guard finishes booking that leg and
             // notices the stop before it turns to B, so no carried-out close is lost.
             rig.OnClose = [&rig](const std::string&) { rig.Stop.request_stop(); };
         },
         "SI-1", std::nullopt, "OperationCanceledException", {DecisionTitle, "close 7001"}, "Hedging",
         [](ParkedRig& rig) {
             // What the broker closed stays recorded; the instance is neither ended nor re-parked.
             EXPECT_EQ(rig.Leg("SI-1-set-1-A").Status, "Closed");
             EXPECT_EQ(rig.Leg("SI-1-set-1-B").Status, "Opened");
             // The lifecycle is checked besides the status, as an instance wrongly ended would
             // show there too.
             EXPECT_EQ(rig.Instances->GetById("SI-1")->Lifecycle, "Live");
         }},
        {"a stop raised by a close call",
         [](ParkedRig& rig) {
             SeedParked(rig);
             // A cancellation is not a failed try. Where a PlatformException leads to another try
             // and a report, this one leaves the End at once, without the second dialog and
             // without parking the instance again.
             rig.B->EnqueueFailure(FakePlatformOperation::CloseOrder, Base::OperationCanceledException());
         },
         "SI-1", std::nullopt, "OperationCanceledException", {DecisionTitle, "close 7001"}, "Hedging",
         [](ParkedRig& rig) { EXPECT_EQ(rig.Leg("SI-1-set-1-A").Status, "Closed"); }},
        {"a stop raised by the decision modal",
         [](ParkedRig& rig) {
             SeedParked(rig);
             // Compare the row where the dialog has no window: that one gives Unchanged and log 9,
             // this one reaches the caller and logs nothing.
             rig.Modal->Fail(Base::OperationCanceledException());
         },
         "SI-1", std::nullopt, "OperationCanceledException", {DecisionTitle}, "Hedging"},
        {"the ledger's orders cannot be read",
         [](ParkedRig& rig) {
             SeedParked(rig);
             // The read fails before the decision, so the trail is empty: the user is not asked
             // about a number of open legs that could not be counted.
             rig.ProbeOrders->FailList = true;
         },
         "SI-1", std::nullopt, "IOException", {}, "Hedging"},
        {"the override cannot be recorded",
         [](ParkedRig& rig) {
             SeedParked(rig);
             rig.Modal->Answer(ModalAlertResult::Secondary);
             // The user chose to close the legs personally, but the event that records it cannot
             // be written. The status stays Hedging, which shows that the record must be stored
             // before the instance is ended.
             rig.ProbeEvents->FailAppend = true;
         },
         "SI-1", std::nullopt, "IOException", {DecisionTitle}, "Hedging"},
        {"the re-park cannot be written",
         [](ParkedRig& rig) {
             SeedParked(rig);
             rig.B->SetState(Abs::PlatformConnectionState::Disconnected);
             // B stays open, so the guard tries to park the instance and the update fails. The
             // trail stops at log 7: no refresh and no dialog tell of a state that was not stored.
             // A's close, booked earlier, remains.
             rig.ProbeInstances->FailUpdate = true;
         },
         "SI-1", std::nullopt, "IOException", {DecisionTitle, "close 7001", "log 7"}, "Hedging",
         [](ParkedRig& rig) { EXPECT_EQ(rig.Leg("SI-1-set-1-A").Status, "Closed"); }},
        {"the refresh after the end fails, the end stays written",
         [](ParkedRig& rig) {
             rig.SeedInstance("SI-1", "Paused");
             // There are no legs, so the End goes straight to writing the end and then refreshes.
             // The refresh throws, so log 1 is missing from the trail, but the status is already
             // Cancelled.
             rig.Rows->FailRefreshes = 1;
         },
         "SI-1", std::nullopt, "IOException", {"refresh SI-1"}, "Cancelled"},
        {"the acknowledgement cannot be shown",
         [](ParkedRig& rig) {
             SeedParked(rig);
             rig.B->SetState(Abs::PlatformConnectionState::Disconnected);
             // The dialog script is used in order: the first answer goes to the decision, the
             // failure to the second dialog. Without this line the failure would hit the decision
             // and nothing would be closed.
             rig.Modal->Answer(ModalAlertResult::Primary);
             // The exception reaches the caller after the instance was stored as Paused, so the
             // parking does not depend on the user having seen the dialog. Log 4 comes only after
             // the acknowledgement and is therefore absent.
             rig.Modal->Fail(Base::InvalidOperationException("no window"));
         },
         "SI-1", std::nullopt, "InvalidOperationException",
         {DecisionTitle, "close 7001", "log 7", "refresh SI-1", IncompleteTitle}, "Paused"},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new rig for each row, so that scripted failures, the ledger and the trail of one row
        // cannot reach the next.
        ParkedRig rig;
        c.Arrange(rig);
        std::optional<GuardedEndOutcome> outcome;
        std::exception_ptr error;
        try {
            // Repeated closes and writes are spaced by pauses on the rig's manual clock, which
            // does not run by itself. A plain End would wait for ever at the first pause, so this
            // helper is used wherever tries may repeat.
            outcome = EndPassingPauses(rig, c.Id, rig.Stop.get_token());
        } catch (...) {
            // Kept rather than judged here, so rows that throw and rows that return go through the
            // same checks, among them the state of the ledger after an exception.
            error = std::current_exception();
        }
        EXPECT_EQ(ErrorKind(error), c.Error);
        EXPECT_EQ(outcome, c.Outcome);
        EXPECT_EQ(rig.Trail(), c.Trail);
        // Reads SI-1 even when the row ended another id or a blank one, which shows that the
        // seeded instance was not touched.
        EXPECT_EQ(rig.StoredStatus("SI-1"), c.StoredStatus);
        // Parked again means live: the start is kept and no end time or reason is left on the row.
        // This also covers the row whose second dialog fails, because the request is recorded
        // before it throws.
        if (c.StoredStatus == "Paused") {
            const auto row = rig.Instances->GetById("SI-1").value();
            EXPECT_EQ(row.Lifecycle, "Live");
            EXPECT_EQ(row.StartedAt, T0);
            EXPECT_FALSE(row.EndedAt);
            EXPECT_FALSE(row.EndReason);
            EXPECT_EQ(rig.Modal->Requests().back().Kind, ModalAlertKind::ResidualPositions);
        }
        // Goes by the returned outcome, not by the stored status: the row whose acknowledgement
        // fails is stored as Paused too, but throws before this event is logged.
        if (c.Outcome == GuardedEndOutcome::CloseAllIncomplete) {
            EXPECT_TRUE(rig.GuardLog->HasEvent(
                4, "Guarded End: instance SI-1 close-all incomplete; re-parked NeedsAttention (never orphaned)."));
        }
        // No row of this table may leave an override in the ledger, not even the one where the
        // user chose it and the append failed.
        EXPECT_TRUE(rig.LedgerPayloads("SI-1", std::string(InstanceEndGuard::InformedOverrideKind)).empty());
        c.Verify(rig);
    }
}

// With nothing open the guard skips the decision and writes the end directly, with a reason of its
// own that differs from those of the other two ways to end.
TEST(InstanceEndGuardTests, AnInstanceWithoutOpenLegsEndsAtOnceWithoutAsking) {
    ParkedRig rig;
    rig.SeedInstance("SI-1", "Paused");
    rig.SeedSet("SI-1", "SI-1-set-1", 1, "Closed");
    rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), "Closed", "7001");
    // A leg that never opened has no position behind it and counts as settled, just as the closed
    // one does.
    rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-B", "B", rig.IdB(), "OpenFailed", std::nullopt);
    // Taken before the End, to show afterwards that ending the instance rewrites none of its order
    // rows.
    const auto orders = rig.Image("SI-1").Orders;
    rig.Clock->SetUtcNow(Later);

    EXPECT_EQ(rig.Guard->End("SI-1"), GuardedEndOutcome::EndedNoOpenLegs);

    const auto row = rig.Instances->GetById("SI-1").value();
    EXPECT_EQ(row.Status, "Cancelled");
    EXPECT_EQ(row.Lifecycle, "Ended");
    EXPECT_EQ(row.EndReason, "user_end_no_open_legs");
    EXPECT_EQ(row.EndedAt, Later);
    EXPECT_EQ(row.UpdatedAt, Later);
    // The clock has moved on to Later, so a start written anew by the End would be noticed.
    EXPECT_EQ(row.StartedAt, T0);
    EXPECT_EQ(rig.Image("SI-1").Orders, orders);
    EXPECT_TRUE(rig.Modal->Requests().empty());
    EXPECT_EQ(rig.Trail(), (std::vector<std::string>{"refresh SI-1", "log 1"}));
    EXPECT_TRUE(rig.GuardLog->HasEvent(1, "Guarded End: instance SI-1 had no open legs; ended directly."));
}

// Calls the predicate directly, without a ledger. It lists the settled statuses rather than the
// open ones, so a status it does not know counts as open and the user is asked.
TEST(InstanceEndGuardTests, EveryStatusButClosedAndOpenFailedIsAnOpenLeg) {
    for (const char* status : {"Pending", "Submitted", "Opened", "PartiallyFilled", "Closing", "ModifyTpSlPending",
                               "ModifyTpSlFailed", "CloseFailed", "Unknown", "Closed", "OpenFailed", "closed"}) {
        // Only the status is filled in; ticket and volumes have no part in the result.
        Repos::OrderRecord leg;
        leg.Status = status;
        // The comparison is exact. The lower-case "closed" at the end of the list is expected to
        // be an open leg.
        const bool settled = std::string_view(status) == "Closed" || std::string_view(status) == "OpenFailed";
        EXPECT_EQ(InstanceEndGuard::IsOpenLeg(leg), !settled) << status;
    }
}

// Runs the same ledger once per language and compares the whole request: title, text, both buttons
// and kind.
TEST(InstanceEndGuardTests, TheDecisionCountsTheOpenLegsInTheSettingsLanguage) {
    struct Case {
        AppLanguage Language;
        Dialogs::ModalAlertRequest Expected;
    };
    const std::vector<Case> cases = {
        {AppLanguage::English,
         {"This instance still has open positions",
          "The ledger still shows 3 open leg(s) for this instance. Ending it must not orphan real money — choose how "
          "to handle them.",
          "Close all open legs now", QStringLiteral("I'll close them at the broker myself"), ModalAlertKind::EndWithOpenLegs}},
        {AppLanguage::SimplifiedChinese,
         {"该实例仍有未平持仓", "账本显示该实例仍有 3 条未平腿。终止它不能让真实资金变成孤儿——请选择如何处理。",
          "立即平掉全部未平腿", QStringLiteral("我自行去 broker 平仓"), ModalAlertKind::EndWithOpenLegs}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Language));
        ParkedRig rig;
        // Set before the End, as the texts are looked up when the dialog is built.
        rig.Settings->SetLanguage(c.Language);
        rig.SeedInstance("SI-1", "Paused");
        rig.SeedSet("SI-1", "SI-1-set-1", 1, "ManualIntervention");
        // Four legs in two sets, of which one is closed: CloseFailed, Unknown and Pending make the
        // 3 in the text. The count takes in all sets of the instance and also a leg without a
        // ticket.
        rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), "CloseFailed", "7001");
        rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-B", "B", rig.IdB(), "Unknown", "8001");
        rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-C", "C", rig.IdB(), "Closed", "8002");
        rig.SeedSet("SI-1", "SI-1-set-2", 2, "Opening");
        rig.SeedLeg("SI-1", "SI-1-set-2", "SI-1-set-2-A", "A", rig.IdA(), "Pending", std::nullopt);
        // The second button ends the instance without closing anything, so the decision stays the
        // only dialog.
        rig.Modal->Answer(ModalAlertResult::Secondary);

        rig.Guard->End("SI-1");

        ASSERT_EQ(rig.Modal->Requests().size(), 1u);
        EXPECT_EQ(rig.Modal->Requests()[0], c.Expected);
    }
}

// A send whose outcome never came, of an instance no engine runs: within its window it may still
// be carried out, so the End waits for it; past it no broker carries it out, so it is booked never
// opened and the End goes on, rather than leaving the instance to the user for good.
TEST(InstanceEndGuardTests, ASendNoOrderFitsPastItsWindowIsBookedNeverOpenedAndTheEndGoesOn) {
    ParkedRig rig;
    rig.SeedInstance("SI-1", "Paused");
    rig.SeedSet("SI-1", "SI-1-set-1", 1, "ManualIntervention");
    // Unknown without a ticket: the order may or may not exist, and there is nothing to close it
    // by. Only the broker's open orders and the time since the send can settle it.
    rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), "Unknown", std::nullopt);
    rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-B", "B", rig.IdB(), "Opened", "8001");
    // An empty list is an answer in itself: the broker holds no order that fits the send.
    rig.A->SetOpenOrders({});
    rig.BrokerCloses["8001"] = Abs::CloseOrderResult::Closed(D("0.10"), D("2000.80"), D("-8.00"), T0);

    // Four minutes after T0 the send may still arrive, thirty minutes after it may not. The limit
    // lies between the two; the test does not fix its exact length.
    rig.Clock->SetUtcNow(T0 + TimeSpan::FromMinutes(4));
    EXPECT_EQ(EndPassingPauses(rig, "SI-1"), GuardedEndOutcome::CloseAllIncomplete) << "within its window";
    EXPECT_EQ(rig.Leg("SI-1-set-1-A").Status, "Unknown");

    rig.Clock->SetUtcNow(Later);
    // The second End works on what the first one left, and what it settles for A is the send
    // itself. The outcome still counts as closing all legs, although no close was ever asked for
    // that one.
    EXPECT_EQ(rig.Guard->End("SI-1"), GuardedEndOutcome::EndedAfterCloseAll);
    EXPECT_EQ(rig.Leg("SI-1-set-1-A").Status, "OpenFailed");
    // Booked as never opened, so no ticket may appear on the row.
    EXPECT_FALSE(rig.Leg("SI-1-set-1-A").PlatformOrderId.has_value());
    EXPECT_EQ(rig.Leg("SI-1-set-1-B").Status, "Closed");
    EXPECT_EQ(rig.Sets->GetById("SI-1-set-1")->Status, "Cancelled") << "undone: it never held both legs";
    EXPECT_EQ(rig.StoredStatus("SI-1"), "Cancelled");
}

// Whatever step the set had reached when the instance was parked, an End that closes both its
// legs ends the set too: a set left running under an ended instance is a position nobody shows.
TEST(InstanceEndGuardTests, AnEndThatClosesBothLegsEndsTheirSetWhereverItStood) {
    // Hedged, not the stored status, decides the result. ManualIntervention is listed twice, and
    // only the entry basis makes the one end Closed and the other Cancelled.
    const struct {
        const char* Stored;
        bool Hedged;  // both legs were open together once (the set has an entry basis)
        const char* Ends;
    } cases[] = {
        {"Hedging", true, "Closed"},
        {"Closing", true, "Closed"},
        {"ManualIntervention", true, "Closed"},
        // Left to the user for a late order of a set that was being undone: undone, not a hedge.
        {"ManualIntervention", false, "Cancelled"},
        {"OpenCompensating", false, "Cancelled"},
        {"Opening", false, "Cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Stored) + (c.Hedged ? " hedged" : ""));
        ParkedRig rig;
        SeedParked(rig);
        // The seeded set is a running hedge with an entry basis. The row is read, changed and
        // written back, so the rest of it stays as seeded.
        auto set = rig.Sets->GetById("SI-1-set-1").value();
        set.Status = c.Stored;
        if (!c.Hedged) set.EntryBasisPoints.reset();
        rig.Sets->Update(set);
        // Both closes succeed on the first try, so a plain End meets no pause and the set can be
        // ended in the same pass.
        rig.BrokerCloses["7001"] = Abs::CloseOrderResult::Closed(D("0.10"), D("2001.25"), D("12.50"), T0);
        rig.BrokerCloses["8001"] = Abs::CloseOrderResult::Closed(D("0.10"), D("2000.80"), D("-8.00"), T0);

        EXPECT_EQ(rig.Guard->End("SI-1"), GuardedEndOutcome::EndedAfterCloseAll);
        EXPECT_EQ(rig.Sets->GetById("SI-1-set-1")->Status, c.Ends);
        EXPECT_EQ(rig.StoredStatus("SI-1"), "Cancelled");
    }
}

// The close result's figures are the realised ones; the ledger's were only a floating guess.
TEST(InstanceEndGuardTests, CloseAllClosesLegByLegAndStoresTheBrokersFigures) {
    // Follows the path without failures from end to end: the requests sent to the brokers, the two
    // leg rows field by field, and the end on the instance.
    ParkedRig rig;
    SeedParked(rig);
    // The rows before the End are the base for the expected ones. Comparing whole records also
    // catches a field that changed though it should not.
    const auto legA = rig.Leg("SI-1-set-1-A");
    const auto legB = rig.Leg("SI-1-set-1-B");
    // A's answer carries commission and swap, B's leaves them out, so both forms of the broker's
    // answer are covered.
    rig.BrokerCloses["7001"] =
        Abs::CloseOrderResult::Closed(D("0.10"), D("2001.25"), D("12.50"), T0, D("-0.70"), D("-0.12"));
    rig.BrokerCloses["8001"] = Abs::CloseOrderResult::Closed(D("0.10"), D("2000.80"), D("-8.00"), T0);
    rig.Clock->SetUtcNow(Later);

    EXPECT_EQ(rig.Guard->End("SI-1"), GuardedEndOutcome::EndedAfterCloseAll);

    EXPECT_EQ(rig.Trail(), (std::vector<std::string>{DecisionTitle, "close 7001", "close 8001", "refresh SI-1", "log 3"}));
    EXPECT_TRUE(rig.GuardLog->HasEvent(3, "Guarded End: instance SI-1 closed 2 open leg(s) at the broker then ended."));
    // Each platform must have received one request, for its own ticket. Everything but the order
    // id is left at its default, so a volume or a slippage set by the closer would fail the
    // comparison.
    for (const auto& [platform, ticket] : {std::pair{rig.A, "7001"}, std::pair{rig.B, "8001"}}) {
        ASSERT_EQ(platform->CloseRequests().size(), 1u);
        Abs::CloseOrderRequest whole;
        whole.OrderId = Norv::Vorerev::Core::OrderId(std::string(ticket));
        EXPECT_EQ(platform->CloseRequests()[0], whole) << "whole volume, default slippage, no time, not market";
    }
    auto expectedA = legA;
    expectedA.Status = "Closed";
    expectedA.ClosedAt = Later;
    expectedA.UpdatedAt = Later;
    expectedA.ClosePrice = D("2001.25");
    expectedA.Profit = D("12.50");
    expectedA.Commission = D("-0.70");
    expectedA.Swap = D("-0.12");
    // The closed volume is the whole leg: what was filled, or what was requested when the row
    // holds no fill.
    expectedA.ClosedVolume = expectedA.FilledVolume.value_or(expectedA.RequestedVolume);
    EXPECT_EQ(rig.Leg("SI-1-set-1-A"), expectedA);
    auto expectedB = legB;
    expectedB.Status = "Closed";
    expectedB.ClosedAt = Later;
    expectedB.UpdatedAt = Later;
    expectedB.ClosePrice = D("2000.80");
    expectedB.Profit = D("-8.00");
    expectedB.ClosedVolume = expectedB.FilledVolume.value_or(expectedB.RequestedVolume);
    EXPECT_EQ(rig.Leg("SI-1-set-1-B"), expectedB) << "no commission or swap from the broker: none is made up";
    const auto row = rig.Instances->GetById("SI-1").value();
    EXPECT_EQ(row.Status, "Cancelled");
    EXPECT_EQ(row.EndReason, "user_end_close_all");
    EXPECT_EQ(row.EndedAt, Later);
}

// An instance the ledger holds as ended while a leg is still open (a close that failed, a state
// the platform could not tell) is closed like any parked one.
TEST(InstanceEndGuardTests, AnEndedInstanceWithOpenLegsIsClosedLikeAParkedOne) {
    // The three statuses differ in what the ledger knows, but each has a ticket and each must lead
    // to the same close.
    for (const char* status : {"CloseFailed", "Unknown", "Opened"}) {
        ParkedRig rig;
        rig.SeedInstance("SI-1", "Cancelled");
        rig.SeedSet("SI-1", "SI-1-set-1", 1, "ManualIntervention");
        rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), status, "7001");
        rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-B", "B", rig.IdB(), "Closed", "8001");
        // The broker is told to hold the ticket open, so also the leg stored as Unknown has a real
        // order behind it.
        rig.A->SetOpenOrders({ParkedRig::OpenAt("7001", Abs::OrderSide::Buy)});
        rig.BrokerCloses["7001"] = Abs::CloseOrderResult::Closed(D("0.10"), D("2001.25"), D("12.50"), T0);
        rig.Clock->SetUtcNow(Later);

        EXPECT_EQ(rig.Guard->End("SI-1"), GuardedEndOutcome::EndedAfterCloseAll) << status;
        EXPECT_EQ(rig.Trail(), (std::vector<std::string>{DecisionTitle, "close 7001", "refresh SI-1", "log 3"})) << status;
        EXPECT_EQ(rig.Leg("SI-1-set-1-A").Status, "Closed") << status;
        EXPECT_EQ(rig.Leg("SI-1-set-1-A").Profit, D("12.50")) << status;
        EXPECT_EQ(rig.B->CallCount(FakePlatformOperation::CloseOrder), 0u) << status << ": a closed leg is left alone";
        // Now flat: a second End changes nothing.
        EXPECT_EQ(rig.Guard->End("SI-1"), GuardedEndOutcome::Unchanged) << status;
    }
}

// A leg closed in part before the user's End (by the strategy before a restart) keeps its
// parts: the close of the rest adds its figures to theirs; a leg without parts takes the rest's.
// The answer closes 0.06 of A's 0.10. After a part of 0.04 booked before, the figures add up.
// With no part booked, 0.04 was closed by a close whose answer was lost: the broker's record of the
// order's closes brings both parts; without it the row's figures are not known: the answer's are
// only the 0.06 it closed, never shown as the whole order's.
TEST(InstanceEndGuardTests, TheCloseOfTheRestAfterPartsAddsItsFiguresToTheirs) {
    // ClosedBefore is the volume already booked on the row, and the last four fields are what the
    // row must hold afterwards. An empty one means that the figure must stay unknown.
    struct Case {
        const char* Name;
        std::optional<Decimal> ClosedBefore;
        bool BrokerRecord;  // the broker answers its record of the order's closes
        std::optional<Decimal> Profit, Commission, Swap, ClosedVolume;
    };
    // In the first row 3.00 + 4.50 gives 7.50, -0.28 - 0.42 gives -0.70, and 0.04 + 0.06 gives
    // 0.10. The swap of -0.06 comes from the last close alone, as the earlier part had none
    // booked. The second row reaches the same figures from the broker's record, without adding.
    const std::vector<Case> cases{
        {"parts closed before", D("0.04"), false, D("7.50"), D("-0.70"), D("-0.06"), D("0.10")},
        {"a part closed unbooked, the record read", std::nullopt, true, D("7.50"), D("-0.70"), D("-0.06"), D("0.10")},
        {"a part closed unbooked, no record", std::nullopt, false, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ParkedRig rig;
        rig.SeedInstance("SI-1", "Cancelled");
        rig.SeedSet("SI-1", "SI-1-set-1", 1, "ManualIntervention");
        // The returned row is changed and stored again under the same id, which replaces the
        // seeded one.
        auto legA = rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), "CloseFailed", "7001");
        legA.ClosedVolume = c.ClosedBefore;
        legA.Profit = c.ClosedBefore ? std::optional(D("3.00")) : std::nullopt;
        legA.Commission = c.ClosedBefore ? std::optional(D("-0.28")) : std::nullopt;
        legA.ClosePrice = c.ClosedBefore ? std::optional(D("2000.90")) : std::nullopt;
        rig.Orders->Upsert(legA);
        rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-B", "B", rig.IdB(), "Closed", "8001");
        rig.A->SetOpenOrders({ParkedRig::OpenAt("7001", Abs::OrderSide::Buy)});
        rig.BrokerCloses["7001"] =
            Abs::CloseOrderResult::Closed(D("0.06"), D("2001.25"), D("4.50"), T0, D("-0.42"), D("-0.06"));
        if (c.BrokerRecord) {
            // The record covers the whole order, 0.10 with a profit of 7.50, while the close just
            // made answers 0.06 and 4.50. The leg must take the record as it is; adding the answer
            // to it would count the last part twice.
            rig.A->SetClosedOrderHandler([](const Norv::Vorerev::Core::OrderId&) {
                return std::optional(
                    Abs::CloseOrderResult::Closed(D("0.10"), D("2001.25"), D("7.50"), T0, D("-0.70"), D("-0.06")));
            });
        }

        EXPECT_EQ(rig.Guard->End("SI-1"), GuardedEndOutcome::EndedAfterCloseAll);
        const auto a = rig.Leg("SI-1-set-1-A");
        EXPECT_EQ(a.Status, "Closed");
        EXPECT_EQ(a.Profit, c.Profit);
        EXPECT_EQ(a.Commission, c.Commission);
        EXPECT_EQ(a.Swap, c.Swap);
        // The price is that of the last close in all three cases, also when an earlier part at
        // 2000.90 was booked. It is neither averaged nor dropped when the other figures are
        // unknown.
        EXPECT_EQ(a.ClosePrice, D("2001.25"));
        EXPECT_EQ(a.ClosedVolume, c.ClosedVolume);
    }
}

// The user's choice to close the legs personally ends the instance at once. The ledger then has to
// say which legs were left behind, because no order row is changed.
TEST(InstanceEndGuardTests, TheInformedOverrideRecordsTheLegsAndEndsWithoutTouchingABroker) {
    ParkedRig rig;
    SeedParked(rig);
    // A third leg without a ticket, so the recorded list has to mix tickets with a ledger id.
    rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-C", "C", rig.IdB(), "Submitted", std::nullopt);
    const auto orders = rig.Image("SI-1").Orders;
    rig.Modal->Answer(ModalAlertResult::Secondary);
    rig.Clock->SetUtcNow(Later);

    EXPECT_EQ(rig.Guard->End("SI-1"), GuardedEndOutcome::EndedInformedOverride);

    EXPECT_EQ(rig.A->CallCount(FakePlatformOperation::CloseOrder) + rig.B->CallCount(FakePlatformOperation::CloseOrder), 0u);
    // The helper puts the event's severity before its payload. Exactly one event is expected, with
    // the legs in the order they were seeded.
    EXPECT_EQ(rig.LedgerPayloads("SI-1", "strategy.end_informed_override"),
              (std::vector<std::string>{R"(Warning {"openLegs":["7001","8001","SI-1-set-1-C"]})"}));
    EXPECT_EQ(rig.Image("SI-1").Orders, orders) << "the legs stay open in the ledger";
    const auto row = rig.Instances->GetById("SI-1").value();
    EXPECT_EQ(row.Status, "Cancelled");
    EXPECT_EQ(row.EndReason, "user_end_informed_override");
    EXPECT_EQ(row.EndedAt, Later);
    // The decision, the refresh and the log entry, with no close between them.
    EXPECT_EQ(rig.Trail(), (std::vector<std::string>{DecisionTitle, "refresh SI-1", "log 2"}));
    EXPECT_TRUE(rig.GuardLog->HasEvent(2, "Guarded End: instance SI-1 ended via informed-override with 3 open leg(s) "
                                          "left for the user to close at the broker."));
}

// Checks the text built for the event on its own, with ids and tickets that contain characters
// JSON has to escape.
TEST(InstanceEndGuardTests, TheOverridePayloadIsCompactJsonOfTicketsElseIds) {
    struct Case {
        const char* Name;
        std::vector<std::pair<std::string, std::optional<std::string>>> Legs;  // id, ticket
        std::string Expected;
    };
    const std::vector<Case> cases = {
        {"tickets", {{"o1", "7001"}, {"o2", "8001"}}, R"({"openLegs":["7001","8001"]})"},
        {"no ticket gives the ledger id", {{"SI-1-set-1-A", std::nullopt}}, R"({"openLegs":["SI-1-set-1-A"]})"},
        {"an empty ticket stays empty", {{"o1", ""}}, R"({"openLegs":[""]})"},
        {"none", {}, R"({"openLegs":[]})"},
        {"backslash then quote", {{"o1", R"(a\b"c)"}}, R"({"openLegs":["a\\b\"c"]})"},
        {"an escaped quote in the input", {{"o1", R"(\")"}}, R"({"openLegs":["\\\""]})"},
        {"control characters", {{"o1", std::string("t\n\t\x01", 4)}}, R"({"openLegs":["t\n\t\u0001"]})"},
        {"non-ASCII as it is", {{"单号-7", std::nullopt}}, R"({"openLegs":["单号-7"]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<Repos::OrderRecord> legs;
        for (const auto& [id, ticket] : c.Legs) {
            Repos::OrderRecord leg;
            leg.Id = id;
            // A missing ticket and an empty one differ here: only the missing one falls back to
            // the ledger id, while the empty one is written as "". When closing, the guard treats
            // the two alike.
            leg.PlatformOrderId = ticket;
            legs.push_back(leg);
        }
        EXPECT_EQ(InstanceEndGuard::BuildOverridePayload(legs), c.Expected);
    }
}

// The ledger refuses A's closed row on all tries but the last. The End must still succeed, without
// asking the broker again.
TEST(InstanceEndGuardTests, AFailedWriteOfAClosedLegIsRetriedBeforeItCounts) {
    ParkedRig rig;
    SeedParked(rig);
    rig.OnClose = [&rig](const std::string& ticket) {
        // The value is the number of coming writes that fail, so with one fewer than the tries
        // allowed the last one succeeds. B is left out, or its close would start the failures
        // afresh.
        if (ticket == "7001") rig.ProbeOrders->FailUpserts = Svc::InstanceLegCloser::ClosedLegWriteAttempts - 1;
    };

    EXPECT_EQ(EndPassingPauses(rig, "SI-1"), GuardedEndOutcome::EndedAfterCloseAll);

    // All of A's tries plus the single write for B; failed writes are counted too.
    EXPECT_EQ(rig.ProbeOrders->Writes, Svc::InstanceLegCloser::ClosedLegWriteAttempts + 1);
    EXPECT_EQ(rig.Leg("SI-1-set-1-A").Status, "Closed");
    EXPECT_EQ(rig.Leg("SI-1-set-1-A").ClosePrice, D("2001.00"));
    // Event 8 stands for a booking given up, so a write that succeeds in the end must not log it.
    EXPECT_TRUE(rig.GuardLog->ByEventId(8).empty());
}

// The tries once ran back to back, so a database busy for a moment defeated all of them.
TEST(InstanceEndGuardTests, TheNextTryOfAClosedLegsWriteWaitsForThePauseOnTheClock) {
    ParkedRig rig;
    SeedParked(rig);
    rig.OnClose = [&rig](const std::string& ticket) {
        if (ticket == "7001") rig.ProbeOrders->FailUpserts = 2;
    };
    // Read before the clock is moved, for the comparison with the stored closing time at the end.
    const auto closedAt = rig.Clock->GetUtcNow();
    // The End blocks at the pause on the manual clock, so it runs on a thread of its own while
    // this one moves the time.
    auto end = std::async(std::launch::async, [&] { return rig.Guard->End("SI-1"); });

    // Returns once the End is waiting on the clock. Without it the count below could be read
    // before the first try was made, and the advance could come before there was anyone to wake.
    rig.Clock->WaitForWaiters(1);
    EXPECT_EQ(rig.ProbeOrders->Writes, 1);
    // One millisecond short of the pause must wake nobody: the End still waits and no second write
    // was made.
    rig.Clock->Advance(Svc::InstanceLegCloser::ClosedLegWritePause - TimeSpan::FromMilliseconds(1));
    EXPECT_EQ(rig.Clock->WaitersCount(), 1u) << "not yet";
    EXPECT_EQ(rig.ProbeOrders->Writes, 1);
    // The missing millisecond completes the pause and lets the second try run.
    rig.Clock->Advance(TimeSpan::FromMilliseconds(1));
    rig.Clock->WaitForWaiters(1);  // the second try failed too
    EXPECT_EQ(rig.ProbeOrders->Writes, 2);
    // The third try is the first one that can succeed, as two failures were set.
    rig.Clock->Advance(Svc::InstanceLegCloser::ClosedLegWritePause);

    // Waits for the End to finish, so the checks after it no longer run beside the other thread.
    EXPECT_EQ(end.get(), GuardedEndOutcome::EndedAfterCloseAll);
    EXPECT_EQ(rig.ProbeOrders->Writes, 4) << "three tries for leg A, one for leg B";
    EXPECT_EQ(rig.Leg("SI-1-set-1-A").Status, "Closed");
    EXPECT_EQ(rig.Leg("SI-1-set-1-A").ClosedAt, closedAt) << "the instant of the close, not of the last try";
}

// A close the broker carried out whose booking failed: the next try finds the ticket gone and
// books it with the figures the broker gave, so the End goes through.
TEST(InstanceEndGuardTests, ACloseWhoseBookingFailedIsBookedByTheNextTryWithTheBrokersFigures) {
    ParkedRig rig;
    SeedParked(rig);
    rig.BrokerCloses["7001"] = Abs::CloseOrderResult::Closed(D("0.10"), D("2001.25"), D("12.50"), T0);
    // Counts the closes asked for ticket 7001, to make the first one behave differently from those
    // after it.
    int closes = 0;
    rig.OnClose = [&rig, &closes](const std::string& ticket) {
        if (ticket != "7001") return;
        if (++closes == 1) {
            // The broker has carried out the close and no longer lists the order, but as many
            // writes fail as a booking may try, so the ledger still shows the leg open.
            rig.A->SetOpenOrders({});
            rig.ProbeOrders->FailUpserts = Svc::InstanceLegCloser::ClosedLegWriteAttempts;
        } else {
            // From here on the broker does not know the ticket, as for an order already closed.
            // Only the answer to the first call had the price and the profit, so the closer must
            // have kept them between its tries.
            rig.BrokerCloses["7001"] = Abs::CloseOrderResult::OrderNotFound(T0);
        }
    };
    EXPECT_EQ(EndPassingPauses(rig, "SI-1"), GuardedEndOutcome::EndedAfterCloseAll);
    const auto legA = rig.Leg("SI-1-set-1-A");
    EXPECT_EQ(legA.Status, "Closed");
    EXPECT_EQ(legA.ClosePrice, D("2001.25"));
    EXPECT_EQ(legA.Profit, D("12.50"));
    // The second call is the new try after the booking failed; it must not be taken for a second
    // position closed.
    EXPECT_EQ(rig.A->CallCount(FakePlatformOperation::CloseOrder), 2u);
    EXPECT_EQ(rig.Leg("SI-1-set-1-B").Status, "Closed");
    // Only the success is logged. The writes that failed were made good by the later try and leave
    // no event 8.
    EXPECT_EQ(rig.GuardLog->Ids(), (std::vector<int>{3}));
}

// A close the broker carried out but the ledger lost used to block every later End: the broker
// no longer knows the ticket and its open orders do not hold it, so the leg is booked closed,
// without figures the broker did not give.
TEST(InstanceEndGuardTests, ACloseTheLedgerMissedIsSettledByTheNextEndsOpenOrderCheck) {
    // An earlier End has left A as CloseFailed, while at the broker the position is already gone.
    ParkedRig rig;
    rig.SeedInstance("SI-1", "Paused");
    rig.SeedSet("SI-1", "SI-1-set-1", 1, "ManualIntervention");
    rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), "CloseFailed", "7001");
    rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-B", "B", rig.IdB(), "Closed", "8001");
    rig.A->SetOpenOrders({});
    // OrderNotFound alone proves nothing, since an earlier table row gives the same answer for a
    // ticket that is still open. It takes the empty list of open orders as well to book the leg
    // closed.
    rig.BrokerCloses["7001"] = Abs::CloseOrderResult::OrderNotFound(T0);
    const auto before = rig.Leg("SI-1-set-1-A");
    rig.Clock->SetUtcNow(Later);

    EXPECT_EQ(rig.Guard->End("SI-1"), GuardedEndOutcome::EndedAfterCloseAll);

    EXPECT_EQ(rig.Modal->Requests().back().Body.toStdString(),
              "The ledger still shows 1 open leg(s) for this instance. Ending it must not orphan real money — choose how "
              "to handle them.");
    // Only the status and the two times may change. The closing time is that of this End, since
    // the broker names no other.
    auto expected = before;
    expected.Status = "Closed";
    expected.ClosedAt = Later;
    expected.UpdatedAt = Later;
    EXPECT_EQ(rig.Leg("SI-1-set-1-A"), expected) << "no price or profit invented";
    // One look at the open orders is enough to settle the leg.
    EXPECT_EQ(rig.A->CallCount(FakePlatformOperation::QueryOpenOrders), 1u);
    EXPECT_EQ(rig.GuardLog->Ids(), (std::vector<int>{3}));
    EXPECT_EQ(rig.StoredStatus("SI-1"), "Cancelled");
    EXPECT_EQ(rig.Instances->GetById("SI-1")->EndReason, "user_end_close_all");
    // Both legs closed: the set left to the user ends Closed; without both close prices it has no exit basis.
    const auto set = rig.Sets->GetById("SI-1-set-1").value();
    EXPECT_EQ(set.Status, "Closed");
    EXPECT_EQ(set.ClosedAt, Later);
    EXPECT_FALSE(set.ExitBasisPoints.has_value());
}

// The same close whose answer was lost, at a broker that keeps its history: the leg takes the
// figures of the broker's record of the order, not none.
TEST(InstanceEndGuardTests, ACloseTheLedgerMissedTakesItsFiguresFromTheBrokersRecord) {
    ParkedRig rig;
    rig.SeedInstance("SI-1", "Paused");
    rig.SeedSet("SI-1", "SI-1-set-1", 1, "ManualIntervention");
    rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), "CloseFailed", "7001");
    rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-B", "B", rig.IdB(), "Closed", "8001");
    rig.A->SetOpenOrders({});
    rig.BrokerCloses["7001"] = Abs::CloseOrderResult::OrderNotFound(T0);
    // Answers for 7001 alone, so a lookup for a wrong ticket would leave the leg without figures
    // and fail the checks below.
    rig.A->SetClosedOrderHandler([](const Norv::Vorerev::Core::OrderId& ticket) -> std::optional<Abs::CloseOrderResult> {
        if (ticket.ToString() != "7001") return std::nullopt;
        return Abs::CloseOrderResult::Closed(D("0.10"), D("2001.25"), D("12.50"), T0, D("-0.70"), D("-0.06"));
    });

    EXPECT_EQ(rig.Guard->End("SI-1"), GuardedEndOutcome::EndedAfterCloseAll);

    const auto legA = rig.Leg("SI-1-set-1-A");
    EXPECT_EQ(legA.Status, "Closed");
    EXPECT_EQ(legA.ClosePrice, D("2001.25"));
    EXPECT_EQ(legA.Profit, D("12.50"));
    EXPECT_EQ(legA.Commission, D("-0.70"));
    EXPECT_EQ(legA.Swap, D("-0.06"));
    // The record is asked for once. Its presence is all that separates this scene from the one
    // before it, where the same leg stays without price and profit.
    EXPECT_EQ(rig.A->CallCount(FakePlatformOperation::QueryClosedOrder), 1u);
}

// Two Ends in a row on one ledger: the first closes A and fails on B, the second must go on from
// there without touching A again.
TEST(InstanceEndGuardTests, ASecondEndOffersOnlyTheLegsThatStayedOpen) {
    ParkedRig rig;
    SeedParked(rig);
    rig.B->SetState(Abs::PlatformConnectionState::Disconnected);
    EXPECT_EQ(EndPassingPauses(rig, "SI-1"), GuardedEndOutcome::CloseAllIncomplete);
    EXPECT_EQ(rig.StoredStatus("SI-1"), "Paused");
    EXPECT_EQ(rig.Sets->GetById("SI-1-set-1")->Status, "ManualIntervention") << "left to the user, not running";

    // Only the link changes between the two Ends; the ledger is left as the first one wrote it.
    rig.B->SetState(Abs::PlatformConnectionState::Connected);
    EXPECT_EQ(rig.Guard->End("SI-1"), GuardedEndOutcome::EndedAfterCloseAll);
    // Both books flat: the set ends Closed with its closing time and exit basis, not Closing for good.
    const auto set = rig.Sets->GetById("SI-1-set-1").value();
    EXPECT_EQ(set.Status, "Closed");
    EXPECT_TRUE(set.ClosedAt.has_value());
    EXPECT_TRUE(set.ExitBasisPoints.has_value());
    // The event that closes the set belongs to the End that closes its last leg, so the first pass
    // must not have written one.
    EXPECT_EQ(rig.LedgerPayloads("SI-1", "execution_set.closed").size(), 1u);

    const auto requests = rig.Modal->Requests();
    // Decision and incomplete notice from the first End, then the second End's decision at index
    // 2.
    ASSERT_EQ(requests.size(), 3u);
    // The leading space keeps a count such as 11 from matching.
    EXPECT_TRUE(requests[2].Body.contains(QStringLiteral(" 1 open leg(s)")));
    EXPECT_EQ(rig.A->CallCount(FakePlatformOperation::CloseOrder), 1u);
    // One call although the first End tried B three times: with the link down those tries never
    // reached the platform's close.
    EXPECT_EQ(rig.B->CallCount(FakePlatformOperation::CloseOrder), 1u);
    EXPECT_EQ(rig.StoredStatus("SI-1"), "Cancelled");
}

// The engine ends what it runs: End asks it to stop (it closes the legs and books the set and the
// instance by its rules); only the informed override detaches it. Another running instance is
// left alone.
TEST(InstanceEndGuardTests, TheRunningInstanceIsStoppedByTheEngineAndAnotherRunningOneIsLeftAlone) {
    {
        // The instance has no open legs, so no dialog appears. The stored status is Finished, not
        // Cancelled, because the engine writes the end itself and the guard only refreshes and
        // logs.
        SCOPED_TRACE("ending the running instance");
        ParkedRig rig;
        const auto id = rig.StartRunning();
        ASSERT_TRUE(rig.RunsInstance(id));
        EXPECT_EQ(rig.Guard->End(id), GuardedEndOutcome::EndedNoOpenLegs);
        EXPECT_FALSE(rig.Host->IsRunning());
        EXPECT_EQ(rig.Trail(), (std::vector<std::string>{"audit strategy.stopped reason=UserStop", "refresh " + id,
                                                         "log 1"}));
        EXPECT_EQ(rig.StoredStatus(id), "Finished");
    }
    {
        SCOPED_TRACE("ending a parked one while another runs");
        ParkedRig rig;
        const auto running = rig.StartRunning();
        // Seeded beside the running instance in the same ledger, so the guard has to tell by the
        // id which of the two the engine runs.
        SeedParked(rig);
        EXPECT_EQ(rig.Guard->End("SI-1"), GuardedEndOutcome::EndedAfterCloseAll);
        EXPECT_TRUE(rig.RunsInstance(running));
        // The other instance must not merely still run: it may not have been detached on the way
        // either.
        const auto actions = rig.Audit->Actions();
        EXPECT_EQ(std::count(actions.begin(), actions.end(), "strategy.detached"), 0);
    }
    {
        // Without the user's answer nothing changes: the engine goes on managing the open leg.
        SCOPED_TRACE("the running instance, with no window for the decision");
        ParkedRig rig;
        const auto id = rig.StartRunning();
        // Set and leg are written straight into the ledger, which is where the guard counts open
        // legs also for an instance the engine runs.
        rig.SeedSet(id, id + "-set-9", 9, "Hedging");
        rig.SeedLeg(id, id + "-set-9", id + "-set-9-A", "A", rig.IdA(), "Opened", "7009");
        rig.Modal->Fail(Base::InvalidOperationException(Dialogs::NoOwnerTwoChoiceMessage));
        EXPECT_EQ(rig.Guard->End(id), GuardedEndOutcome::Unchanged);
        // The question comes before the engine is told to stop. In the other order a dialog that
        // fails would leave the open leg with no one managing it.
        EXPECT_TRUE(rig.RunsInstance(id));
        EXPECT_EQ(rig.Trail(), (std::vector<std::string>{DecisionTitle, "log 9"}));
        EXPECT_EQ(rig.Leg(id + "-set-9-A").Status, "Opened");
    }
    {
        SCOPED_TRACE("the running instance, the legs taken over at the broker");
        ParkedRig rig;
        const auto id = rig.StartRunning();
        rig.SeedSet(id, id + "-set-9", 9, "Hedging");
        rig.SeedLeg(id, id + "-set-9", id + "-set-9-A", "A", rig.IdA(), "Opened", "7009");
        rig.Modal->Answer(ModalAlertResult::Secondary);
        EXPECT_EQ(rig.Guard->End(id), GuardedEndOutcome::EndedInformedOverride);
        EXPECT_FALSE(rig.Host->IsRunning());
        // The decision is first in the trail and the detach second, so the engine keeps the
        // instance until the user has answered.
        EXPECT_EQ(rig.Trail().front(), DecisionTitle);
        EXPECT_EQ(rig.Trail()[1], "audit strategy.detached reason=explicit_detach");
        // Detaching gives up the instance without closing its legs, in contrast to a stop, where
        // the engine would close them.
        EXPECT_EQ(rig.A->CallCount(FakePlatformOperation::CloseOrder), 0u);
    }
}

// An ended instance whose late order the engine booked open (and could not close) waits Paused,
// its end kept on its row, and no engine runs it. The screens close that order: by the leg's
// Close, or by an End whose first pass is refused and a Close after it. The instance then has its
// own end back, time and reason as they were; an End that closes the order itself is the user's
// end, and that one stands.
TEST(InstanceEndGuardTests, AnEndedInstanceHeldOpenByALateOrderHasItsEndBackWhenTheScreensCloseIt) {
    // The three ways in which the late order gets closed. The first two must give back the
    // original end, the third writes a new one.
    enum class Then { LegClose, RefusedEndThenLegClose, EndClosesIt };
    struct Case {
        const char* Scene;
        Then How;
    };
    const Case cases[] = {
        {"the leg's Close", Then::LegClose},
        {"an End refused at the broker, then the leg's Close", Then::RefusedEndThenLegClose},
        {"an End that closes it", Then::EndClosesIt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Scene);
        ParkedRig rig;
        rig.SeedInstance("SI-1", "Cancelled");
        // Kept as the measure for the checks at the end: its end time and reason are the ones to
        // be restored.
        const auto ended = rig.Instances->GetById("SI-1").value();
        ASSERT_EQ(ended.Lifecycle, "Ended");
        rig.SeedSet("SI-1", "SI-1-set-1", 1, "ManualIntervention");
        rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), "Closed", "7001");
        rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-B", "B", rig.IdB(), "CloseFailed", "8001");
        // The late order is really open at the broker, so it takes a close to settle it, not just
        // a look at the open orders.
        rig.B->SetOpenOrders({ParkedRig::OpenAt("8001", Abs::OrderSide::Sell)});
        // As the engine's writer holds it when it books the late order open.
        Engine::HeldEnd::Hold(*rig.Instances, "SI-1", T0 + TimeSpan::FromMinutes(10), {});
        // Confirms the starting point: the instance is Paused although its row still carries an
        // end.
        ASSERT_EQ(rig.StoredStatus("SI-1"), "Paused");
        rig.Clock->SetUtcNow(Later);

        if (c.How == Then::RefusedEndThenLegClose) {
            // This End asks the broker, is refused on each try and parks the instance again. That
            // parking must not wipe the held end, or the later Close would have nothing to give
            // back.
            rig.BrokerCloses["8001"] = Abs::CloseOrderResult::Rejected("Off quotes", Later);
            EXPECT_EQ(EndPassingPauses(rig, "SI-1"), GuardedEndOutcome::CloseAllIncomplete);
            EXPECT_EQ(rig.StoredStatus("SI-1"), "Paused");
            EXPECT_EQ(rig.Instances->GetById("SI-1")->EndedAt, ended.EndedAt) << "still held after the End";
            // Without a scripted answer the ticket gets the rig's usual one again, so the Close
            // that follows succeeds.
            rig.BrokerCloses.erase("8001");
        }
        if (c.How == Then::EndClosesIt) {
            EXPECT_EQ(EndPassingPauses(rig, "SI-1"), GuardedEndOutcome::EndedAfterCloseAll);
        } else {
            // CloseWithRetry is called without the guard, as for a Close on a single leg. The
            // result leaves the lambda through this variable, because the helper runs it while it
            // moves the clock past the pauses.
            bool closed = false;
            Norv::Testing::CloseContract::RunPassingPauses(
                *rig.Clock, [&] { closed = rig.Closer->CloseWithRetry(rig.Leg("SI-1-set-1-B")); });
            EXPECT_TRUE(closed);
        }

        const auto b = rig.Leg("SI-1-set-1-B");
        EXPECT_EQ(b.Status, "Closed");
        // The profit of the rig's usual answer, which shows that the leg was closed by the broker
        // and not merely booked as gone.
        EXPECT_EQ(b.Profit, D("10"));
        const auto after = rig.Instances->GetById("SI-1").value();
        EXPECT_EQ(after.Lifecycle, "Ended");
        EXPECT_EQ(after.Status, "Cancelled");
        EXPECT_EQ(after.StartedAt, ended.StartedAt);
        // Status and lifecycle are the same in all three scenes; only the reason, and for a
        // restored end the time, tells whose end the row holds.
        if (c.How == Then::EndClosesIt) {
            EXPECT_EQ(after.EndReason, "user_end_close_all");
        } else {
            // The clock stands at Later or beyond, so an end written by the Close itself would
            // differ from the earlier time.
            EXPECT_EQ(after.EndedAt, ended.EndedAt);
            EXPECT_EQ(after.EndReason, ended.EndReason);
        }
    }
}

} // namespace
