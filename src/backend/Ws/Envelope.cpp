/*
 * Reads, writes, prints and hashes the envelope that wraps a message: its id, type, version,
 * sending time and a payload of any JSON. The payload stays raw here, so this code does not depend
 * on what Type says.
 */
#include "Norv/Vorerev/Auth/Ws/Envelope.h"

#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Ws/WsJson.h"

namespace Norv::Vorerev::Auth::Ws {

Envelope Envelope::ReadJson(const JsonObjectReader& reader) {
    // Values fill the fields by position. RawValue copies the payload;
    // EnvelopeSerializer::Deserialize avoids that by taking it out first, so this read finds null
    // and the payload is put back afterwards.
    return Envelope{
        reader.Text("id"),
        reader.Text("type"),
        reader.Int32("version"),
        reader.InstantValue("sentAt"),
        WsJson::RawValue(reader, "payload")
    };
}

JsonValue Envelope::ToJson() const {
    JsonValue json = JsonValue::object();
    json["id"] = AuthJsonContext::FromText(Id);
    json["type"] = AuthJsonContext::FromText(Type);
    json["version"] = JsonValue(Version);
    json["sentAt"] = JsonValue(AuthJsonContext::FormatInstant(SentAt));
    json["payload"] = WsJson::FromRawValue(Payload);
    return json;
}

std::string Envelope::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("Envelope")
        .Add("Id", Id)
        .Add("Type", Type)
        .Add("Version", Version)
        .Add("SentAt", SentAt)
        .Add("Payload", WsJson::PrintedValue(Payload))
        .Finish();
}

std::size_t Envelope::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, Id, Type, Version, SentAt, WsJson::HashOf(Payload));
}

} // namespace Norv::Vorerev::Auth::Ws
