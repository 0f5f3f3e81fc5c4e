/*
 * Converts one server entry of a broker search result to and from JSON and gives it a printable
 * text and a hash.
 */
#include "Norv/Vorerev/Auth/Ws/BrokerSearchServerPayload.h"

#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Ws/WsJson.h"

namespace Norv::Vorerev::Auth::Ws {

BrokerSearchServerPayload BrokerSearchServerPayload::ReadJson(const JsonObjectReader& reader) {
    // Filled by position, name before addresses; the addresses are a list of plain texts, not of
    // nested payloads.
    return BrokerSearchServerPayload{
        reader.Text("name"),
        WsJson::TextList(reader, "addresses")
    };
}

JsonValue BrokerSearchServerPayload::ToJson() const {
    JsonValue json = JsonValue::object();
    json["name"] = AuthJsonContext::FromText(Name);
    json["addresses"] = WsJson::FromTextList(Addresses);
    return json;
}

// The addresses are not printed: a present list shows as its type name, an absent one as an empty
// text.
std::string BrokerSearchServerPayload::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("BrokerSearchServerPayload")
        .Add("Name", Name)
        .Add("Addresses", std::string_view(Addresses ? "List<String>" : ""))
        .Finish();
}

std::size_t BrokerSearchServerPayload::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, Name, Addresses);
}

} // namespace Norv::Vorerev::Auth::Ws
