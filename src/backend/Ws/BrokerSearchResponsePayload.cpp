/*
 * Converts a broker search response to and from JSON and gives it a printable text and a hash. The
 * companies are nested payloads that go through the list helpers, while the other fields are plain
 * values.
 */
#include "Norv/Vorerev/Auth/Ws/BrokerSearchResponsePayload.h"

#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Ws {

BrokerSearchResponsePayload BrokerSearchResponsePayload::ReadJson(const JsonObjectReader& reader) {
    // Filled by position. Several neighbouring fields are texts, so swapping two of these reads
    // would still compile but put the values in the wrong fields.
    return BrokerSearchResponsePayload{
        reader.Text("keyword"),
        reader.Text("serverSearchKey"),
        reader.Text("status"),
        reader.Text("source"),
        reader.Flag("cached"),
        reader.Int64("elapsedMs"),
        reader.List<BrokerSearchCompanyPayload>("companies"),
        reader.Text("errorCode"),
        reader.Text("message")
    };
}

JsonValue BrokerSearchResponsePayload::ToJson() const {
    // Uses the same nine keys as ReadJson; a key changed in one place must change in the other.
    JsonValue json = JsonValue::object();
    json["keyword"] = AuthJsonContext::FromText(Keyword);
    json["serverSearchKey"] = AuthJsonContext::FromText(ServerSearchKey);
    json["status"] = AuthJsonContext::FromText(Status);
    json["source"] = AuthJsonContext::FromText(Source);
    json["cached"] = JsonValue(Cached);
    json["elapsedMs"] = JsonValue(ElapsedMs);
    json["companies"] = AuthJsonContext::FromList(Companies);
    json["errorCode"] = AuthJsonContext::FromText(ErrorCode);
    json["message"] = AuthJsonContext::FromText(Message);
    return json;
}

// Prints the values, except that the companies appear only as a type name, or as an empty text
// when the list is absent.
std::string BrokerSearchResponsePayload::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("BrokerSearchResponsePayload")
        .Add("Keyword", Keyword)
        .Add("ServerSearchKey", ServerSearchKey)
        .Add("Status", Status)
        .Add("Source", Source)
        .Add("Cached", Cached)
        .Add("ElapsedMs", ElapsedMs)
        .Add("Companies", std::string_view(Companies ? "List<BrokerSearchCompanyPayload>" : ""))
        .Add("ErrorCode", ErrorCode)
        .Add("Message", Message)
        .Finish();
}

std::size_t BrokerSearchResponsePayload::Hash() const noexcept {
    // A field added to the payload has to be added here as well to count in the hash.
    return Auth::Detail::RecordHash(JsonTypeName, Keyword, ServerSearchKey, Status, Source, Cached, ElapsedMs, Companies, ErrorCode, Message);
}

} // namespace Norv::Vorerev::Auth::Ws
