/*
 * Converts the first message the server sends on a connection between JSON, an immutable-style
 * record, printable text and a hash. DesktopWsClient decodes it during the handshake and takes the
 * hello deadline from it. ReadJson and ToJson use the same three keys, so a renamed key must
 * change in both.
 */
#include "Norv/Vorerev/Auth/Ws/ConnectionAcceptedPayload.h"

#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Ws {

ConnectionAcceptedPayload ConnectionAcceptedPayload::ReadJson(const JsonObjectReader& reader) {
    // The values are passed by position, so their order must follow the order of the members.
    return ConnectionAcceptedPayload{
        reader.InstantValue("serverTime"),
        reader.Flag("expectHello"),
        reader.Int64("helloDeadlineMs")
    };
}

JsonValue ConnectionAcceptedPayload::ToJson() const {
    JsonValue json = JsonValue::object();
    json["serverTime"] = JsonValue(AuthJsonContext::FormatInstant(ServerTime));
    json["expectHello"] = JsonValue(ExpectHello);
    json["helloDeadlineMs"] = JsonValue(HelloDeadlineMs);
    return json;
}

std::string ConnectionAcceptedPayload::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("ConnectionAcceptedPayload")
        .Add("ServerTime", ServerTime)
        .Add("ExpectHello", ExpectHello)
        .Add("HelloDeadlineMs", HelloDeadlineMs)
        .Finish();
}

std::size_t ConnectionAcceptedPayload::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, ServerTime, ExpectHello, HelloDeadlineMs);
}

} // namespace Norv::Vorerev::Auth::Ws
