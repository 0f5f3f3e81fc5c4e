/*
 * Reads, writes, prints and hashes a pong, which carries an optional client time and an optional
 * sequence number.
 */
#include "Norv/Vorerev/Auth/Ws/PongPayload.h"

#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Ws {

PongPayload PongPayload::ReadJson(const JsonObjectReader& reader) {
    return PongPayload{
        reader.OptionalInstant("clientTime"),
        reader.OptionalInt64("seq")
    };
}

JsonValue PongPayload::ToJson() const {
    JsonValue json = JsonValue::object();
    // The key here is clientTime, where a ping uses serverTime; seq is named alike in both.
    json["clientTime"] = AuthJsonContext::FromInstant(ClientTime);
    json["seq"] = AuthJsonContext::FromInt64(Seq);
    return json;
}

std::string PongPayload::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("PongPayload")
        .Add("ClientTime", ClientTime)
        .Add("Seq", Seq)
        .Finish();
}

std::size_t PongPayload::Hash() const noexcept {
    // The type name is passed in too, so the hash does not rest on the field values alone.
    return Auth::Detail::RecordHash(JsonTypeName, ClientTime, Seq);
}

} // namespace Norv::Vorerev::Auth::Ws
