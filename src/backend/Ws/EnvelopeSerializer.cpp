#include "Norv/Vorerev/Auth/Ws/EnvelopeSerializer.h"

#include <string_view>

namespace Norv::Vorerev::Auth::Ws {

QByteArray EnvelopeSerializer::Serialize(const Envelope& envelope) {
    return QByteArray::fromStdString(AuthJsonContext::Serialize(envelope));
}

std::optional<Envelope> EnvelopeSerializer::Deserialize(const QByteArray& utf8) {
    return AuthJsonContext::DeserializeText<Envelope>(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

} // namespace Norv::Vorerev::Auth::Ws
