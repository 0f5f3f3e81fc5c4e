/*
 * Reads, writes, prints and hashes the hello acknowledgement, which pairs a session subject id
 * with the server's epoch number.
 */
#include "Norv/Vorerev/Auth/Ws/HelloAckPayload.h"

#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Ws {

HelloAckPayload HelloAckPayload::ReadJson(const JsonObjectReader& reader) {
    return HelloAckPayload{
        reader.Text("sessionSubjectId"),
        reader.Int64("serverEpoch")
    };
}

JsonValue HelloAckPayload::ToJson() const {
    JsonValue json = JsonValue::object();
    json["sessionSubjectId"] = AuthJsonContext::FromText(SessionSubjectId);
    // ServerEpoch is written directly as a 64-bit number, whereas the optional SessionSubjectId
    // goes through FromText, which can write null.
    json["serverEpoch"] = JsonValue(ServerEpoch);
    return json;
}

std::string HelloAckPayload::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("HelloAckPayload")
        .Add("SessionSubjectId", SessionSubjectId)
        .Add("ServerEpoch", ServerEpoch)
        .Finish();
}

std::size_t HelloAckPayload::Hash() const noexcept {
    // The type name is hashed along with the fields, so the kind of record takes part too.
    return Auth::Detail::RecordHash(JsonTypeName, SessionSubjectId, ServerEpoch);
}

} // namespace Norv::Vorerev::Auth::Ws
