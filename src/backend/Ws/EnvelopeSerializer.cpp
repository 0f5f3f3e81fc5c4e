#include "Norv/Vorerev/Auth/Ws/EnvelopeSerializer.h"

#include "Ws/WsJson.h"

#include <string_view>
#include <utility>

namespace Norv::Vorerev::Auth::Ws {

QByteArray EnvelopeSerializer::Serialize(const Envelope& envelope) {
    return QByteArray::fromStdString(AuthJsonContext::Serialize(envelope));
}

std::optional<Envelope> EnvelopeSerializer::Deserialize(const QByteArray& utf8) {
    JsonValue document =
        AuthJsonContext::Parse(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    if (document.is_null()) {
        return std::nullopt;
    }
    // The payload is the bulk of a message: it is moved out of the parsed document, not copied.
    std::optional<JsonValue> payload = document.is_object() ? WsJson::TakeRawValue(document, "payload") : std::nullopt;
    Envelope envelope = Envelope::ReadJson(JsonObjectReader(document, Envelope::JsonTypeName));
    envelope.Payload = std::move(payload);
    return envelope;
}

} // namespace Norv::Vorerev::Auth::Ws
