/*
 * Derives the display texts of an account reference, prints the history records as text and hashes
 * account references. AccountPrimaryDisplay is the base for the other account texts:
 * AccountSubtitle compares against it so that one name isn't shown twice, and Initial cuts its
 * first character. These values are computed from the current fields on each call, so they follow
 * a changed Server or Broker at once. The ToString methods chain their fields into a RecordPrinter
 * and end with Finish.
 */
#include "Norv/Vorerev/App/Services/History/ExecutionHistoryRecords.h"

#include "Norv/Base/Text.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

#include <algorithm>
#include <functional>

namespace Norv::Vorerev::App::Services {

using Norv::Vorerev::Core::RecordPrinter;

namespace {

// Plain range checks keep the result independent of the locale, and a negative char simply fails
// all three.
bool IsHexDigit(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Length in bytes of the UTF-8 sequence that starts with lead; 1 for a stray byte.
std::size_t Utf8SequenceLength(unsigned char lead) noexcept {
    // The tests run from the highest lead byte down, so each later one needs only a lower bound.
    // 0xF5 misses this range, reaches the next line and yields 1 there.
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

// The running seed is mixed in through its shifted copies, so the result depends on the order in
// which members are combined, not just on their values.
void HashCombine(std::size_t& seed, const std::string& value) noexcept {
    seed ^= std::hash<std::string>{}(value) + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

std::string ExecAccountRef::AccountPrimaryDisplay() const {
    return Norv::Base::IsBlank(Server) ? Broker : Server;
}

std::string ExecAccountRef::AccountSubtitle() const {
    // With a blank Server the primary text is already the Broker, so repeating it here would add
    // nothing. Server "Live-1", Broker "Acme" and Login "1001" give "1001 · Acme"; without the
    // Server the result is "1001".
    if (Norv::Base::IsBlank(Broker) || Broker == AccountPrimaryDisplay()) return Login;
    if (Norv::Base::IsBlank(Login)) return Broker;
    return Login + " · " + Broker;
}

std::string ExecAccountRef::Initial() const {
    const std::string primary = AccountPrimaryDisplay();
    if (primary.empty()) return "?";
    const std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(primary.front()));
    // Cuts whole UTF-8 sequences, since a single byte of "é" (lead 0xC3, length 2) would be
    // invalid text. The minimum covers a string that ends in the middle of a sequence.
    return primary.substr(0, std::min(length, primary.size()));
}

std::string ExecAccountRef::ColorBrush() const {
    // The length test must come first: it guarantees that front() and begin() + 1 are valid on the
    // text. "#1a2b3c" passes and becomes "#FF1A2B3C", with an opaque alpha in front; a value of
    // another shape gets the opaque grey.
    const bool valid = ColorHex.size() == 7 && ColorHex.front() == '#' &&
                       std::all_of(ColorHex.begin() + 1, ColorHex.end(), IsHexDigit);
    return valid ? "#FF" + Norv::Base::ToUpperAscii(std::string_view(ColorHex).substr(1)) : "#FF808080";
}

std::string ExecAccountRef::ToString() const {
    return RecordPrinter("ExecAccountRef")
        .Add("Id", Id)
        .Add("Broker", Broker)
        .Add("Platform", Platform)
        .Add("ColorHex", ColorHex)
        .Add("Login", Login)
        .Add("Server", Server)
        .Add("AccountPrimaryDisplay", AccountPrimaryDisplay())
        .Add("AccountSubtitle", AccountSubtitle())
        .Add("Initial", Initial())
        .Add("ColorBrush", ColorBrush())
        .Finish();
}

std::string ExecStrategyRef::ToString() const {
    return RecordPrinter("ExecStrategyRef").Add("Id", Id).Add("Name", Name).Add("Kind", Kind).Finish();
}

std::string ExecOrderDto::ToString() const {
    return RecordPrinter("ExecOrderDto")
        .Add("Ticket", Ticket)
        .Add("AccountId", AccountId)
        .Add("Broker", Broker)
        .Add("Platform", Platform)
        .Add("Login", Login)
        .Add("Server", Server)
        .Add("ColorHex", ColorHex)
        .Add("Role", Role)
        .Add("Symbol", Symbol)
        .Add("Side", Side)
        .Add("Lot", Lot)
        .Add("Px", Px)
        .Add("ReqMs", ReqMs)
        .Add("FillMs", FillMs)
        .Add("Slip", Slip)
        .Add("HasSlippage", HasSlippage)
        .Add("Pnl", Pnl.Value())
        .Add("Commission", Commission)
        .Add("Swap", Swap)
        .Add("HasFeeBreakdown", HasFeeBreakdown)
        .Add("Status", Status)
        .Add("HasFillPrice", HasFillPrice)
        .Add("FailureCode", FailureCode)
        .Add("FailureMessage", FailureMessage)
        .Add("ClosedAtBroker", ClosedAtBroker)
        .Add("SetId", SetId)
        .Add("Strategy", Strategy)
        .Add("Created", Created)
        .Add("Route", Route)
        .Add("OrderType", OrderType)
        .Add("TimeInForce", TimeInForce)
        .Add("Comment", Comment)
        .Add("PointSize", PointSize)
        .Add("RequestedPrice", RequestedPrice)
        .Add("ClosePrice", ClosePrice)
        .Add("OpenSubmittedAt", OpenSubmittedAt)
        .Add("OpenConfirmedAt", OpenConfirmedAt)
        .Add("CloseSubmittedAt", CloseSubmittedAt)
        .Add("CloseConfirmedAt", CloseConfirmedAt)
        .Finish();
}

// Pnl is unwrapped through Value() here, as in ExecOrderDto, so the printer receives the amount
// and not the Figure around it.
std::string ExecSetDto::ToString() const {
    return RecordPrinter("ExecSetDto")
        .Add("Id", Id)
        .Add("Strategy", Strategy)
        .Add("Created", Created)
        .Add("Symbols", Symbols)
        .Add("Accounts", Accounts)
        .Add("Legs", Legs)
        .Add("Volume", Volume)
        .Add("Pnl", Pnl.Value())
        .Add("LatencyMs", LatencyMs)
        .Add("Status", Status)
        .Add("CandidateBasisPoints", CandidateBasisPoints)
        .Add("EntryBasisPoints", EntryBasisPoints)
        .Add("ExitBasisPoints", ExitBasisPoints)
        .Add("OpenSubmittedAt", OpenSubmittedAt)
        .Add("OpenConfirmedAt", OpenConfirmedAt)
        .Add("CloseSubmittedAt", CloseSubmittedAt)
        .Add("CloseConfirmedAt", CloseConfirmedAt)
        .Add("LedgerStatus", LedgerStatus)
        .Add("ClosedAtBroker", ClosedAtBroker)
        .Finish();
}

std::string ExecutionLogQuery::ToString() const {
    return RecordPrinter("ExecutionLogQuery").Add("Since", Since).Add("MaxSets", MaxSets).Add("AccountId", AccountId)
        .Add("InstanceId", InstanceId)
        .Finish();
}

std::string ExecutionLogSnapshot::ToString() const {
    return RecordPrinter("ExecutionLogSnapshot")
        .Add("Accounts", Accounts)
        .Add("Strategies", Strategies)
        .Add("Sets", Sets)
        .Add("Orders", Orders)
        .Finish();
}

} // namespace Norv::Vorerev::App::Services

std::size_t std::hash<Norv::Vorerev::App::Services::ExecAccountRef>::operator()(
    const Norv::Vorerev::App::Services::ExecAccountRef& r) const noexcept {
    std::size_t seed = 0;
    // Pointers avoid copying the six strings into the initializer list. Reordering the list
    // changes the hash values.
    for (const std::string* member : {&r.Id, &r.Broker, &r.Platform, &r.ColorHex, &r.Login, &r.Server}) {
        Norv::Vorerev::App::Services::HashCombine(seed, *member);
    }
    return seed;
}
