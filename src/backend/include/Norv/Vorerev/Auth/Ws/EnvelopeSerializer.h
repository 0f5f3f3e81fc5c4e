#pragma once

#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/Ws/Envelope.h"

#include <QByteArray>

#include <optional>

namespace Norv::Vorerev::Auth::Ws {

// Envelopes to UTF-8 JSON bytes and back, and payload records to and from the envelope's JSON
// value, always by the module's JSON rules. A payload type is any record the module's JSON
// context knows (ReadJson/ToJson); others do not compile.
class EnvelopeSerializer {
public:
    static QByteArray Serialize(const Envelope& envelope);

    // Nothing for the JSON literal null; JsonReadException for malformed text or a value that
    // is not an object.
    static std::optional<Envelope> Deserialize(const QByteArray& utf8);

    template<class T>
    static JsonValue PayloadFromObject(const T& value) {
        return value.ToJson();
    }

    // Nothing when the payload is absent or JSON null; JsonReadException when it does not fit T.
    template<class T>
    static std::optional<T> PayloadAs(const std::optional<JsonValue>& payload) {
        if (!payload) {
            return std::nullopt;
        }
        return AuthJsonContext::Deserialize<T>(*payload);
    }
};

} // namespace Norv::Vorerev::Auth::Ws
