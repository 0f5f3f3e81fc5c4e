/*
 * Pins the kind, level and payload text of the rows the hedging engine puts in its ledger. A
 * catalogue builds events through the HedgingLedgerEvents factories, and one test compares each
 * with its expected values and parses the payload as JSON. Another test sends awkward broker text
 * through the factories and reads it back, and two drive LedgerPayloadWriter directly for
 * escaping, decimal scale and time format. The last follows an entry through ToAppend, where the
 * instance, held set, order and time are joined to it. The tests share constants but no changing
 * state, so they can run in any order.
 */
#include "Norv/Vorerev/Engine/Hedging/HedgingLedgerEvents.h"
#include "Norv/Vorerev/Engine/Hedging/LedgerPayloadWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using E = HedgingLedgerEvents;
using L = LedgerEventLevel;
using Norv::Base::Decimal;
using Norv::Base::Instant;
namespace Pa = Norv::Vorerev::Platforms::Abstractions;

// A hostile broker text: quote, backslash, line breaks, a tab, other control characters, non-ASCII.
const std::string Broker = "bad \"price\" C:\\fx\r\n\ttab \x01\x1f end \xC3\xA9 \xE4\xB8\xAD";
// Role lists are written as one comma-joined string in the order given, so these two become "A,B"
// and not a JSON array.
const std::vector<OrderRole> AB{OrderRole::A, OrderRole::B};
// The quarter second shows as .2500000 in the expected payloads, since times are written with
// seven fractional digits. The same instant ends in Z in strategy.reattached but in +00:00 in
// event_leg_c.scheduled, and the catalogue pins both forms.
const Instant At = Instant::FromUtc(2024, 5, 1, 10, 15, 30, 250);

// One expected row. Kind and Payload are views of string literals, which last for the whole run,
// so copying a case out of the initializer list leaves them valid; a view of a temporary string
// would dangle.
struct Case {
    LedgerEntry Entry;
    std::string_view Kind;
    L Level;
    std::optional<std::string_view> Payload;  // exact bytes when given; otherwise only parsed
};

// Repeats a kind where its arguments choose another payload or level. strategy.detached has three
// rows, for example: Automatic with true gives evaluatingClose, Automatic with false gives closed
// false and the reason no_evaluable_set, and Manual gives closed false without a reason even
// though it also passes true.
std::vector<Case> Catalogue() {
    // Both preflight results hold one of their two optional decimals and leave the other empty, in
    // opposite places, and the refused one also carries the hostile text. Together they send
    // present and absent values through one entry.preflight_rejected row.
    const Pa::BrokerOrderPreflightResult allowed{true, std::nullopt, Decimal::Parse("120.50"), std::nullopt};
    const Pa::BrokerOrderPreflightResult refused{false, Broker, std::nullopt, Decimal::Parse("0")};
    // Survivor takes the decision by pointer, so these two must be named objects that live until
    // the list is built. The alternative each one holds picks the kind, survivor.manual or
    // survivor.close_immediate; a null pointer gives survivor.unknown.
    const Deciders::SurvivorDecision manual = Deciders::SurvivorDecision::Manual{};
    const Deciders::SurvivorDecision close = Deciders::SurvivorDecision::CloseImmediate{OrderRole::B};
    // config_invalid is the payload that is plain text: every issue becomes its code, a colon and
    // its message, with "; " between issues. The severity is left out of the text, so an error and
    // a warning read alike there.
    const std::vector<Deciders::ConfigValidationIssue> issues{
        {"InvalidVolume", "Volume must be above 0.", Deciders::ConfigValidationSeverity::Error, nullptr},
        {"WideRange", "Range is wide.", Deciders::ConfigValidationSeverity::Warning, nullptr}};
    // Rows of one kind show what the arguments decide. order.close_failed is a Warning for a
    // timeout at attempt 2 of 3 and an Error for a rejection at attempt 3 of 3.
    // account.disconnected is an Error for role A and for an account with no role, which counts as
    // required, but a Warning for role C; there parked is written false although true was passed,
    // and the disconnected count is dropped. Absent values differ by member: cooldownUntil becomes
    // null where activeSetId becomes an empty string.
    return {
        {E::ConfigInvalid(issues), "config_invalid", L::Error, "InvalidVolume:Volume must be above 0.; WideRange:Range is wide."},
        {E::ConfigValidated(), "config_validated", L::Information, std::nullopt},
        {E::StrategyStarted(), "strategy.started", L::Information, std::nullopt},
        {E::StrategyReattached("CleanIntact", StrategyInstanceStatus::Hedging, 2, 1, At, "SI-1-set-3"),
         "strategy.reattached", L::Information,
         R"({"classification":"CleanIntact","targetStatus":"Hedging","completedExecutionSets":2,"consecutiveOpenFailures":1,"cooldownUntil":"2024-05-01T10:15:30.2500000Z","activeSetId":"SI-1-set-3"})"},
        {E::StrategyReattached("CleanFlat", StrategyInstanceStatus::WaitingEntry, 0, 0, std::nullopt, std::nullopt),
         "strategy.reattached", L::Information,
         R"({"classification":"CleanFlat","targetStatus":"WaitingEntry","completedExecutionSets":0,"consecutiveOpenFailures":0,"cooldownUntil":null,"activeSetId":""})"},
        {E::StrategyFinished(), "strategy.finished", L::Information, std::nullopt},
        {E::StrategyFinishedReattachComplete(5), "strategy.finished", L::Information,
         R"({"reason":"reattach_already_complete","completedExecutionSets":5})"},
        {E::StrategyWinddownStarted(StopReason::UserStop, 2), "strategy.winddown_started", L::Information,
         R"({"reason":"UserStop","openLegs":2})"},
        {E::StrategyStopped(StopReason::UserStop), "strategy.stopped", L::Information, R"({"reason":"UserStop"})"},
        {E::StrategyStopped(StopReason::CloseFailureStop, false), "strategy.stopped", L::Information,
         R"({"reason":"CloseFailureStop","winddownSuccess":false})"},
        {E::StrategyFailed(StopReason::ConfigInvalid), "strategy.failed", L::Information, R"({"reason":"ConfigInvalid"})"},
        {E::StrategyCancelled(StopReason::UserStop), "strategy.cancelled", L::Information, R"({"reason":"UserStop"})"},
        {E::StrategyDetached(CloseMode::Automatic, true), "strategy.detached", L::Information,
         R"({"closeMode":"Automatic","evaluatingClose":true})"},
        {E::StrategyDetached(CloseMode::Automatic, false), "strategy.detached", L::Information,
         R"({"closeMode":"Automatic","closed":false,"reason":"no_evaluable_set"})"},
        {E::StrategyDetached(CloseMode::Manual, true), "strategy.detached", L::Information,
         R"({"closeMode":"Manual","closed":false})"},
        {E::UserPaused(), "user.paused", L::Information, "{}"},
        {E::UserPausedDeferred(StrategyInstanceStatus::Opening), "user.paused.deferred", L::Information,
         R"({"status":"Opening"})"},
        {E::UserResumed(), "user.resumed", L::Information, "{}"},
        {E::UserResumedDeferred(StrategyInstanceStatus::Paused, 1), "user.resumed.deferred", L::Information,
         R"({"status":"Paused","stillDisconnected":1})"},
        {E::CooldownEnded(), "cooldown.ended", L::Information, std::nullopt},
        {E::FailureProtectionRecorded(FailureProtectionSource::OpenFailure, 1), "failure_protection.recorded",
         L::Warning, R"({"source":"open_failure","count":1})"},
        {E::FailureProtectionPaused(FailureProtectionSource::EntryQuality, 3, 300), "failure_protection.paused",
         L::Warning, R"({"source":"entry_quality","count":3,"pauseSeconds":300})"},
        {E::FailureProtectionResumed(), "failure_protection.resumed", L::Information, "{}"},
        {E::FailureProtectionStopping(FailureProtectionSource::CloseFailure, 3, StopReason::CloseFailureStop),
         "failure_protection.stopping", L::Error, R"({"source":"close_failure","count":3,"reason":"CloseFailureStop"})"},
        {E::Entry(Deciders::EntryDecision::Open{HedgingDirection::AShortBLong, Decimal::Parse("35.50")},
                  Decimal::Parse("-0.30")),
         "entry.open", L::Information, R"({"jumpMetric":-0.30,"directionalCandidate":35.50,"decision":"Open"})"},
        {E::Entry(Deciders::EntryDecision::Skip{}, Decimal::Parse("12.5")), "entry.skip", L::Information,
         R"({"jumpMetric":12.5,"directionalCandidate":null,"decision":"Skip"})"},
        {E::EntryPreflightRejected("SI-1-set-1", HedgingDirection::ALongBShort, "acc-a", allowed, "acc-b", refused),
         "entry.preflight_rejected", L::Warning, std::nullopt},
        {E::ExecutionSetOpenBlockedStuckSet("SI-1-set-2", ExecutionSetStatus::Closing, OrderStatus::Closing,
                                            std::nullopt, true, HedgingDirection::ALongBShort),
         "execution_set.open_blocked_stuck_set", L::Warning,
         R"({"existingSetId":"SI-1-set-2","existingSetStatus":"Closing","aLegStatus":"Closing","bLegStatus":"null","isManualOpen":true,"direction":"ALongBShort"})"},
        {E::ExecutionSetCreated("SI-1-set-1", HedgingDirection::ALongBShort), "execution_set.created", L::Information,
         R"({"setId":"SI-1-set-1","direction":"ALongBShort"})"},
        {E::ExecutionSetOpened("SI-1-set-1"), "execution_set.opened", L::Information, R"({"setId":"SI-1-set-1"})"},
        {E::ExecutionSetEntryQualityFailed("SI-1-set-1", Decimal::Parse("8.0"), Decimal::Parse("15"), 2),
         "execution_set.entry_quality_failed", L::Warning,
         R"({"setId":"SI-1-set-1","entryBasisPoints":8.0,"minEffectiveEdgePoints":15,"consecutive":2})"},
        {E::ExecutionSetFailed("SI-1-set-1", 1), "execution_set.failed", L::Warning,
         R"({"setId":"SI-1-set-1","consecutive":1})"},
        {E::ExecutionSetPartialOpenFailed("SI-1-set-1", OrderRole::B, OrderRole::A, "SI-1-set-1-A", "acc-a",
                                          Decimal::Parse("0.10"), Pa::OrderSide::Buy, 1),
         "execution_set.partial_open_failed", L::Warning,
         R"({"setId":"SI-1-set-1","failedRole":"B","survivorRole":"A","survivorOrderId":"SI-1-set-1-A","survivorAccountId":"acc-a","survivorVolume":0.10,"survivorSide":"Buy","consecutive":1})"},
        {E::ExecutionSetClosing("SI-1-set-1", AB, SetClosingTrigger::CloseRule), "execution_set.closing",
         L::Information, R"({"setId":"SI-1-set-1","targetRoles":"A,B"})"},
        {E::ExecutionSetClosing("SI-1-set-1", AB, SetClosingTrigger::ManualForceClose), "execution_set.closing",
         L::Information, R"({"setId":"SI-1-set-1","targetRoles":"A,B","trigger":"manual_force_close"})"},
        {E::ExecutionSetClosing("SI-1-set-1", std::vector<OrderRole>{OrderRole::B},
                                SetClosingTrigger::SurvivorImmediateClose),
         "execution_set.closing", L::Information,
         R"({"setId":"SI-1-set-1","targetRoles":"B","trigger":"survivor_immediate_close"})"},
        {E::ExecutionSetClosed("SI-1-set-1"), "execution_set.closed", L::Information, R"({"setId":"SI-1-set-1"})"},
        {E::ExecutionSetCancelled("SI-1-set-1"), "execution_set.cancelled", L::Information, R"({"setId":"SI-1-set-1"})"},
        {E::ExecutionSetManualIntervention("SI-1-set-1", OrderRole::A), "execution_set.manual_intervention", L::Error,
         R"({"setId":"SI-1-set-1","failedRole":"A"})"},
        {E::OrderSubmit(Pa::BrokerOrderSubmitStatus::Submitted, OrderRole::A, "7001", std::nullopt),
         "order.submit.submitted", L::Information, R"({"role":"A","brokerOrderId":"7001","message":""})"},
        {E::OrderSubmit(Pa::BrokerOrderSubmitStatus::Rejected, OrderRole::B, std::nullopt, Broker),
         "order.submit.rejected", L::Warning, std::nullopt},
        {E::OrderSubmit(Pa::BrokerOrderSubmitStatus::Unknown, OrderRole::B, std::nullopt, std::nullopt),
         "order.submit.unknown", L::Warning, R"({"role":"B","brokerOrderId":"","message":""})"},
        {E::OrderEvent(Pa::OrderEventKind::PartialFill, "acc-a", "7001"), "order.partialfill", L::Information,
         R"({"account":"acc-a","brokerOrderId":"7001","kind":"PartialFill"})"},
        {E::OrderEvent(Pa::OrderEventKind::Closed, "acc-b", "7002"), "order.closed", L::Information, std::nullopt},
        {E::OrderEvent(Pa::OrderEventKind::Rejected, "acc-b", "7003", "Not enough money"), "order.rejected",
         L::Information, R"({"account":"acc-b","brokerOrderId":"7003","kind":"Rejected","message":"Not enough money"})"},
        {E::OrderCloseFailed(OrderRole::A, Pa::CloseOrderStatus::Timeout, 2, 3, Broker), "order.close_failed",
         L::Warning, std::nullopt},
        {E::OrderCloseFailed(OrderRole::A, Pa::CloseOrderStatus::Rejected, 3, 3, "no"), "order.close_failed", L::Error,
         R"({"role":"A","status":"Rejected","attempts":3,"max":3,"message":"no"})"},
        {E::OrderModifyTpSlFailed(OrderRole::B, Pa::ModifyOrderTpSlStatus::StopsLevelViolated, Broker),
         "order.modify_tpsl_failed", L::Warning, std::nullopt},
        {E::Survivor(&manual, OrderRole::A, OrderRole::B, "TakeProfit"), "survivor.manual", L::Information,
         R"({"closedLeg":"A","survivorLeg":"B","closedReason":"TakeProfit"})"},
        {E::Survivor(&close, OrderRole::A, OrderRole::B, std::nullopt), "survivor.close_immediate", L::Information,
         std::nullopt},
        {E::Survivor(nullptr, OrderRole::A, OrderRole::B, std::nullopt), "survivor.unknown", L::Information, std::nullopt},
        {E::SurvivorSkippedNoQuote(OrderRole::B), "survivor.skipped_no_quote", L::Warning, R"({"survivorLeg":"B"})"},
        {E::SurvivorSkippedUnfilled(OrderRole::A, OrderRole::B), "survivor.skipped_unfilled", L::Warning,
         R"({"closedLeg":"A","survivorLeg":"B"})"},
        {E::AccountDisconnected("acc-a", OrderRole::A, std::nullopt, true, 1), "account.disconnected", L::Error,
         R"({"account":"acc-a","role":"A","reason":"unknown","severity":"high","required":true,"parked":true,"disconnected":1})"},
        {E::AccountDisconnected("acc-c", OrderRole::C, "Reconnecting", true, 1), "account.disconnected", L::Warning,
         R"({"account":"acc-c","role":"C","reason":"Reconnecting","severity":"low","required":false,"parked":false})"},
        // An account on no leg once printed its role as the number 0.
        {E::AccountDisconnected("acc-x", std::nullopt, "Disconnected", false, 2), "account.disconnected", L::Error,
         R"({"account":"acc-x","role":"Unknown","reason":"Disconnected","severity":"high","required":true,"parked":false,"disconnected":2})"},
        {E::AccountReconnected("acc-b", OrderRole::B), "account.reconnected", L::Information,
         R"({"account":"acc-b","role":"B","required":true})"},
        {E::AccountReconnected("acc-x", std::nullopt), "account.reconnected", L::Information,
         R"({"account":"acc-x","role":"Unknown","required":true})"},
        {E::AccountReconnected("acc-c", OrderRole::C), "account.reconnected", L::Information,
         R"({"account":"acc-c","role":"C","required":false})"},
        {E::AccountReconnectedPartial("acc-a", 1, true, false), "account.reconnected.partial", L::Information,
         R"({"account":"acc-a","stillDisconnected":1,"userPaused":true,"failureProtectionPaused":false})"},
        {E::ReconcileBrokerClosedDetected("acc-a", OrderRole::A, "7001"), "reconnect.reconcile.broker_closed_detected",
         L::Warning,
         R"({"account":"acc-a","role":"A","ticket":"7001","close_price_known":false,"profit_known":false})"},
        {E::ReconcileQueryFailed("acc-b", Broker), "reconnect.reconcile.query_failed", L::Warning, std::nullopt},
        {E::ManualForceOpenRequested(HedgingDirection::ALongBShort), "manual_force_open.requested", L::Information,
         R"({"direction":"ALongBShort"})"},
        {E::ManualForceOpenSubmitted(HedgingDirection::ALongBShort, "SI-1-set-4"), "manual_force_open.submitted",
         L::Information, R"({"direction":"ALongBShort","setId":"SI-1-set-4"})"},
        {E::ManualForceOpenRejected(HedgingDirection::AShortBLong, ManualOrderRejectReason::ExecutionSetActive,
                                    "active_set=SI-1-set-3"),
         "manual_force_open.rejected", L::Warning,
         R"({"direction":"AShortBLong","reason":"ExecutionSetActive","detail":"active_set=SI-1-set-3"})"},
        {E::ManualForceOpenFailed(HedgingDirection::ALongBShort, "PlatformException", Broker), "manual_force_open.failed",
         L::Error, std::nullopt},
        {E::ManualForceOpenInformedOverride(HedgingDirection::ALongBShort, std::nullopt),
         "manual_force_open.informed_override", L::Warning,
         R"({"direction":"ALongBShort","unconditional":true,"bypassedGates":{"preflight":{"evaluated":false,"bypassed":true,"note":"broker preflight not invoked for an unconditional override"},"marketProtection":{"evaluated":false,"reason":"no_quotes"},"entryQuality":{"evaluated":false,"bypassed":true,"note":"post-fill gate skipped for manual override"}}})"},
        {E::ManualForceOpenInformedOverride(HedgingDirection::ALongBShort, Deciders::MarketProtectionDecision::Accepted{}),
         "manual_force_open.informed_override", L::Warning, std::nullopt},
        {E::ManualForceOpenInformedOverrideAuditError(HedgingDirection::ALongBShort, Broker),
         "manual_force_open.informed_override", L::Warning, std::nullopt},
        {E::ManualForceCloseRequested("SI-1-set-1", AB), "manual_force_close.requested", L::Information,
         R"({"setId":"SI-1-set-1","openRoles":"A,B"})"},
        {E::ManualForceCloseSubmitted("SI-1-set-1", std::vector<OrderRole>{OrderRole::A}), "manual_force_close.submitted",
         L::Information, R"({"setId":"SI-1-set-1","roles":"A"})"},
        {E::ManualForceCloseRejected(ManualOrderRejectReason::NoActiveExecutionSet, "no_active_set"),
         "manual_force_close.rejected", L::Warning, R"({"reason":"NoActiveExecutionSet","detail":"no_active_set"})"},
        {E::ManualForceCloseFailed("TimeoutException", std::nullopt), "manual_force_close.failed", L::Error,
         R"({"exception":"TimeoutException","message":""})"},
        {E::EventLegCScheduled(EventLegCTriggerEvent::ExecutionSetClosed, At, Pa::OrderSide::Sell,
                               EventLegCDirectionMode::FollowProfitableOrder, OrderRole::A),
         "event_leg_c.scheduled", L::Information,
         R"({"trigger":"ExecutionSetClosed","openAt":"2024-05-01T10:15:30.2500000+00:00","side":"Sell","sourceMode":"FollowProfitableOrder","followedRole":"A"})"},
        {E::EventLegCSkipped(EventLegCTriggerEvent::AccountStopOut, Deciders::EventLegCSkipReason::Disabled),
         "event_leg_c.skipped", L::Information, R"({"trigger":"AccountStopOut","reason":"Disabled"})"},
        {E::EventLegCOpened(Pa::OrderSide::Buy, "SI-1-set-1", "9001", Pa::BrokerOrderSubmitStatus::Submitted),
         "event_leg_c.opened", L::Information,
         R"({"side":"Buy","sourceSet":"SI-1-set-1","brokerOrderId":"9001","status":"Submitted"})"},
        {E::EventLegCOpenFailed(Pa::OrderSide::Buy, "SI-1-set-1", std::nullopt, Pa::BrokerOrderSubmitStatus::Rejected),
         "event_leg_c.open_failed", L::Warning, std::nullopt},
        {E::EventLegCOpenFailedConfigDisabled(), "event_leg_c.open_failed", L::Warning,
         R"({"reason":"config_disabled_between_schedule_and_fire"})"},
        {E::EventLegCOpenFailedException("PlatformException", Broker), "event_leg_c.open_failed", L::Error, std::nullopt},
    };
}

// Walks the catalogue once, collecting the kinds on the way, then compares them with FixedTypes. A
// new fixed type without a catalogue row fails the lookup, and the pinned count fails until it is
// changed too.
TEST(LedgerEventTest, EveryTypeHasItsNameLevelAndPayloadAndEveryPayloadButConfigInvalidIsJson) {
    std::set<std::string> kinds;
    for (const auto& c : Catalogue()) {
        // Names the entry in any failure below, since all rows run in one test body.
        SCOPED_TRACE(c.Entry.ToString());
        // Collects the kind the factory produced and not the expected one, so the coverage check
        // at the end rests on what is really written.
        kinds.insert(c.Entry.Kind);
        EXPECT_EQ(c.Entry.Kind, c.Kind);
        EXPECT_EQ(c.Entry.Level, c.Level);
        // A row without an expected payload may carry none, or one that is checked below just for
        // being a JSON object.
        if (c.Payload) {
            // ASSERT and not EXPECT, because the next line dereferences the optional.
            ASSERT_TRUE(c.Entry.PayloadJson);
            // Compares bytes and not parsed values, so member order and decimal scale count too: a
            // directionalCandidate of 35.5 in place of 35.50 would fail although both are the same
            // number.
            EXPECT_EQ(*c.Entry.PayloadJson, *c.Payload);
        }
        // An entry with no payload has nothing to parse. That differs from an empty object, as
        // user.paused writes, which goes through the checks like the rest.
        if (c.Kind == "config_invalid" || !c.Entry.PayloadJson) continue;
        // The last argument turns exceptions off: malformed text comes back as a discarded value,
        // so the bad payload is printed and the loop goes on to the other rows.
        const auto parsed = nlohmann::json::parse(*c.Entry.PayloadJson, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << *c.Entry.PayloadJson;
        // A bare string or number is valid JSON as well, so being parsed is not enough.
        EXPECT_TRUE(parsed.is_object());
    }
    // The check runs one way: every fixed type must appear in the catalogue, while a catalogue
    // kind outside the list is accepted. That leaves room for kinds such as order.partialfill,
    // whose ending comes from an argument.
    for (std::string_view fixed : E::FixedTypes()) EXPECT_TRUE(kinds.contains(std::string(fixed))) << fixed;
    // Looks at the list itself: a type dropped from FixedTypes would pass the loop above
    // unnoticed, but it changes this number.
    EXPECT_EQ(E::FixedTypes().size(), 52u);
}

// Sends the hostile text through different factories and reads it back with a real parser.
// Equality after parsing shows that the escaping can be undone; valid JSON alone would not reveal
// a lost or changed character.
TEST(LedgerEventTest, ABrokerTextWithQuotesBackslashesAndControlCharactersRoundTrips) {
    // Key names the member to read back, since the factories put the text under different names,
    // such as message, error and auditError.
    struct Probe {
        LedgerEntry Entry;
        std::string Key;
    };
    const Pa::BrokerOrderPreflightResult refused{false, Broker, std::nullopt, std::nullopt};
    // Several probes pass the text twice, for example as broker order id and as message. One
    // member is compared, but an unescaped neighbour would still break the parse.
    const Probe probes[] = {
        {E::OrderSubmit(Pa::BrokerOrderSubmitStatus::Rejected, OrderRole::A, Broker, Broker), "message"},
        {E::OrderCloseFailed(OrderRole::A, Pa::CloseOrderStatus::Rejected, 1, 3, Broker), "message"},
        {E::ReconcileQueryFailed(Broker, Broker), "error"},
        {E::ManualForceCloseFailed(Broker, Broker), "exception"},
        {E::ManualForceOpenInformedOverrideAuditError(HedgingDirection::ALongBShort, Broker), "auditError"},
    };
    for (const auto& probe : probes) {
        // Dereferences the payload unchecked, so a probe may use only events that carry one.
        SCOPED_TRACE(*probe.Entry.PayloadJson);
        // Throws on malformed text, which ends the test, unlike the non-throwing parse used for
        // the catalogue.
        const auto parsed = nlohmann::json::parse(*probe.Entry.PayloadJson);
        EXPECT_EQ(parsed.at(probe.Key).get<std::string>(), Broker);
    }
    // A text that tries to close the string and add a member stays one string.
    const std::string forged = R"(x","role":"B","extra":"1)";
    // Unescaped, this message would end after the x, then add a second role and a member named
    // extra.
    const auto entry = E::OrderSubmit(Pa::BrokerOrderSubmitStatus::Rejected, OrderRole::A, "7", forged);
    const auto parsed = nlohmann::json::parse(*entry.PayloadJson);
    // These are role, brokerOrderId and message; a fourth would mean that part of the text was
    // read as structure.
    EXPECT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed.at("role"), "A");
    EXPECT_EQ(parsed.at("message"), forged);
    // The preflight payload nests one object per leg, so the same escaping has to hold one level
    // down and in the account id. The missing margin must come out as null and not as zero, which
    // would read as a real amount.
    const auto preflight = nlohmann::json::parse(
        *E::EntryPreflightRejected("s", HedgingDirection::ALongBShort, "a\"b", refused, "c", refused).PayloadJson);
    EXPECT_EQ(preflight.at("legA").at("accountId"), "a\"b");
    EXPECT_EQ(preflight.at("legB").at("message"), Broker);
    EXPECT_TRUE(preflight.at("legB").at("requiredMargin").is_null());
}

// Calls Escape on its own, so the expected strings are the bytes that stand between the quotes of
// a payload. Text that is not UTF-8 follows a separate rule: its bad bytes are replaced and not
// escaped.
TEST(LedgerPayloadWriterTest, EscapesExactlyBackslashQuoteAndControlCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"\"", "\\\""},
        {"\\", "\\\\"},
        {"a\nb\rc\td\be\ff", "a\\nb\\rc\\td\\be\\ff"},
        {std::string("\x00\x01\x1f", 3), "\\u0000\\u0001\\u001f"},
        {"\x7f / < > & ' +", "\x7f / < > & ' +"},      // nothing else is escaped
        {"\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},  // non-ASCII as it is
        {"bad \xFF byte \xC3", "bad \xEF\xBF\xBD byte \xEF\xBF\xBD"},    // not UTF-8: replaced, stays valid JSON
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(LedgerPayloadWriter::Escape(input), expected) << input;
}

// Builds one payload out of chained calls and compares the whole text, which also pins that
// members appear in the order of the calls.
TEST(LedgerPayloadWriterTest, DecimalsKeepTheirScaleAndInstantsAreUtcWithZ) {
    // A tick is 100 ns, so 1234567 of them are 0.1234567 s and fill all seven printed digits. The
    // instant also carries an offset of eight hours; the output must still say 03:04:05 in UTC and
    // not 11:04:05.
    const auto at = Instant::FromUtcTicks(Instant::FromUtc(2024, 1, 2, 3, 4, 5).UtcTicks() + 1234567,
                                          Norv::Base::TimeSpan::FromHours(8));
    const std::string payload = LedgerPayloadWriter()
                                    .Number("a", Decimal::Parse("0.10"))
                                    .Number("b", Decimal::Parse("-0.0"))
                                    .Number("c", std::optional<Decimal>())
                                    .Time("d", at)
                                    .Integer("e", -7)
                                    .Roles("f", std::vector<OrderRole>{})
                                    .Finish();
    // 0.10 keeps its trailing zero, -0.0 loses its sign but keeps its scale, an empty optional
    // becomes null, and an empty role list becomes an empty string and not null.
    EXPECT_EQ(payload, R"({"a":0.10,"b":0.0,"c":null,"d":"2024-01-02T03:04:05.1234567Z","e":-7,"f":""})");
    // With no member added the result is still a complete object, the form user.paused and
    // user.resumed have in the catalogue.
    EXPECT_EQ(LedgerPayloadWriter().Finish(), "{}");
}

// ToAppend fills the row's set id from the state's ActiveSet and not from the entry. So the
// payload can name a set while the row points at none, and a set that is Closed but still held is
// still referenced.
TEST(LedgerEventTest, TheAppendedRowCarriesTheHeldSetEvenWhenItIsClosed) {
    auto state = HedgingRuntimeState::Initial(Norv::Base::TimeSpan::FromMilliseconds(500));
    const auto at = Instant::FromUtc(2024, 5, 1, 12);
    // The initial state holds no set, so ExecutionSetId stays empty although the payload says
    // SI-1-set-1.
    const auto noSet = E::ToAppend(E::ExecutionSetCancelled("SI-1-set-1"), "SI-1", state, std::nullopt, at);
    EXPECT_FALSE(noSet.ExecutionSetId);
    EXPECT_EQ(noSet.Kind, "execution_set.cancelled");
    // The level is text in the appended row, where the entry holds the enum value.
    EXPECT_EQ(noSet.Level, "Information");
    EXPECT_EQ(noSet.PayloadJson, R"({"setId":"SI-1-set-1"})");

    // Closed is the point of this half: leaving out closed sets would cut the link on
    // execution_set.closed, the very event that reports the closing.
    HedgingExecutionSet closed;
    closed.Id = "SI-1-set-1";
    closed.Status = ExecutionSetStatus::Closed;
    state.ActiveSet = closed;
    // The set has no legs here, so the order id on the row can come from the argument alone.
    const auto held = E::ToAppend(E::ExecutionSetClosed("SI-1-set-1"), "SI-1", state, "SI-1-set-1-A", at);
    EXPECT_EQ(held.ExecutionSetId, "SI-1-set-1");
    EXPECT_EQ(held.OrderId, "SI-1-set-1-A");
    EXPECT_EQ(held.StrategyInstanceId, "SI-1");
    EXPECT_EQ(held.OccurredAt, at);
}

} // namespace
