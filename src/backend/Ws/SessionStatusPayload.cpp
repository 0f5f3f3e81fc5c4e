/*
 * Reads, writes, prints and hashes a session status, made of an optional reason text and the
 * optional moment it applies to.
 */
#include "Norv/Vorerev/Auth/Ws/SessionStatusPayload.h"

#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Ws {

SessionStatusPayload SessionStatusPayload::ReadJson(const JsonObjectReader& reader) {
    // Reason is kept as plain text, and the values fill the fields by position.
    return SessionStatusPayload{
        reader.Text("reason"),
        reader.OptionalInstant("at")
    };
}

JsonValue SessionStatusPayload::ToJson() const {
    JsonValue json = JsonValue::object();
    json["reason"] = AuthJsonContext::FromText(Reason);
    // An absent moment is written as null, so the member is there either way.
    json["at"] = AuthJsonContext::FromInstant(At);
    return json;
}

std::string SessionStatusPayload::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("SessionStatusPayload")
        .Add("Reason", Reason)
        .Add("At", At)
        .Finish();
}

std::size_t SessionStatusPayload::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, Reason, At);
}

} // namespace Norv::Vorerev::Auth::Ws
