/*
 * Builds the ledger entries of a hedging strategy, turning what happened into a kind string, a
 * level and an optional payload. Each builder takes its facts as arguments, writes them through a
 * LedgerPayloadWriter in a set key order and hands the finished text to Make. No builder keeps
 * state between calls, so the caller decides when an event is worth recording. ToAppend is the
 * second step: it joins a finished entry with the instance, the active set, the order and the time
 * to form a row for the strategy event repository. Kinds and payload keys are stored text, so
 * renaming one changes what readers of the ledger find.
 */
#include "Norv/Vorerev/Engine/Hedging/HedgingLedgerEvents.h"

#include "Norv/Base/Text.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Norv/Vorerev/Engine/Hedging/LedgerPayloadWriter.h"

namespace Norv::Vorerev::Engine {

namespace {

using Level = LedgerEventLevel;
using Writer = LedgerPayloadWriter;
namespace Pa = Platforms::Abstractions;

// An absent role becomes the text "Unknown", so the "role" key in the account payloads holds a
// string in both cases.
std::string RoleText(const std::optional<OrderRole>& role) { return role ? ToString(*role) : std::string("Unknown"); }

// Kinds that are written as whole literals in the builders. Kinds put together at run time, such
// as "entry." plus a decision, "order.submit." plus a status or "survivor." plus an action, can't
// be found here. The strings are repeated in the builders and nothing ties the two together, so a
// renamed kind has to be changed in both places.
constexpr std::string_view FixedTypeNames[] = {
    "config_invalid",
    "config_validated",
    "strategy.started",
    "strategy.reattached",
    "strategy.finished",
    "strategy.winddown_started",
    "strategy.stopped",
    "strategy.failed",
    "strategy.cancelled",
    "strategy.detached",
    "user.paused",
    "user.paused.deferred",
    "user.resumed",
    "user.resumed.deferred",
    "cooldown.ended",
    "failure_protection.recorded",
    "failure_protection.paused",
    "failure_protection.resumed",
    "failure_protection.stopping",
    "entry.preflight_rejected",
    "execution_set.open_blocked_stuck_set",
    "execution_set.created",
    "execution_set.opened",
    "execution_set.entry_quality_failed",
    "execution_set.failed",
    "execution_set.partial_open_failed",
    "execution_set.closing",
    "execution_set.closed",
    "execution_set.cancelled",
    "execution_set.manual_intervention",
    "order.close_failed",
    "order.modify_tpsl_failed",
    "survivor.skipped_no_quote",
    "survivor.skipped_unfilled",
    "account.disconnected",
    "account.reconnected",
    "account.reconnected.partial",
    "reconnect.reconcile.broker_closed_detected",
    "reconnect.reconcile.query_failed",
    "manual_force_open.requested",
    "manual_force_open.submitted",
    "manual_force_open.rejected",
    "manual_force_open.failed",
    "manual_force_open.informed_override",
    "manual_force_close.requested",
    "manual_force_close.submitted",
    "manual_force_close.rejected",
    "manual_force_close.failed",
    "event_leg_c.scheduled",
    "event_leg_c.skipped",
    "event_leg_c.opened",
    "event_leg_c.open_failed",
};
// Stops the build when a name is added or dropped without updating the number. It checks the count
// alone: a misspelt name or one swapped for another still passes.
static_assert(std::size(FixedTypeNames) == 52);

// Every builder ends here. Leaving out the payload stores no payload at all, which differs from
// passing "{}", an empty JSON object, or an empty string. The kind is copied into the entry, so
// callers may pass a view of a local or temporary string.
LedgerEntry Make(std::string_view kind, Level level, std::optional<std::string> payload = std::nullopt) {
    return LedgerEntry{std::string(kind), level, std::move(payload)};
}

// Gives the stable snake_case text for the "source" key, independent of the enumerator names that
// other keys get through Name. The switch has no default, which lets a compiler that checks enum
// switches point out a newly added source.
std::string_view SourceText(FailureProtectionSource source) noexcept {
    switch (source) {
    case FailureProtectionSource::OpenFailure: return "open_failure";
    case FailureProtectionSource::CloseFailure: return "close_failure";
    case FailureProtectionSource::EntryQuality: return "entry_quality";
    }
    // Reached when the value matches none of the cases, for example a number cast to the enum;
    // without it the function would run off its end.
    return "unknown";
}

// The stuck-set payload names a missing leg as the text "null" between quotes.
std::string LegStatusText(std::optional<OrderStatus> status) {
    // Both arms have to be std::string, so the literal is wrapped. The result goes to Text, which
    // is why a missing leg ends up as a quoted word and not as a JSON null.
    return status ? Engine::ToString(*status) : std::string("null");
}

// Appends one leg's preflight result as a nested object under the given key. It closes what it
// opens, so the caller's object is still the current one afterwards and a second leg can be added
// right behind the first.
void WriteVerdict(Writer& writer, std::string_view key, std::string_view accountId,
                  const Pa::BrokerOrderPreflightResult& result) {
    // The margins and the message are written whether or not the order was allowed, so a rejected
    // entry also shows the figures of the leg that passed.
    writer.BeginObject(key)
        .Text("accountId", accountId)
        .Boolean("allowed", result.IsAllowed)
        .Text("message", result.Message)
        .Number("requiredMargin", result.RequiredMargin)
        .Number("freeMargin", result.FreeMargin)
        .EndObject();
}

// Shared by the opened and the open_failed event of leg C, so both carry the same four keys in the
// same order and differ just in kind and level. A key added here appears in both.
LedgerEntry LegCSubmit(std::string_view kind, Level level, Pa::OrderSide side, std::string_view sourceSet,
                       const std::optional<std::string>& brokerOrderId, Pa::BrokerOrderSubmitStatus status) {
    return Make(kind, level,
                Writer()
                    .Name("side", side)
                    .Text("sourceSet", sourceSet)
                    .Text("brokerOrderId", brokerOrderId)
                    .Name("status", status)
                    .Finish());
}

} // namespace

// Text form of the entry itself, with the payload as one field. It is separate from the payload
// JSON and from the row that ToAppend builds.
std::string LedgerEntry::ToString() const {
    return Core::RecordPrinter("LedgerEntry").Add("Kind", Kind).Add("Level", Level).Add("PayloadJson", PayloadJson).Finish();
}

// The span points at a constant array with static storage, so it stays valid for the whole run and
// callers need not copy the names.
std::span<const std::string_view> HedgingLedgerEvents::FixedTypes() noexcept { return FixedTypeNames; }

// Turns an entry into a repository row. The entry holds neither identity nor time, so the
// instance, the order and the instant come from the caller. The entry is taken by const reference
// and copied, so the same one can be used again afterwards.
State::Repositories::StrategyEventAppend HedgingLedgerEvents::ToAppend(const LedgerEntry& entry,
                                                                       std::string_view instanceId,
                                                                       const HedgingRuntimeState& state,
                                                                       std::optional<std::string> orderId,
                                                                       Norv::Base::Instant occurredAt) {
    State::Repositories::StrategyEventAppend append;
    append.StrategyInstanceId = std::string(instanceId);
    // The set id is read from the runtime state at the moment of this call, not from the entry's
    // payload. If the active set has already been cleared, the row gets no set id from here, even
    // when the payload names one in "setId". Convert an event about a set while that set is still
    // the active one.
    if (state.ActiveSet) append.ExecutionSetId = state.ActiveSet->Id;
    append.OrderId = std::move(orderId);
    append.OccurredAt = occurredAt;
    append.Kind = entry.Kind;
    // The level is stored as the enumerator's text, not as a number, so renaming a level changes
    // what new rows contain.
    append.Level = Core::EnumToString(entry.Level);
    append.PayloadJson = entry.PayloadJson;
    return append;
}

// ---- Lifecycle and control ----

LedgerEntry HedgingLedgerEvents::ConfigInvalid(std::span<const Deciders::ConfigValidationIssue> issues) {
    // Plain text by design: readers must not parse it as JSON.
    std::string text;
    // Joins the issues as code, colon, message, with "; " between them: issues (A, x) and (B, y)
    // give "A:x; B:y". Neither part is escaped, so a message that contains "; " can't be split
    // back reliably.
    for (std::size_t i = 0; i < issues.size(); ++i) {
        if (i > 0) text += "; ";
        text += issues[i].Code;
        text += ':';
        text += issues[i].Message;
    }
    // With no issues the text is empty but still present, so the entry has an empty payload rather
    // than none.
    return Make("config_invalid", Level::Error, std::move(text));
}

// Carries no payload; the kind says it all. The same holds for the started, plain finished and
// cooldown ended events, so a reader must accept a missing payload for them.
LedgerEntry HedgingLedgerEvents::ConfigValidated() { return Make("config_validated", Level::Information); }

LedgerEntry HedgingLedgerEvents::StrategyStarted() { return Make("strategy.started", Level::Information); }

// Records the state a strategy was picked up with: the classification, the status it is headed for
// and the counters it continues from. The values are written as given; nothing here checks that
// they agree with one another.
LedgerEntry HedgingLedgerEvents::StrategyReattached(std::string_view classification,
                                                    StrategyInstanceStatus targetStatus,
                                                    std::int32_t completedExecutionSets,
                                                    std::int32_t consecutiveOpenFailures,
                                                    std::optional<Norv::Base::Instant> cooldownUntil,
                                                    const std::optional<std::string>& activeSetId) {
    return Make("strategy.reattached", Level::Information,
                Writer()
                    .Text("classification", classification)
                    .Name("targetStatus", targetStatus)
                    .Integer("completedExecutionSets", completedExecutionSets)
                    .Integer("consecutiveOpenFailures", consecutiveOpenFailures)
                    .Time("cooldownUntil", cooldownUntil)
                    .Text("activeSetId", activeSetId)  // "" without an active set
                    .Finish());
}

// The plain form of "strategy.finished", without a payload. StrategyFinishedReattachComplete uses
// the same kind with a payload, so readers have to handle both.
LedgerEntry HedgingLedgerEvents::StrategyFinished() { return Make("strategy.finished", Level::Information); }

// Same kind as StrategyFinished, but with a fixed reason that tells a strategy found complete on
// reattachment from one that finished in the ordinary way. Testing the kind alone can't separate
// them.
LedgerEntry HedgingLedgerEvents::StrategyFinishedReattachComplete(std::int32_t completedExecutionSets) {
    return Make("strategy.finished", Level::Information,
                Writer()
                    .Text("reason", "reattach_already_complete")
                    .Integer("completedExecutionSets", completedExecutionSets)
                    .Finish());
}

// Notes how many legs were open when the winddown began, next to the reason for stopping.
LedgerEntry HedgingLedgerEvents::StrategyWinddownStarted(StopReason reason, std::int32_t openLegs) {
    return Make("strategy.winddown_started", Level::Information,
                Writer().Name("reason", reason).Integer("openLegs", openLegs).Finish());
}

// Uses the same two keys as StrategyWinddownStarted, so one reader can decode both payloads; the
// kind and the Warning level set them apart.
LedgerEntry HedgingLedgerEvents::StrategyStopParked(StopReason reason, std::int32_t openLegs) {
    return Make("strategy.stop_parked", Level::Warning,
                Writer().Name("reason", reason).Integer("openLegs", openLegs).Finish());
}

// Describes trouble with the ledger itself, by the number of held writes and the error text. It is
// an ordinary entry and gets no special route to storage here; that is up to the caller.
LedgerEntry HedgingLedgerEvents::LedgerWriteRefused(std::int32_t heldWrites, const std::string& error) {
    return Make("ledger.write_refused", Level::Error,
                Writer().Integer("heldWrites", heldWrites).Text("error", error).Finish());
}

// The count is passed in because this code doesn't remember earlier LedgerWriteRefused entries.
LedgerEntry HedgingLedgerEvents::LedgerStoredAgain(std::int32_t refusals) {
    return Make("ledger.stored_again", Level::Information, Writer().Integer("refusals", refusals).Finish());
}

// The outcome of a winddown has three states: succeeded, not succeeded, or no value given.
LedgerEntry HedgingLedgerEvents::StrategyStopped(StopReason reason, std::optional<bool> winddownSuccess) {
    Writer writer;
    writer.Name("reason", reason);
    // Without a value the key is left out altogether. A reader must not take the missing key for
    // false, since false is written out when it is known.
    if (winddownSuccess) writer.Boolean("winddownSuccess", *winddownSuccess);
    return Make("strategy.stopped", Level::Information, writer.Finish());
}

// The level is Information although the kind reports a failure, so anyone looking for failed
// strategies should filter on the kind and read "reason" for the cause.
LedgerEntry HedgingLedgerEvents::StrategyFailed(StopReason reason) {
    return Make("strategy.failed", Level::Information, Writer().Name("reason", reason).Finish());
}

LedgerEntry HedgingLedgerEvents::StrategyCancelled(StopReason reason) {
    return Make("strategy.cancelled", Level::Information, Writer().Name("reason", reason).Finish());
}

// The payload takes one of three shapes, depending on the close mode and on whether a close is
// being evaluated. Only "closeMode" is present in all of them, so a reader has to test for the
// other keys before using them.
LedgerEntry HedgingLedgerEvents::StrategyDetached(CloseMode closeMode, bool evaluatingClose) {
    Writer writer;
    writer.Name("closeMode", closeMode);
    // While an automatic close is still being evaluated its outcome is open, so "closed" is left
    // out instead of being given a value that could turn out wrong.
    if (closeMode == CloseMode::Automatic && evaluatingClose) {
        writer.Boolean("evaluatingClose", true);
    } else if (closeMode == CloseMode::Automatic) {
        // Automatic mode with nothing being evaluated: the reason explains why no close follows
        // even though the mode would allow one.
        writer.Boolean("closed", false).Text("reason", "no_evaluable_set");
    } else {
        // In every other mode the flag evaluatingClose is ignored and no reason is added;
        // "closeMode" already explains why nothing was closed.
        writer.Boolean("closed", false);
    }
    return Make("strategy.detached", Level::Information, writer.Finish());
}

// The payload is an empty JSON object, not a missing one as in StrategyStarted. UserResumed and
// FailureProtectionResumed do the same, so readers can parse all three as JSON.
LedgerEntry HedgingLedgerEvents::UserPaused() { return Make("user.paused", Level::Information, "{}"); }

// A separate kind from "user.paused" that also records the instance status at the time of the
// request.
LedgerEntry HedgingLedgerEvents::UserPausedDeferred(StrategyInstanceStatus status) {
    return Make("user.paused.deferred", Level::Information, Writer().Name("status", status).Finish());
}

LedgerEntry HedgingLedgerEvents::UserResumed() { return Make("user.resumed", Level::Information, "{}"); }

// Besides the status it gives the number of accounts still disconnected, so the entry shows what
// the resume was facing.
LedgerEntry HedgingLedgerEvents::UserResumedDeferred(StrategyInstanceStatus status, std::int32_t stillDisconnected) {
    return Make("user.resumed.deferred", Level::Information,
                Writer().Name("status", status).Integer("stillDisconnected", stillDisconnected).Finish());
}

LedgerEntry HedgingLedgerEvents::CooldownEnded() { return Make("cooldown.ended", Level::Information); }

// First of three related events that share "source" and "count": recorded, paused and stopping.
// Their levels are Warning, Warning and Error, and the last two add what the count led to. The
// threshold is applied by the caller; the count is just written here.
LedgerEntry HedgingLedgerEvents::FailureProtectionRecorded(FailureProtectionSource source, std::int32_t count) {
    return Make("failure_protection.recorded", Level::Warning,
                Writer().Text("source", SourceText(source)).Integer("count", count).Finish());
}

// "pauseSeconds" is a length, not an end time; a reader works out the end from the time of the
// row. A pause of 300 noted at 10:00:00 runs to 10:05:00.
LedgerEntry HedgingLedgerEvents::FailureProtectionPaused(FailureProtectionSource source, std::int32_t count,
                                                         std::int32_t pauseSeconds) {
    return Make("failure_protection.paused", Level::Warning,
                Writer()
                    .Text("source", SourceText(source))
                    .Integer("count", count)
                    .Integer("pauseSeconds", pauseSeconds)
                    .Finish());
}

LedgerEntry HedgingLedgerEvents::FailureProtectionResumed() {
    return Make("failure_protection.resumed", Level::Information, "{}");
}

// The Error level marks the step from pausing to stopping. "source" goes through SourceText while
// "reason" is written by Name, so the two keys don't have to follow the same spelling.
LedgerEntry HedgingLedgerEvents::FailureProtectionStopping(FailureProtectionSource source, std::int32_t count,
                                                           StopReason reason) {
    return Make("failure_protection.stopping", Level::Error,
                Writer().Text("source", SourceText(source)).Integer("count", count).Name("reason", reason).Finish());
}

// ---- Entry and execution sets ----

LedgerEntry HedgingLedgerEvents::Entry(const Deciders::EntryDecision& decision, const Norv::Base::Decimal& jumpMetric) {
    // The kind is built from the case of the decision: Open gives "entry.open", Skip gives
    // "entry.skip". Any other case gives "entry.unknown", so a decision type added later is still
    // recorded before this code knows it.
    std::string kind = "entry.";
    // Stays empty unless the decision is Open, the one case that supplies a candidate here. The
    // key "directionalCandidate" is passed to the writer in every case.
    std::optional<Norv::Base::Decimal> candidate;
    if (const auto* open = decision.TryGet<Deciders::EntryDecision::Open>()) {
        kind += "open";
        candidate = open->CandidateBasisPoints;
    } else if (decision.Is<Deciders::EntryDecision::Skip>()) {
        kind += "skip";
    } else {
        kind += "unknown";
    }
    // "decision" holds the case name from the decision itself, so an "entry.unknown" entry still
    // tells which case it was.
    return Make(kind, Level::Information,
                Writer()
                    .Number("jumpMetric", jumpMetric)
                    .Number("directionalCandidate", candidate)
                    .Text("decision", decision.CaseName())
                    .Finish());
}

// Condenses a run of skipped evaluations into one entry. It shares the kind "entry.skip" and the
// first three keys with Entry, then adds the reason, the count and the two times. A reader that
// counts skips has to add up "count" where it is present: a single Entry skip plus a run of 40
// stands for 41 evaluations, not 2.
LedgerEntry HedgingLedgerEvents::EntrySkipRun(Deciders::EntrySkipReason reason, const Norv::Base::Decimal& jumpMetric,
                                              std::int64_t count, Norv::Base::Instant firstEvaluatedAt,
                                              Norv::Base::Instant lastEvaluatedAt) {
    // The candidate is an empty optional of the same type Entry passes, so both forms treat a
    // skip's missing candidate alike. The single "jumpMetric" stands for the whole run; which
    // evaluation it comes from is the caller's choice.
    return Make("entry.skip", Level::Information,
                Writer()
                    .Number("jumpMetric", jumpMetric)
                    .Number("directionalCandidate", std::optional<Norv::Base::Decimal>())
                    .Text("decision", Deciders::EntryDecision::Skip::CaseName)
                    .Name("reason", reason)
                    .Integer("count", count)
                    .Time("firstEvaluatedAt", firstEvaluatedAt)
                    .Time("lastEvaluatedAt", lastEvaluatedAt)
                    .Finish());
}

// Writes both legs in full, not just the one that was refused. Each has its own "allowed" flag,
// since the kind alone doesn't say which leg, or whether both, stopped the entry.
LedgerEntry HedgingLedgerEvents::EntryPreflightRejected(std::string_view setId, HedgingDirection direction,
                                                        std::string_view legAAccountId,
                                                        const Pa::BrokerOrderPreflightResult& legA,
                                                        std::string_view legBAccountId,
                                                        const Pa::BrokerOrderPreflightResult& legB) {
    Writer writer;
    writer.Text("setId", setId).Name("direction", direction);
    WriteVerdict(writer, "legA", legAAccountId, legA);
    WriteVerdict(writer, "legB", legBAccountId, legB);
    return Make("entry.preflight_rejected", Level::Warning, writer.Finish());
}

// Names the set that stands in the way, not a new one, hence "existingSetId" where other events
// use "setId". The direction is that of the open that was blocked.
LedgerEntry HedgingLedgerEvents::ExecutionSetOpenBlockedStuckSet(std::string_view existingSetId,
                                                                 ExecutionSetStatus existingStatus,
                                                                 std::optional<OrderStatus> aLegStatus,
                                                                 std::optional<OrderStatus> bLegStatus,
                                                                 bool isManualOpen, HedgingDirection direction) {
    return Make("execution_set.open_blocked_stuck_set", Level::Warning,
                Writer()
                    .Text("existingSetId", existingSetId)
                    .Name("existingSetStatus", existingStatus)
                    .Text("aLegStatus", LegStatusText(aLegStatus))
                    .Text("bLegStatus", LegStatusText(bLegStatus))
                    .Boolean("isManualOpen", isManualOpen)
                    .Name("direction", direction)
                    .Finish());
}

LedgerEntry HedgingLedgerEvents::ExecutionSetCreated(std::string_view setId, HedgingDirection direction) {
    return Make("execution_set.created", Level::Information,
                Writer().Text("setId", setId).Name("direction", direction).Finish());
}

LedgerEntry HedgingLedgerEvents::ExecutionSetOpened(std::string_view setId) {
    return Make("execution_set.opened", Level::Information, Writer().Text("setId", setId).Finish());
}

// Puts the measured entry next to the minimum it was held against, so the verdict can be checked
// from the entry alone. The comparison itself is made before this call.
LedgerEntry HedgingLedgerEvents::ExecutionSetEntryQualityFailed(std::string_view setId,
                                                                const Norv::Base::Decimal& entryBasisPoints,
                                                                const Norv::Base::Decimal& minEffectiveEdgePoints,
                                                                std::int32_t consecutive) {
    return Make("execution_set.entry_quality_failed", Level::Warning,
                Writer()
                    .Text("setId", setId)
                    .Number("entryBasisPoints", entryBasisPoints)
                    .Number("minEffectiveEdgePoints", minEffectiveEdgePoints)
                    .Integer("consecutive", consecutive)
                    .Finish());
}

// "consecutive" is the caller's running count and is written as given;
// ExecutionSetPartialOpenFailed and ExecutionSetEntryQualityFailed use the same key.
LedgerEntry HedgingLedgerEvents::ExecutionSetFailed(std::string_view setId, std::int32_t consecutive) {
    return Make("execution_set.failed", Level::Warning,
                Writer().Text("setId", setId).Integer("consecutive", consecutive).Finish());
}

// Recorded when one leg failed and the other is left standing. Order id, account, volume and side
// of the survivor are all included, so the exposed position can be found from this entry without
// looking up the set.
LedgerEntry HedgingLedgerEvents::ExecutionSetPartialOpenFailed(std::string_view setId, OrderRole failedRole,
                                                               OrderRole survivorRole, std::string_view survivorOrderId,
                                                               std::string_view survivorAccountId,
                                                               const Norv::Base::Decimal& survivorVolume,
                                                               Pa::OrderSide survivorSide, std::int32_t consecutive) {
    return Make("execution_set.partial_open_failed", Level::Warning,
                Writer()
                    .Text("setId", setId)
                    .Name("failedRole", failedRole)
                    .Name("survivorRole", survivorRole)
                    .Text("survivorOrderId", survivorOrderId)
                    .Text("survivorAccountId", survivorAccountId)
                    .Number("survivorVolume", survivorVolume)
                    .Name("survivorSide", survivorSide)
                    .Integer("consecutive", consecutive)
                    .Finish());
}

// "targetRoles" lists the legs the close is aimed at, which may be fewer than the set has.
LedgerEntry HedgingLedgerEvents::ExecutionSetClosing(std::string_view setId, std::span<const OrderRole> targetRoles,
                                                     SetClosingTrigger trigger) {
    Writer writer;
    writer.Text("setId", setId).Roles("targetRoles", targetRoles);
    // Just these two triggers are spelled out. For any other value the key is missing, so its
    // absence means neither a manual force close nor an immediate survivor close. A new trigger
    // needs its own line here to become visible.
    if (trigger == SetClosingTrigger::ManualForceClose) writer.Text("trigger", "manual_force_close");
    if (trigger == SetClosingTrigger::SurvivorImmediateClose) writer.Text("trigger", "survivor_immediate_close");
    return Make("execution_set.closing", Level::Information, writer.Finish());
}

LedgerEntry HedgingLedgerEvents::ExecutionSetClosed(std::string_view setId) {
    return Make("execution_set.closed", Level::Information, Writer().Text("setId", setId).Finish());
}

LedgerEntry HedgingLedgerEvents::ExecutionSetCancelled(std::string_view setId) {
    return Make("execution_set.cancelled", Level::Information, Writer().Text("setId", setId).Finish());
}

// Written at Error, unlike the other endings of a set, and names the role that failed so a person
// knows which leg to look at.
LedgerEntry HedgingLedgerEvents::ExecutionSetManualIntervention(std::string_view setId, OrderRole failedRole) {
    return Make("execution_set.manual_intervention", Level::Error,
                Writer().Text("setId", setId).Name("failedRole", failedRole).Finish());
}

// ---- Orders and legs ----

LedgerEntry HedgingLedgerEvents::OrderSubmit(Pa::BrokerOrderSubmitStatus status, OrderRole role,
                                             const std::optional<std::string>& brokerOrderId,
                                             const std::optional<std::string>& message) {
    // Everything but Submitted counts as a Warning, including any status added to the enum later.
    const Level level = status == Pa::BrokerOrderSubmitStatus::Submitted ? Level::Information : Level::Warning;
    // The kind's last part is the status text in lower case, so a status whose text is "Rejected"
    // gives "order.submit.rejected". Renaming a status therefore changes the kind itself, and
    // FixedTypes can't list these kinds.
    return Make("order.submit." + Norv::Base::ToLowerAscii(Core::EnumToString(status)), level,
                Writer().Name("role", role).Text("brokerOrderId", brokerOrderId).Text("message", message).Finish());
}

LedgerEntry HedgingLedgerEvents::OrderEvent(Pa::OrderEventKind kind, std::string_view account,
                                            const std::optional<std::string>& brokerOrderId,
                                            const std::optional<std::string>& message) {
    Writer writer;
    // The kind is also kept in the payload, where Name writes it without the lowering applied to
    // the entry's own kind.
    writer.Text("account", account).Text("brokerOrderId", brokerOrderId).Name("kind", kind);
    // Here a missing message leaves the key out, whereas OrderSubmit passes the optional message
    // to the writer every time. Readers should test for the key.
    if (message) writer.Text("message", *message);
    // The level is Information for every order event, even one that reports bad news; the severity
    // has to be judged from the kind.
    return Make("order." + Norv::Base::ToLowerAscii(Core::EnumToString(kind)), Level::Information, writer.Finish());
}

// The level rises once the attempts are used up: with a max of 3, attempts 1 and 2 are Warnings
// and attempt 3 is an Error. The comparison is "at least", so a count that overshoots the limit
// stays an Error.
LedgerEntry HedgingLedgerEvents::OrderCloseFailed(OrderRole role, Pa::CloseOrderStatus status, std::int32_t attempts,
                                                  std::int32_t max, const std::optional<std::string>& message) {
    return Make("order.close_failed", attempts >= max ? Level::Error : Level::Warning,
                Writer()
                    .Name("role", role)
                    .Name("status", status)
                    .Integer("attempts", attempts)
                    .Integer("max", max)
                    .Text("message", message)
                    .Finish());
}

// There is no attempt count as in OrderCloseFailed, so the level stays at Warning however often
// this is recorded.
LedgerEntry HedgingLedgerEvents::OrderModifyTpSlFailed(OrderRole survivorLeg, Pa::ModifyOrderTpSlStatus status,
                                                       const std::optional<std::string>& message) {
    return Make("order.modify_tpsl_failed", Level::Warning,
                Writer().Name("survivorLeg", survivorLeg).Name("status", status).Text("message", message).Finish());
}

// Records what was decided for the leg that remains after the other one closed. The decision is a
// pointer because there may be none.
LedgerEntry HedgingLedgerEvents::Survivor(const Deciders::SurvivorDecision* decision, OrderRole closedLeg,
                                          OrderRole survivorLeg, const std::optional<std::string>& closedReason) {
    // Kept for a null decision as well as for a case not tested below, so both are stored as
    // "survivor.unknown" and can't be told apart afterwards.
    std::string_view kind = "unknown";
    if (decision) {
        if (decision->Is<Deciders::SurvivorDecision::Manual>()) kind = "manual";
        if (decision->Is<Deciders::SurvivorDecision::CloseImmediate>()) kind = "close_immediate";
        if (decision->Is<Deciders::SurvivorDecision::ModifyTpSl>()) kind = "modify_tpsl";
    }
    return Make("survivor." + std::string(kind), Level::Information,
                Writer()
                    .Name("closedLeg", closedLeg)
                    .Name("survivorLeg", survivorLeg)
                    .Text("closedReason", closedReason)
                    .Finish());
}

// The two skipped events have fixed kinds of their own and don't pass through Survivor. They share
// its "survivor." prefix, so a search by prefix finds decisions and skips together.
LedgerEntry HedgingLedgerEvents::SurvivorSkippedNoQuote(OrderRole survivorLeg) {
    return Make("survivor.skipped_no_quote", Level::Warning, Writer().Name("survivorLeg", survivorLeg).Finish());
}

LedgerEntry HedgingLedgerEvents::SurvivorSkippedUnfilled(OrderRole closedLeg, OrderRole survivorLeg) {
    return Make("survivor.skipped_unfilled", Level::Warning,
                Writer().Name("closedLeg", closedLeg).Name("survivorLeg", survivorLeg).Finish());
}

// ---- Accounts and reconnection ----

LedgerEntry HedgingLedgerEvents::AccountDisconnected(std::string_view account, std::optional<OrderRole> role,
                                                     const std::optional<std::string>& reason, bool parked,
                                                     std::int32_t disconnected) {
    // An empty optional is never equal to C, so an account whose role is unknown takes the
    // stricter path below and is reported as required. The arguments parked and disconnected are
    // not used in this branch.
    if (role == OrderRole::C) {
        // Leg C is optional: nothing is parked.
        return Make("account.disconnected", Level::Warning,
                    Writer()
                        .Text("account", account)
                        .Text("role", "C")
                        .Text("reason", reason)
                        .Text("severity", "low")
                        .Boolean("required", false)
                        .Boolean("parked", false)
                        .Finish());
    }
    // For a required or unknown role the entry is an Error with severity "high". It also carries
    // the number of disconnected accounts, a key the leg C form doesn't have.
    return Make("account.disconnected", Level::Error,
                Writer()
                    .Text("account", account)
                    .Text("role", RoleText(role))
                    .Text("reason", reason ? std::string_view(*reason) : std::string_view("unknown"))
                    .Text("severity", "high")
                    .Boolean("required", true)
                    .Boolean("parked", parked)
                    .Integer("disconnected", disconnected)
                    .Finish());
}

// Applies the same rule as AccountDisconnected: anything but leg C counts as required, and an
// absent role gives "Unknown" with "required" set to true. Keep the two in step, or a disconnect
// and its reconnect will disagree.
LedgerEntry HedgingLedgerEvents::AccountReconnected(std::string_view account, std::optional<OrderRole> role) {
    return Make("account.reconnected", Level::Information,
                Writer()
                    .Text("account", account)
                    .Text("role", RoleText(role))
                    .Boolean("required", role != OrderRole::C)
                    .Finish());
}

// One account is back while others may still be missing. The two pause flags are separate because
// either can hold the strategy even after the last account returns.
LedgerEntry HedgingLedgerEvents::AccountReconnectedPartial(std::string_view account, std::int32_t stillDisconnected,
                                                           bool userPaused, bool failureProtectionPaused) {
    return Make("account.reconnected.partial", Level::Information,
                Writer()
                    .Text("account", account)
                    .Integer("stillDisconnected", stillDisconnected)
                    .Boolean("userPaused", userPaused)
                    .Boolean("failureProtectionPaused", failureProtectionPaused)
                    .Finish());
}

// The broker's side was found closed during reconciliation. Both "known" flags are fixed to false,
// which tells readers that no price or profit comes with this entry, so they don't take the gap
// for zero. These two keys use snake_case, unlike their neighbours.
LedgerEntry HedgingLedgerEvents::ReconcileBrokerClosedDetected(std::string_view account, OrderRole role,
                                                               std::string_view ticket) {
    return Make("reconnect.reconcile.broker_closed_detected", Level::Warning,
                Writer()
                    .Text("account", account)
                    .Name("role", role)
                    .Text("ticket", ticket)
                    .Boolean("close_price_known", false)
                    .Boolean("profit_known", false)
                    .Finish());
}

LedgerEntry HedgingLedgerEvents::ReconcileQueryFailed(std::string_view account, const std::optional<std::string>& error) {
    return Make("reconnect.reconcile.query_failed", Level::Warning,
                Writer().Text("account", account).Text("error", error).Finish());
}

// ---- Manual operations ----

LedgerEntry HedgingLedgerEvents::ManualForceOpenRequested(HedgingDirection direction) {
    return Make("manual_force_open.requested", Level::Information, Writer().Name("direction", direction).Finish());
}

// Adds the set id, which ManualForceOpenRequested doesn't have. The two share just the direction,
// so a reader has to pair them by instance and order of rows.
LedgerEntry HedgingLedgerEvents::ManualForceOpenSubmitted(HedgingDirection direction, std::string_view setId) {
    return Make("manual_force_open.submitted", Level::Information,
                Writer().Name("direction", direction).Text("setId", setId).Finish());
}

// A rejection carries a reason from an enum; ManualForceOpenFailed carries an exception type
// instead. That difference, with Warning against Error, separates a refused request from one that
// broke while running.
LedgerEntry HedgingLedgerEvents::ManualForceOpenRejected(HedgingDirection direction, ManualOrderRejectReason reason,
                                                         const std::optional<std::string>& detail) {
    return Make("manual_force_open.rejected", Level::Warning,
                Writer().Name("direction", direction).Name("reason", reason).Text("detail", detail).Finish());
}

LedgerEntry HedgingLedgerEvents::ManualForceOpenFailed(HedgingDirection direction, std::string_view exceptionType,
                                                       const std::optional<std::string>& message) {
    return Make("manual_force_open.failed", Level::Error,
                Writer().Name("direction", direction).Text("exception", exceptionType).Text("message", message).Finish());
}

// Audit entry for a manual open that goes ahead regardless of the entry gates. It lists each gate
// under "bypassedGates" and says whether it was evaluated, so it stays visible later what the
// override passed over.
LedgerEntry HedgingLedgerEvents::ManualForceOpenInformedOverride(
    HedgingDirection direction, const std::optional<Deciders::MarketProtectionDecision>& marketProtection) {
    Writer writer;
    writer.Name("direction", direction).Boolean("unconditional", true).BeginObject("bypassedGates");
    // Three gate objects sit inside "bypassedGates", so each BeginObject needs its own EndObject
    // before the next gate starts. A missing one would nest the next gate inside the previous one.
    writer.BeginObject("preflight")
        .Boolean("evaluated", false)
        .Boolean("bypassed", true)
        .Text("note", "broker preflight not invoked for an unconditional override")
        .EndObject();
    writer.BeginObject("marketProtection");
    // No decision means the gate could not be evaluated, which is recorded as "no_quotes".
    // "wouldBlock" is left out then, because false would claim that the gate had passed.
    if (!marketProtection) {
        writer.Boolean("evaluated", false).Text("reason", "no_quotes");
    } else {
        // TryGet gives null when the decision is not Rejected. One pointer thus supplies both
        // values: a rejection gives true and its reason, anything else gives false and "none".
        const auto* rejected = marketProtection->TryGet<Deciders::MarketProtectionDecision::Rejected>();
        writer.Boolean("evaluated", true)
            .Boolean("wouldBlock", rejected != nullptr)
            .Text("reason", rejected ? Core::EnumToString(rejected->Reason) : std::string("none"));
    }
    writer.EndObject();
    writer.BeginObject("entryQuality")
        .Boolean("evaluated", false)
        .Boolean("bypassed", true)
        .Text("note", "post-fill gate skipped for manual override")
        .EndObject();
    // Closes "bypassedGates", opened in the first chain; the root object is left to Finish.
    writer.EndObject();
    return Make("manual_force_open.informed_override", Level::Warning, writer.Finish());
}

LedgerEntry HedgingLedgerEvents::ManualForceOpenInformedOverrideAuditError(HedgingDirection direction,
                                                                           std::string_view auditError) {
    return Make("manual_force_open.informed_override", Level::Warning,
                Writer()
                    .Name("direction", direction)
                    .Boolean("unconditional", true)
                    .Text("auditError", auditError)
                    .Finish());
}

// Lists the legs open at the time of the request under "openRoles"; ManualForceCloseSubmitted uses
// the key "roles" instead. Comparing the two lists shows whether an open leg was left out.
LedgerEntry HedgingLedgerEvents::ManualForceCloseRequested(std::string_view setId, std::span<const OrderRole> openRoles) {
    return Make("manual_force_close.requested", Level::Information,
                Writer().Text("setId", setId).Roles("openRoles", openRoles).Finish());
}

LedgerEntry HedgingLedgerEvents::ManualForceCloseSubmitted(std::string_view setId, std::span<const OrderRole> roles) {
    return Make("manual_force_close.submitted", Level::Information,
                Writer().Text("setId", setId).Roles("roles", roles).Finish());
}

LedgerEntry HedgingLedgerEvents::ManualForceCloseRejected(ManualOrderRejectReason reason,
                                                          const std::optional<std::string>& detail) {
    return Make("manual_force_close.rejected", Level::Warning,
                Writer().Name("reason", reason).Text("detail", detail).Finish());
}

// Has the same keys as ManualForceOpenFailed apart from the direction, which a close doesn't have.
LedgerEntry HedgingLedgerEvents::ManualForceCloseFailed(std::string_view exceptionType,
                                                        const std::optional<std::string>& message) {
    return Make("manual_force_close.failed", Level::Error,
                Writer().Text("exception", exceptionType).Text("message", message).Finish());
}

// ---- Event leg C ----

LedgerEntry HedgingLedgerEvents::EventLegCScheduled(EventLegCTriggerEvent trigger, Norv::Base::Instant openAt,
                                                    Pa::OrderSide side, EventLegCDirectionMode sourceMode,
                                                    std::optional<OrderRole> followedRole) {
    // Unlike the other instants of the ledger, "openAt" carries its offset ("+00:00", not "Z"),
    // and a missing followed role is an empty text rather than null.
    return Make("event_leg_c.scheduled", Level::Information,
                Writer()
                    .Name("trigger", trigger)
                    .Text("openAt", openAt.ToOffset(Norv::Base::TimeSpan()).ToRoundTrip())
                    .Name("side", side)
                    .Name("sourceMode", sourceMode)
                    .Text("followedRole", followedRole ? Engine::ToString(*followedRole) : std::string())
                    .Finish());
}

// Repeats the trigger written by EventLegCScheduled, so a skip can be matched to its event, and
// adds why leg C was not opened.
LedgerEntry HedgingLedgerEvents::EventLegCSkipped(EventLegCTriggerEvent trigger, Deciders::EventLegCSkipReason reason) {
    return Make("event_leg_c.skipped", Level::Information,
                Writer().Name("trigger", trigger).Name("reason", reason).Finish());
}

// The status is kept although the kind already reports success, so the broker's exact answer is
// not lost.
LedgerEntry HedgingLedgerEvents::EventLegCOpened(Pa::OrderSide side, std::string_view sourceSet,
                                                 const std::optional<std::string>& brokerOrderId,
                                                 Pa::BrokerOrderSubmitStatus status) {
    return LegCSubmit("event_leg_c.opened", Level::Information, side, sourceSet, brokerOrderId, status);
}

// The broker's answer is the cause here, so the payload has "status" and no "reason". The two
// builders below use the same kind for failures without such an answer and have "reason" instead.
LedgerEntry HedgingLedgerEvents::EventLegCOpenFailed(Pa::OrderSide side, std::string_view sourceSet,
                                                     const std::optional<std::string>& brokerOrderId,
                                                     Pa::BrokerOrderSubmitStatus status) {
    return LegCSubmit("event_leg_c.open_failed", Level::Warning, side, sourceSet, brokerOrderId, status);
}

// For leg C being switched off after it was scheduled but before its time came. There is no order
// to describe, so the fixed reason is the whole payload.
LedgerEntry HedgingLedgerEvents::EventLegCOpenFailedConfigDisabled() {
    return Make("event_leg_c.open_failed", Level::Warning,
                Writer().Text("reason", "config_disabled_between_schedule_and_fire").Finish());
}

// The exception type goes under "reason", not under "exception" as in the manual operations, so
// all failures without a broker status can be read from one key. The Error level sets this form
// apart from the two Warning forms.
LedgerEntry HedgingLedgerEvents::EventLegCOpenFailedException(std::string_view exceptionType,
                                                              const std::optional<std::string>& message) {
    return Make("event_leg_c.open_failed", Level::Error,
                Writer().Text("reason", exceptionType).Text("message", message).Finish());
}

} // namespace Norv::Vorerev::Engine
