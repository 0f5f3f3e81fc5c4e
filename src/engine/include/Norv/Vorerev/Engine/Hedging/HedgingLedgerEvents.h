#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Engine/Commands/ManualOrderRejectReason.h"
#include "Norv/Vorerev/Engine/Commands/StopReason.h"
#include "Norv/Vorerev/Engine/Deciders/ConfigValidationIssue.h"
#include "Norv/Vorerev/Engine/Deciders/EntryDecision.h"
#include "Norv/Vorerev/Engine/Deciders/EventLegCSkipReason.h"
#include "Norv/Vorerev/Engine/Deciders/HedgingDirection.h"
#include "Norv/Vorerev/Engine/Deciders/MarketProtectionDecision.h"
#include "Norv/Vorerev/Engine/Deciders/OrderRole.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Engine/Deciders/SurvivorDecision.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigEnums.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingRuntimeState.h"
#include "Norv/Vorerev/Engine/Hedging/LedgerEntry.h"
#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetStatus.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceStatus.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerOrderPreflightResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerOrderSubmitStatus.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderStatus.h"
#include "Norv/Vorerev/Platforms/Abstractions/ModifyOrderTpSlStatus.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderEventKind.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSide.h"
#include "Norv/Vorerev/State/Repositories/StrategyEventRecords.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Norv::Vorerev::Engine {

// Which failure protection counted a failure ("open_failure", "close_failure", "entry_quality").
enum class FailureProtectionSource { OpenFailure, CloseFailure, EntryQuality };

// What started a close of the set: the automatic rule, a manual force-close or the survivor rule.
enum class SetClosingTrigger { CloseRule, ManualForceClose, SurvivorImmediateClose };

// The hedging strategy's ledger catalogue: for every event type its name, its severity and its
// payload in the fixed form of LedgerPayloadWriter. Pure functions; the caller appends the
// result (with the leg's order id where the type carries one).
class HedgingLedgerEvents {
public:
    HedgingLedgerEvents() = delete;

    // The 52 fixed type names; the composed families are "entry.", "order.", "order.submit." and "survivor.".
    static std::span<const std::string_view> FixedTypes() noexcept;

    // The row to append: the set id is the held set's (even a just-closed one) and none when the
    // state holds no set; occurredAt is the system clock's now; orderId is the leg's internal id.
    static State::Repositories::StrategyEventAppend ToAppend(const LedgerEntry& entry, std::string_view instanceId,
                                                             const HedgingRuntimeState& state,
                                                             std::optional<std::string> orderId,
                                                             Norv::Base::Instant occurredAt);

    // Lifecycle and control.
    static LedgerEntry ConfigInvalid(std::span<const Deciders::ConfigValidationIssue> issues);  // plain text
    static LedgerEntry ConfigValidated();
    static LedgerEntry StrategyStarted();
    // An absent active set id is written as "" (not null).
    static LedgerEntry StrategyReattached(std::string_view classification, StrategyInstanceStatus targetStatus,
                                          std::int32_t completedExecutionSets, std::int32_t consecutiveOpenFailures,
                                          std::optional<Norv::Base::Instant> cooldownUntil,
                                          const std::optional<std::string>& activeSetId);
    static LedgerEntry StrategyFinished();
    static LedgerEntry StrategyFinishedReattachComplete(std::int32_t completedExecutionSets);
    static LedgerEntry StrategyWinddownStarted(StopReason reason, std::int32_t openLegs);
    // A stop kept back: a leg it could not close stays open at its broker, with the user.
    static LedgerEntry StrategyStopParked(StopReason reason, std::int32_t openLegs);
    // The store refused the ledger's writes while an order may be live: stored, with the rows
    // kept since, once it takes them again.
    static LedgerEntry LedgerWriteRefused(std::int32_t heldWrites, const std::string& error);
    static LedgerEntry LedgerStoredAgain(std::int32_t refusals);
    static LedgerEntry StrategyStopped(StopReason reason, std::optional<bool> winddownSuccess = std::nullopt);
    static LedgerEntry StrategyFailed(StopReason reason);
    static LedgerEntry StrategyCancelled(StopReason reason);
    // Automatic mode: evaluatingClose says whether a Hedging set with both quotes is being evaluated.
    static LedgerEntry StrategyDetached(CloseMode closeMode, bool evaluatingClose);
    static LedgerEntry UserPaused();
    static LedgerEntry UserPausedDeferred(StrategyInstanceStatus status);
    static LedgerEntry UserResumed();
    static LedgerEntry UserResumedDeferred(StrategyInstanceStatus status, std::int32_t stillDisconnected);
    static LedgerEntry CooldownEnded();
    static LedgerEntry FailureProtectionRecorded(FailureProtectionSource source, std::int32_t count);
    static LedgerEntry FailureProtectionPaused(FailureProtectionSource source, std::int32_t count,
                                               std::int32_t pauseSeconds);
    static LedgerEntry FailureProtectionResumed();
    static LedgerEntry FailureProtectionStopping(FailureProtectionSource source, std::int32_t count, StopReason reason);

    // Entry and execution sets.
    static LedgerEntry Entry(const Deciders::EntryDecision& decision, const Norv::Base::Decimal& jumpMetric);
    // One "entry.skip" row for a run of evaluations that skipped for the same reason: the entry
    // row's fields (of the run's last evaluation), then the reason, how many evaluations the row
    // stands for and when the first and the last of them ran.
    static LedgerEntry EntrySkipRun(Deciders::EntrySkipReason reason, const Norv::Base::Decimal& jumpMetric,
                                    std::int64_t count, Norv::Base::Instant firstEvaluatedAt,
                                    Norv::Base::Instant lastEvaluatedAt);
    static LedgerEntry EntryPreflightRejected(std::string_view setId, HedgingDirection direction,
                                              std::string_view legAAccountId,
                                              const Platforms::Abstractions::BrokerOrderPreflightResult& legA,
                                              std::string_view legBAccountId,
                                              const Platforms::Abstractions::BrokerOrderPreflightResult& legB);
    static LedgerEntry ExecutionSetOpenBlockedStuckSet(std::string_view existingSetId, ExecutionSetStatus existingStatus,
                                                       std::optional<OrderStatus> aLegStatus,
                                                       std::optional<OrderStatus> bLegStatus, bool isManualOpen,
                                                       HedgingDirection direction);
    static LedgerEntry ExecutionSetCreated(std::string_view setId, HedgingDirection direction);
    static LedgerEntry ExecutionSetOpened(std::string_view setId);
    static LedgerEntry ExecutionSetEntryQualityFailed(std::string_view setId, const Norv::Base::Decimal& entryBasisPoints,
                                                      const Norv::Base::Decimal& minEffectiveEdgePoints,
                                                      std::int32_t consecutive);
    static LedgerEntry ExecutionSetFailed(std::string_view setId, std::int32_t consecutive);
    static LedgerEntry ExecutionSetPartialOpenFailed(std::string_view setId, OrderRole failedRole, OrderRole survivorRole,
                                                     std::string_view survivorOrderId, std::string_view survivorAccountId,
                                                     const Norv::Base::Decimal& survivorVolume,
                                                     Platforms::Abstractions::OrderSide survivorSide,
                                                     std::int32_t consecutive);
    static LedgerEntry ExecutionSetClosing(std::string_view setId, std::span<const OrderRole> targetRoles,
                                           SetClosingTrigger trigger);
    static LedgerEntry ExecutionSetClosed(std::string_view setId);
    static LedgerEntry ExecutionSetCancelled(std::string_view setId);
    static LedgerEntry ExecutionSetManualIntervention(std::string_view setId, OrderRole failedRole);

    // Orders and legs (the caller passes the leg's internal order id with these, except the two skips).
    static LedgerEntry OrderSubmit(Platforms::Abstractions::BrokerOrderSubmitStatus status, OrderRole role,
                                   const std::optional<std::string>& brokerOrderId,
                                   const std::optional<std::string>& message);
    // The broker's words go with a refusal only; other reports carry none worth keeping.
    static LedgerEntry OrderEvent(Platforms::Abstractions::OrderEventKind kind, std::string_view account,
                                  const std::optional<std::string>& brokerOrderId,
                                  const std::optional<std::string>& message = std::nullopt);
    static LedgerEntry OrderCloseFailed(OrderRole role, Platforms::Abstractions::CloseOrderStatus status,
                                        std::int32_t attempts, std::int32_t max,
                                        const std::optional<std::string>& message);
    static LedgerEntry OrderModifyTpSlFailed(OrderRole survivorLeg, Platforms::Abstractions::ModifyOrderTpSlStatus status,
                                             const std::optional<std::string>& message);
    // An absent decision gives "survivor.unknown".
    static LedgerEntry Survivor(const Deciders::SurvivorDecision* decision, OrderRole closedLeg, OrderRole survivorLeg,
                                const std::optional<std::string>& closedReason);
    static LedgerEntry SurvivorSkippedNoQuote(OrderRole survivorLeg);
    static LedgerEntry SurvivorSkippedUnfilled(OrderRole closedLeg, OrderRole survivorLeg);

    // Accounts and reconnection. Leg A or B: parked instance, level Error; leg C: Warning. An
    // account bound to no leg (no role) counts as required and is written with role "Unknown".
    static LedgerEntry AccountDisconnected(std::string_view account, std::optional<OrderRole> role,
                                           const std::optional<std::string>& reason, bool parked,
                                           std::int32_t disconnected);
    static LedgerEntry AccountReconnected(std::string_view account, std::optional<OrderRole> role);
    static LedgerEntry AccountReconnectedPartial(std::string_view account, std::int32_t stillDisconnected, bool userPaused,
                                                 bool failureProtectionPaused);
    static LedgerEntry ReconcileBrokerClosedDetected(std::string_view account, OrderRole role, std::string_view ticket);
    static LedgerEntry ReconcileQueryFailed(std::string_view account, const std::optional<std::string>& error);

    // Manual operations.
    static LedgerEntry ManualForceOpenRequested(HedgingDirection direction);
    static LedgerEntry ManualForceOpenSubmitted(HedgingDirection direction, std::string_view setId);
    static LedgerEntry ManualForceOpenRejected(HedgingDirection direction, ManualOrderRejectReason reason,
                                               const std::optional<std::string>& detail);
    static LedgerEntry ManualForceOpenFailed(HedgingDirection direction, std::string_view exceptionType,
                                             const std::optional<std::string>& message);
    // marketProtection absent: no quotes were known.
    static LedgerEntry ManualForceOpenInformedOverride(HedgingDirection direction,
                                                       const std::optional<Deciders::MarketProtectionDecision>& marketProtection);
    static LedgerEntry ManualForceOpenInformedOverrideAuditError(HedgingDirection direction, std::string_view auditError);
    static LedgerEntry ManualForceCloseRequested(std::string_view setId, std::span<const OrderRole> openRoles);
    static LedgerEntry ManualForceCloseSubmitted(std::string_view setId, std::span<const OrderRole> roles);
    static LedgerEntry ManualForceCloseRejected(ManualOrderRejectReason reason, const std::optional<std::string>& detail);
    static LedgerEntry ManualForceCloseFailed(std::string_view exceptionType, const std::optional<std::string>& message);

    // Event leg C.
    static LedgerEntry EventLegCScheduled(EventLegCTriggerEvent trigger, Norv::Base::Instant openAt,
                                          Platforms::Abstractions::OrderSide side, EventLegCDirectionMode sourceMode,
                                          std::optional<OrderRole> followedRole);
    static LedgerEntry EventLegCSkipped(EventLegCTriggerEvent trigger, Deciders::EventLegCSkipReason reason);
    static LedgerEntry EventLegCOpened(Platforms::Abstractions::OrderSide side, std::string_view sourceSet,
                                       const std::optional<std::string>& brokerOrderId,
                                       Platforms::Abstractions::BrokerOrderSubmitStatus status);
    static LedgerEntry EventLegCOpenFailed(Platforms::Abstractions::OrderSide side, std::string_view sourceSet,
                                           const std::optional<std::string>& brokerOrderId,
                                           Platforms::Abstractions::BrokerOrderSubmitStatus status);
    static LedgerEntry EventLegCOpenFailedConfigDisabled();
    static LedgerEntry EventLegCOpenFailedException(std::string_view exceptionType,
                                                    const std::optional<std::string>& message);
};

} // namespace Norv::Vorerev::Engine
