/*
 * Converts a pushed credit update between JSON, a record, printable text and a hash. The amounts
 * stay as text here, and CreditBalanceMirror later parses the balance and checks the currency.
 * Reading and writing share the same five keys and must change together.
 */
#include "Norv/Vorerev/Auth/Ws/CreditUpdatedPayload.h"

#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Ws {

CreditUpdatedPayload CreditUpdatedPayload::ReadJson(const JsonObjectReader& reader) {
    // Five text values are passed by position, so swapping two lines would still compile and would
    // put, say, the delta into the balance.
    return CreditUpdatedPayload{
        reader.Text("balance"),
        reader.Text("delta"),
        reader.Text("direction"),
        reader.Text("currency"),
        reader.Text("reason")
    };
}

JsonValue CreditUpdatedPayload::ToJson() const {
    JsonValue json = JsonValue::object();
    json["balance"] = AuthJsonContext::FromText(Balance);
    json["delta"] = AuthJsonContext::FromText(Delta);
    json["direction"] = AuthJsonContext::FromText(Direction);
    json["currency"] = AuthJsonContext::FromText(Currency);
    json["reason"] = AuthJsonContext::FromText(Reason);
    return json;
}

std::string CreditUpdatedPayload::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("CreditUpdatedPayload")
        .Add("Balance", Balance)
        .Add("Delta", Delta)
        .Add("Direction", Direction)
        .Add("Currency", Currency)
        .Add("Reason", Reason)
        .Finish();
}

std::size_t CreditUpdatedPayload::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, Balance, Delta, Direction, Currency, Reason);
}

} // namespace Norv::Vorerev::Auth::Ws
