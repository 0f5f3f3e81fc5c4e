/*
 * Builds the outcome values of checking, placing, modifying and closing an order, and renders them
 * as text. The public factories fix the status; those for modify and close go through file-local
 * helpers that fill the members. Where an explanation is compulsory it passes through
 * RequireMessage, which throws before any result reaches the caller. Timeout, OrderNotFound and
 * Disconnected take no message, and a close that ends Unknown may lack one.
 */
#include "Norv/Vorerev/Platforms/Abstractions/BrokerOrderPreflightResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerOrderSubmitResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/ModifyOrderTpSlResult.h"
#include "ResultMessage.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Platforms::Abstractions {

using Core::RecordPrinter;

// Returns the text unchanged, without trimming: "No money" passes as it is, while an absent
// message, an empty one and one of two spaces all throw.
std::string Detail::RequireMessage(std::optional<std::string> message) {
    // Has to come first, because dereferencing an empty optional below would be undefined
    // behaviour.
    if (!message) throw Base::ArgumentNullException("message");
    if (Base::IsBlank(std::string_view(*message))) {
        throw Base::ArgumentException("The value cannot be an empty string or composed entirely of whitespace.",
                                      "message");
    }
    // The explicit move is needed: *message is a reference into the parameter, so a plain return
    // would copy the string.
    return std::move(*message);
}

BrokerOrderSubmitResult BrokerOrderSubmitResult::Rejected(std::optional<std::string> message, Base::Instant occurredAt) {
    BrokerOrderSubmitResult result;
    // A default-made result reads Submitted, so without this assignment a refused order would be
    // reported as placed.
    result.Status = BrokerOrderSubmitStatus::Rejected;
    result.Message = Detail::RequireMessage(std::move(message));
    result.OccurredAt = occurredAt;
    return result;
}

// Unlike CloseOrderResult::Unknown, this insists on a message. OrderId and the filled members stay
// absent, so the message is the only detail the caller gets beyond status and time.
BrokerOrderSubmitResult BrokerOrderSubmitResult::Unknown(std::optional<std::string> message, Base::Instant occurredAt) {
    BrokerOrderSubmitResult result;
    result.Status = BrokerOrderSubmitStatus::Unknown;
    result.Message = Detail::RequireMessage(std::move(message));
    result.OccurredAt = occurredAt;
    return result;
}

std::string BrokerOrderSubmitResult::ToString() const {
    return RecordPrinter("BrokerOrderSubmitResult")
        .Add("Status", Status)
        .Add("OrderId", OrderId)
        .Add("OccurredAt", OccurredAt)
        .Add("Message", Message)
        .Add("FilledVolume", FilledVolume)
        .Add("FilledPrice", FilledPrice)
        .Add("FilledAt", FilledAt)
        .Finish();
}

// The margins are stored as given and never compared: 120 required against 80 free is kept as two
// figures, and either may be absent without the other.
BrokerOrderPreflightResult BrokerOrderPreflightResult::Rejected(std::optional<std::string> message,
                                                                std::optional<Base::Decimal> requiredMargin,
                                                                std::optional<Base::Decimal> freeMargin) {
    BrokerOrderPreflightResult result;
    result.IsAllowed = false;
    result.Message = Detail::RequireMessage(std::move(message));
    result.RequiredMargin = requiredMargin;
    result.FreeMargin = freeMargin;
    return result;
}

std::string BrokerOrderPreflightResult::ToString() const {
    return RecordPrinter("BrokerOrderPreflightResult")
        .Add("IsAllowed", IsAllowed)
        .Add("Message", Message)
        .Add("RequiredMargin", RequiredMargin)
        .Add("FreeMargin", FreeMargin)
        .Finish();
}

namespace {

// Stores the message unchecked, so a factory whose status needs an explanation must run
// RequireMessage first. The applied take profit and stop loss keep their defaults.
ModifyOrderTpSlResult MakeModify(ModifyOrderTpSlStatus status, Base::Instant occurredAt,
                                 std::optional<std::string> message = std::nullopt) {
    ModifyOrderTpSlResult result;
    result.Status = status;
    result.OccurredAt = occurredAt;
    result.Message = std::move(message);
    return result;
}

// Sets the status explicitly because a default-made CloseOrderResult reads Closed; a failure built
// without it would look like a completed close.
CloseOrderResult MakeClose(CloseOrderStatus status, Base::Instant occurredAt,
                           std::optional<std::string> message = std::nullopt) {
    CloseOrderResult result;
    result.Status = status;
    result.OccurredAt = occurredAt;
    result.Message = std::move(message);
    return result;
}

// Volume and price are plain Decimals, not optionals, so a filled close cannot be made without
// them. They share a type, as do commission and swap, so exchanged arguments compile and give
// wrong figures.
CloseOrderResult MakeFilledClose(CloseOrderStatus status, Base::Decimal closedVolume, Base::Decimal closePrice,
                                 std::optional<Base::Decimal> profit, Base::Instant occurredAt,
                                 std::optional<Base::Decimal> commission, std::optional<Base::Decimal> swap) {
    CloseOrderResult result = MakeClose(status, occurredAt);
    result.ClosedVolume = closedVolume;
    result.ClosePrice = closePrice;
    result.Profit = profit;
    result.Commission = commission;
    result.Swap = swap;
    return result;
}

} // namespace

// RequireMessage runs while the arguments are evaluated, before MakeModify is entered, so a
// missing or blank message throws before a result exists.
ModifyOrderTpSlResult ModifyOrderTpSlResult::Rejected(std::optional<std::string> message, Base::Instant occurredAt) {
    return MakeModify(ModifyOrderTpSlStatus::Rejected, occurredAt, Detail::RequireMessage(std::move(message)));
}

ModifyOrderTpSlResult ModifyOrderTpSlResult::StopsLevelViolated(std::optional<std::string> message,
                                                                Base::Instant occurredAt) {
    return MakeModify(ModifyOrderTpSlStatus::StopsLevelViolated, occurredAt,
                      Detail::RequireMessage(std::move(message)));
}

ModifyOrderTpSlResult ModifyOrderTpSlResult::Timeout(Base::Instant occurredAt) {
    return MakeModify(ModifyOrderTpSlStatus::Timeout, occurredAt);
}

ModifyOrderTpSlResult ModifyOrderTpSlResult::OrderNotFound(Base::Instant occurredAt) {
    return MakeModify(ModifyOrderTpSlStatus::OrderNotFound, occurredAt);
}

ModifyOrderTpSlResult ModifyOrderTpSlResult::Disconnected(Base::Instant occurredAt) {
    return MakeModify(ModifyOrderTpSlStatus::Disconnected, occurredAt);
}

std::string ModifyOrderTpSlResult::ToString() const {
    return RecordPrinter("ModifyOrderTpSlResult")
        .Add("Status", Status)
        .Add("OccurredAt", OccurredAt)
        .Add("Message", Message)
        .Add("AppliedTakeProfit", AppliedTakeProfit)
        .Add("AppliedStopLoss", AppliedStopLoss)
        .Finish();
}

// The time stands before commission and swap so that those two can be left out: volume 1.0, price
// 1.25, no profit and a time give a result whose commission and swap are absent, not zero.
CloseOrderResult CloseOrderResult::Closed(Base::Decimal closedVolume, Base::Decimal closePrice,
                                          std::optional<Base::Decimal> profit, Base::Instant occurredAt,
                                          std::optional<Base::Decimal> commission, std::optional<Base::Decimal> swap) {
    return MakeFilledClose(CloseOrderStatus::Closed, closedVolume, closePrice, profit, occurredAt, commission, swap);
}

// Differs from Closed in the status alone. After closing 0.4 of a 1.0 order, ClosedVolume is 0.4;
// the remaining 0.6 is not recorded, and nothing checks that the volume really is partial.
CloseOrderResult CloseOrderResult::PartiallyClosed(Base::Decimal closedVolume, Base::Decimal closePrice,
                                                   std::optional<Base::Decimal> profit, Base::Instant occurredAt,
                                                   std::optional<Base::Decimal> commission,
                                                   std::optional<Base::Decimal> swap) {
    return MakeFilledClose(CloseOrderStatus::PartiallyClosed, closedVolume, closePrice, profit, occurredAt,
                           commission, swap);
}

CloseOrderResult CloseOrderResult::Rejected(std::optional<std::string> message, Base::Instant occurredAt) {
    return MakeClose(CloseOrderStatus::Rejected, occurredAt, Detail::RequireMessage(std::move(message)));
}

CloseOrderResult CloseOrderResult::Timeout(Base::Instant occurredAt) {
    return MakeClose(CloseOrderStatus::Timeout, occurredAt);
}

CloseOrderResult CloseOrderResult::OrderNotFound(Base::Instant occurredAt) {
    return MakeClose(CloseOrderStatus::OrderNotFound, occurredAt);
}

CloseOrderResult CloseOrderResult::Disconnected(Base::Instant occurredAt) {
    return MakeClose(CloseOrderStatus::Disconnected, occurredAt);
}

// Skips RequireMessage on purpose of its contract: an absent message stays absent and a blank one
// is stored as it is. Adding the check would make this throw just when the fate of a close is
// unclear.
CloseOrderResult CloseOrderResult::Unknown(std::optional<std::string> message, Base::Instant occurredAt) {
    return MakeClose(CloseOrderStatus::Unknown, occurredAt, std::move(message));
}

std::string CloseOrderResult::ToString() const {
    return RecordPrinter("CloseOrderResult")
        .Add("Status", Status)
        .Add("OccurredAt", OccurredAt)
        .Add("ClosedVolume", ClosedVolume)
        .Add("ClosePrice", ClosePrice)
        .Add("Profit", Profit)
        .Add("Message", Message)
        .Add("Commission", Commission)
        .Add("Swap", Swap)
        .Finish();
}

} // namespace Norv::Vorerev::Platforms::Abstractions
