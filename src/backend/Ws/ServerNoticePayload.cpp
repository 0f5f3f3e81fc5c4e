/*
 * Reads, writes, prints and hashes a server notice made of two optional texts, a level and a
 * message.
 */
#include "Norv/Vorerev/Auth/Ws/ServerNoticePayload.h"

#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Ws {

ServerNoticePayload ServerNoticePayload::ReadJson(const JsonObjectReader& reader) {
    return ServerNoticePayload{
        reader.Text("level"),
        reader.Text("message")
    };
}

JsonValue ServerNoticePayload::ToJson() const {
    JsonValue json = JsonValue::object();
    // Absent text becomes null rather than a missing member.
    json["level"] = AuthJsonContext::FromText(Level);
    json["message"] = AuthJsonContext::FromText(Message);
    return json;
}

std::string ServerNoticePayload::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("ServerNoticePayload")
        .Add("Level", Level)
        .Add("Message", Message)
        .Finish();
}

std::size_t ServerNoticePayload::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, Level, Message);
}

} // namespace Norv::Vorerev::Auth::Ws
