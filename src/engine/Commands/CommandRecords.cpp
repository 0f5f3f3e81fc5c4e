// Printed forms of the strategy inputs, commands, requests and manual results.
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Norv/Vorerev/Engine/Commands/ManualCloseResult.h"
#include "Norv/Vorerev/Engine/Commands/ManualOpenResult.h"
#include "Norv/Vorerev/Engine/Commands/ReattachHedgingRequest.h"
#include "Norv/Vorerev/Engine/Commands/StartHedgingRequest.h"
#include "Norv/Vorerev/Engine/Commands/StrategyInputEvents.h"
#include "Norv/Vorerev/Engine/Commands/StrategyLifecycleCommand.h"

namespace Norv::Vorerev::Engine {

namespace {

// The account list prints the ids of its accounts; the list itself compares by identity.
std::string AccountsText(const PlatformAccountList& accounts) {
    // A null list gives empty text, while a list with no accounts gives "[]", so the two stay
    // distinguishable in print.
    if (!accounts) return {};
    std::string text = "[";
    for (std::size_t i = 0; i < accounts->size(); ++i) {
        if (i > 0) text += ", ";
        const auto& account = (*accounts)[i];
        // A null entry keeps its place as empty text: ids 1 and 2 with a null between them print
        // as "[1, , 2]".
        text += account ? account->AccountId().ToString() : std::string();
    }
    return text + "]";
}

} // namespace

// The record name is a literal here and in the methods below, so renaming a type does not change
// its printed form.
std::string QuoteTickEvent::ToString() const {
    return Core::RecordPrinter("QuoteTickEvent").Add("At", At).Add("AccountId", AccountId).Add("Tick", Tick).Finish();
}

std::string OrderEventReceived::ToString() const {
    return Core::RecordPrinter("OrderEventReceived")
        .Add("At", At)
        .Add("AccountId", AccountId)
        .Add("Event", Event)
        .Finish();
}

// At and OccurredAt are separate fields and both are printed, since they need not be equal.
std::string AccountConnected::ToString() const {
    return Core::RecordPrinter("AccountConnected")
        .Add("At", At)
        .Add("AccountId", AccountId)
        .Add("OccurredAt", OccurredAt)
        .Finish();
}

std::string AccountDisconnectedEvent::ToString() const {
    return Core::RecordPrinter("AccountDisconnectedEvent")
        .Add("At", At)
        .Add("AccountId", AccountId)
        .Add("Reason", Reason)
        .Add("OccurredAt", OccurredAt)
        .Finish();
}

// The generic lambda is compiled for each alternative of the variant, so a new event type must
// offer a const ToString() or this stops compiling. No default case can hide a forgotten type.
std::string ToString(const StrategyConnectionEvent& value) {
    return std::visit([](const auto& e) { return e.ToString(); }, value);
}

std::string StartCommand::ToString() const { return Core::RecordPrinter("StartCommand").Add("At", At).Finish(); }
// Prints a Reason besides the time, which the other four commands do not have.
std::string StopCommand::ToString() const {
    return Core::RecordPrinter("StopCommand").Add("At", At).Add("Reason", Reason).Finish();
}
std::string DetachCommand::ToString() const { return Core::RecordPrinter("DetachCommand").Add("At", At).Finish(); }
std::string PauseCommand::ToString() const { return Core::RecordPrinter("PauseCommand").Add("At", At).Finish(); }
std::string ResumeCommand::ToString() const { return Core::RecordPrinter("ResumeCommand").Add("At", At).Finish(); }

// Dispatches like the connection event overload: the alternative held decides which of the
// printers above runs.
std::string ToString(const StrategyLifecycleCommand& value) {
    return std::visit([](const auto& c) { return c.ToString(); }, value);
}

// Accounts are turned into text first, because the list is a pointer and the ids of its accounts
// are what should be printed.
std::string StartHedgingRequest::ToString() const {
    return Core::RecordPrinter("StartHedgingRequest")
        .Add("Config", Config)
        .Add("Accounts", AccountsText(Accounts))
        .Add("TemplateId", TemplateId)
        .Add("ConfigSnapshotJson", ConfigSnapshotJson)
        .Add("DisplayName", DisplayName)
        .Finish();
}

// Prints the InstanceId, which the start request does not have; the accounts go through the same
// helper.
std::string ReattachHedgingRequest::ToString() const {
    return Core::RecordPrinter("ReattachHedgingRequest")
        .Add("InstanceId", InstanceId)
        .Add("Config", Config)
        .Add("Accounts", AccountsText(Accounts))
        .Finish();
}

// RejectReason and Detail are added whatever Submitted says, so the printed form has the same
// fields for success and rejection.
std::string ManualOpenResult::ToString() const {
    return Core::RecordPrinter("ManualOpenResult")
        .Add("Submitted", Submitted)
        .Add("RejectReason", RejectReason)
        .Add("Detail", Detail)
        .Finish();
}

std::string ManualCloseResult::ToString() const {
    return Core::RecordPrinter("ManualCloseResult")
        .Add("Submitted", Submitted)
        .Add("RejectReason", RejectReason)
        .Add("Detail", Detail)
        .Finish();
}

} // namespace Norv::Vorerev::Engine
