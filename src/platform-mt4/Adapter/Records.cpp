/*
 * Turns the MT4 records into readable text for logs and diagnostics. Each ToString gives a
 * RecordPrinter the record's printed name, adds name and value pairs one by one, and returns what
 * Finish yields; nothing is stored or changed on the way. Two free functions do the same kind of
 * work for a notification, whose concrete type is known only at run time: they visit the variant
 * and pass on to the record it holds. The printed names are string literals, so renaming a field
 * or type in C++ leaves the text as it was until the literal is changed too.
 */
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Norv/Vorerev/Platforms/Mt4/BrokerSearchResult.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4ApiAdapter.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4Endpoint.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4EndpointSelector.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4Notification.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4OrderPreflightResult.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4OrderSubmitRequest.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4OrderSubmitResult.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4QuoteFrame.h"

#include "Norv/Base/NumberFormat.h"

namespace Norv::Vorerev::Platforms::Mt4 {

using Core::RecordPrinter;

std::string Mt4QuoteFrame::ToString() const {
    return RecordPrinter("Mt4QuoteFrame").Add("Symbol", Symbol).Add("Bid", Bid).Add("Ask", Ask).Add("Time", Time).Finish();
}

std::string Mt4OrderSubmitRequest::ToString() const {
    return RecordPrinter("Mt4OrderSubmitRequest")
        .Add("Symbol", Symbol)
        .Add("Side", Side)
        .Add("Volume", Volume)
        .Add("Type", Type)
        .Add("Price", Price)
        .Add("StopLoss", StopLoss)
        .Add("TakeProfit", TakeProfit)
        .Add("MaxSlippagePoints", MaxSlippagePoints)
        .Add("Comment", Comment)
        .Add("ClientOrderId", ClientOrderId)
        .Add("RequestedAt", RequestedAt)
        .Finish();
}

std::string Mt4OrderSubmitResult::ToString() const {
    return RecordPrinter("Mt4OrderSubmitResult")
        .Add("Submitted", Submitted)
        .Add("BrokerOrderId", BrokerOrderId)
        .Add("ErrorMessage", ErrorMessage)
        .Add("IsTimeout", IsTimeout)
        .Add("OccurredAt", OccurredAt)
        .Add("FilledVolume", FilledVolume)
        .Add("FilledPrice", FilledPrice)
        .Add("FilledAt", FilledAt)
        .Finish();
}

std::string Mt4OrderPreflightResult::ToString() const {
    return RecordPrinter("Mt4OrderPreflightResult")
        .Add("IsAllowed", IsAllowed)
        .Add("ErrorMessage", ErrorMessage)
        .Add("OccurredAt", OccurredAt)
        .Add("RequiredMargin", RequiredMargin)
        .Add("FreeMargin", FreeMargin)
        .Finish();
}

std::string BrokerSearchResult::ToString() const {
    return RecordPrinter("BrokerSearchResult")
        .Add("Name", Name)
        .Add("Server", Server)
        .Add("Address", Address)
        .Add("Addresses", Addresses)
        .Finish();
}

std::string AccountUpdated::ToString() const {
    return RecordPrinter("AccountUpdated").Add("OccurredAt", OccurredAt).Add("Info", Info).Finish();
}

std::string OrderUpdated::ToString() const {
    return RecordPrinter("OrderUpdated").Add("OccurredAt", OccurredAt).Add("Event", Event).Finish();
}

std::string Disconnected::ToString() const {
    return RecordPrinter("Disconnected").Add("OccurredAt", OccurredAt).Add("Reason", Reason).Finish();
}

// The generic lambda is compiled for each alternative of the variant, so a new notification type
// without an OccurredAt member fails to build here. As the function is noexcept, an exception from
// std::visit, which it throws for a variant left valueless, would end the process instead of
// reaching the caller.
Base::Instant OccurredAt(const Mt4Notification& notification) noexcept {
    return std::visit([](const auto& value) { return value.OccurredAt; }, notification);
}

// Hands over to the ToString of whichever record the variant holds; a Disconnected value, for
// instance, prints as the "Disconnected" record with its OccurredAt and Reason.
std::string ToString(const Mt4Notification& notification) {
    return std::visit([](const auto& value) { return value.ToString(); }, notification);
}

// Port is printed whatever HasPort says, so when HasPort is false the number after Port is not one
// to rely on.
std::string Mt4Endpoint::ToString() const {
    return RecordPrinter("Mt4Endpoint").Add("Host", Host).Add("HasPort", HasPort).Add("Port", Port).Finish();
}

// The printed name is "Mt4EndpointProbeCandidate", not the nested C++ name ProbeCandidate, so
// search logs for the longer form. ProbeResult below follows the same pattern.
std::string Mt4EndpointSelector::ProbeCandidate::ToString() const {
    return RecordPrinter("Mt4EndpointProbeCandidate")
        .Add("Index", Index)
        .Add("Address", Address)
        .Add("ElapsedMs", ElapsedMs)
        .Finish();
}

std::string Mt4EndpointSelector::ProbeResult::ToString() const {
    return RecordPrinter("Mt4EndpointProbeResult").Add("Address", Address).Add("ElapsedMs", ElapsedMs).Finish();
}

std::string Mt4ApiAdapter::CachedQuote::ToString() const {
    // Prices as the library gave them, in their shortest text.
    return RecordPrinter("CachedQuote")
        .Add("Bid", Base::FormatNumber(Bid, ""))
        .Add("Ask", Base::FormatNumber(Ask, ""))
        .Add("Timestamp", Timestamp)
        .Finish();
}

std::string Mt4ApiAdapter::ReconciledOrder::ToString() const {
    return RecordPrinter("ReconciledOrder")
        .Add("Ticket", Ticket)
        .Add("FilledVolume", FilledVolume)
        .Add("FilledPrice", FilledPrice)
        .Add("FilledAt", FilledAt)
        .Add("OccurredAt", OccurredAt)
        .Finish();
}

} // namespace Norv::Vorerev::Platforms::Mt4
