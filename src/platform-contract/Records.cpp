/*
 * Renders the plain data records of the platform contract as text. Each method starts a
 * RecordPrinter with the type name, adds the members one after another and takes the string from
 * Finish, all on one temporary that lives until the return statement ends. The labels are string
 * literals, so a renamed or added member does not show in the text until its Add call is edited
 * too. The methods are const and share no state.
 */
#include "Norv/Vorerev/Platforms/Abstractions/BrokerAccountInfo.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerInfo.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderRequest.h"
#include "Norv/Vorerev/Platforms/Abstractions/ModifyOrderTpSlRequest.h"
#include "Norv/Vorerev/Platforms/Abstractions/OpenOptions.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderEvent.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSubmitRequest.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformOrderSnapshot.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformSymbolInfo.h"
#include "Norv/Vorerev/Platforms/Abstractions/QuoteTick.h"

#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Platforms::Abstractions {

using Core::RecordPrinter;

// A Quote event hands its whole tick to the printer beside its own OccurredAt, so Time here and
// the event's time are two separate values.
std::string QuoteTick::ToString() const {
    return RecordPrinter("QuoteTick").Add("Symbol", Symbol).Add("Bid", Bid).Add("Ask", Ask).Add("Time", Time).Finish();
}

std::string OpenOptions::ToString() const {
    return RecordPrinter("OpenOptions")
        .Add("MaxSlippagePoints", MaxSlippagePoints)
        .Add("ClientOrderId", ClientOrderId)
        .Finish();
}

std::string OrderSubmitRequest::ToString() const {
    return RecordPrinter("OrderSubmitRequest")
        .Add("Symbol", Symbol)
        .Add("Side", Side)
        .Add("Volume", Volume)
        .Add("Type", Type)
        .Add("Price", Price)
        .Add("StopLoss", StopLoss)
        .Add("TakeProfit", TakeProfit)
        .Add("Options", Options)
        .Add("RequestedAt", RequestedAt)
        .Finish();
}

// Kind and Reason are the pair that the Liquidation case checks, so printing both shows why an
// event was or was not accepted there.
std::string OrderEvent::ToString() const {
    return RecordPrinter("OrderEvent")
        .Add("OrderId", OrderId)
        .Add("Kind", Kind)
        .Add("OccurredAt", OccurredAt)
        .Add("Symbol", Symbol)
        .Add("Side", Side)
        .Add("Volume", Volume)
        .Add("FilledVolume", FilledVolume)
        .Add("Price", Price)
        .Add("Profit", Profit)
        .Add("Commission", Commission)
        .Add("Swap", Swap)
        .Add("Reason", Reason)
        .Add("Message", Message)
        .Finish();
}

// The Money figures may be in a fallback currency, and BaseCurrencyKnown is what tells; dropping
// that flag from the text would make the amounts ambiguous.
std::string BrokerAccountInfo::ToString() const {
    return RecordPrinter("BrokerAccountInfo")
        .Add("AccountId", AccountId)
        .Add("Balance", Balance)
        .Add("Equity", Equity)
        .Add("Margin", Margin)
        .Add("FreeMargin", FreeMargin)
        .Add("MarginLevel", MarginLevel)
        .Add("Leverage", Leverage)
        .Add("Time", Time)
        .Add("Credit", Credit)
        .Add("AccountName", AccountName)
        .Add("Profit", Profit)
        .Add("IsInvestor", IsInvestor)
        .Add("Tradeable", Tradeable)
        .Add("BaseCurrencyKnown", BaseCurrencyKnown)
        .Finish();
}

// The clock members are printed beside the times, not applied to them: OpenedAt and ClosedAt
// appear as the snapshot holds them, with no shift to the program's clock.
std::string PlatformOrderSnapshot::ToString() const {
    return RecordPrinter("PlatformOrderSnapshot")
        .Add("OrderId", OrderId)
        .Add("Symbol", Symbol)
        .Add("Side", Side)
        .Add("Type", Type)
        .Add("Volume", Volume)
        .Add("OpenPrice", OpenPrice)
        .Add("OpenedAt", OpenedAt)
        .Add("ClosePrice", ClosePrice)
        .Add("ClosedAt", ClosedAt)
        .Add("Profit", Profit)
        .Add("CloseReason", CloseReason)
        .Add("BrokerClockAhead", BrokerClockAhead)
        .Add("BrokerClockLeastAhead", BrokerClockLeastAhead)
        .Finish();
}

// Values are handed over as stored: prices are not rounded to Digits here, and the two levels stay
// in points.
std::string PlatformSymbolInfo::ToString() const {
    return RecordPrinter("PlatformSymbolInfo")
        .Add("Symbol", Symbol)
        .Add("IsTradeAllowed", IsTradeAllowed)
        .Add("Digits", Digits)
        .Add("Point", Point)
        .Add("ContractSize", ContractSize)
        .Add("VolumeMin", VolumeMin)
        .Add("VolumeMax", VolumeMax)
        .Add("VolumeStep", VolumeStep)
        .Add("StopLevelPoints", StopLevelPoints)
        .Add("FreezeLevelPoints", FreezeLevelPoints)
        .Add("MarginRequired", MarginRequired)
        .Add("IsInTradeSession", IsInTradeSession)
        .Add("TradeMode", TradeMode)
        .Add("MarginCurrency", MarginCurrency)
        .Add("ProfitCurrency", ProfitCurrency)
        .Finish();
}

// Addresses is passed as the shared pointer itself. It is null in a default-made BrokerInfo, so
// the printer's overload for it has to accept null.
std::string BrokerInfo::ToString() const {
    return RecordPrinter("BrokerInfo")
        .Add("Name", Name)
        .Add("Server", Server)
        .Add("Platform", Platform)
        .Add("Address", Address)
        .Add("Addresses", Addresses)
        .Finish();
}

// TakeProfit comes before StopLoss here, while OrderSubmitRequest prints StopLoss first; read the
// two texts by label, not by position.
std::string ModifyOrderTpSlRequest::ToString() const {
    return RecordPrinter("ModifyOrderTpSlRequest")
        .Add("OrderId", OrderId)
        .Add("TakeProfit", TakeProfit)
        .Add("StopLoss", StopLoss)
        .Add("RequestedAt", RequestedAt)
        .Finish();
}

// Volume and Market are separate choices: no Volume with Market true asks for the whole order at
// the market price, Volume 0.5 with Market true for that part only.
std::string CloseOrderRequest::ToString() const {
    return RecordPrinter("CloseOrderRequest")
        .Add("OrderId", OrderId)
        .Add("Volume", Volume)
        .Add("MaxSlippagePoints", MaxSlippagePoints)
        .Add("RequestedAt", RequestedAt)
        .Add("Market", Market)
        .Finish();
}

} // namespace Norv::Vorerev::Platforms::Abstractions
