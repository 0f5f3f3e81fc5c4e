/*
 * Converts a broker search request to and from JSON and gives it a printable text and a hash.
 */
#include "Norv/Vorerev/Auth/Ws/BrokerSearchRequestPayload.h"

#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Ws/WsJson.h"

namespace Norv::Vorerev::Auth::Ws {

BrokerSearchRequestPayload BrokerSearchRequestPayload::ReadJson(const JsonObjectReader& reader) {
    // Filled by position: the keyword comes first, then the limit, which is read as an optional
    // number.
    return BrokerSearchRequestPayload{
        reader.Text("keyword"),
        WsJson::OptionalInt32(reader, "maxResults")
    };
}

JsonValue BrokerSearchRequestPayload::ToJson() const {
    // The keys must stay the same as those in ReadJson, or a written request would not read back.
    JsonValue json = JsonValue::object();
    json["keyword"] = AuthJsonContext::FromText(Keyword);
    json["maxResults"] = WsJson::FromInt32(MaxResults);
    return json;
}

std::string BrokerSearchRequestPayload::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("BrokerSearchRequestPayload")
        .Add("Keyword", Keyword)
        .Add("MaxResults", MaxResults)
        .Finish();
}

std::size_t BrokerSearchRequestPayload::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, Keyword, MaxResults);
}

} // namespace Norv::Vorerev::Auth::Ws
