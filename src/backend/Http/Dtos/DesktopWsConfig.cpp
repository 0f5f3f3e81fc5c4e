/*
 * Converts the WebSocket settings between JSON and a typed record, and supports printing and
 * hashing them.
 */
#include "Norv/Vorerev/Auth/Http/Dtos/DesktopWsConfig.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Http::Dtos {

DesktopWsConfig DesktopWsConfig::ReadJson(const JsonObjectReader& reader) {
    // The four integers stand side by side and are matched by position. Swapping two of them still
    // compiles and silently exchanges, for example, the minimum and maximum delays.
    return DesktopWsConfig{
        reader.Text("baseUrl"),
        reader.Int32("heartbeatIntervalSeconds"),
        reader.Int32("missedPongCloseAfter"),
        reader.Int32("reconnectMinDelayMs"),
        reader.Int32("reconnectMaxDelayMs")
    };
}

JsonValue DesktopWsConfig::ToJson() const {
    JsonValue json = JsonValue::object();
    json["baseUrl"] = AuthJsonContext::FromText(BaseUrl);
    // Numbers pass through without conversion and the key names carry the unit: a heartbeat of 30
    // is in seconds, while a reconnect delay of 500 is in milliseconds.
    json["heartbeatIntervalSeconds"] = JsonValue(HeartbeatIntervalSeconds);
    json["missedPongCloseAfter"] = JsonValue(MissedPongCloseAfter);
    json["reconnectMinDelayMs"] = JsonValue(ReconnectMinDelayMs);
    json["reconnectMaxDelayMs"] = JsonValue(ReconnectMaxDelayMs);
    return json;
}

std::string DesktopWsConfig::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("DesktopWsConfig")
        .Add("BaseUrl", BaseUrl)
        .Add("HeartbeatIntervalSeconds", HeartbeatIntervalSeconds)
        .Add("MissedPongCloseAfter", MissedPongCloseAfter)
        .Add("ReconnectMinDelayMs", ReconnectMinDelayMs)
        .Add("ReconnectMaxDelayMs", ReconnectMaxDelayMs)
        .Finish();
}

std::size_t DesktopWsConfig::Hash() const noexcept {
    // Fields hashed here must also count in equality, otherwise equal records could hash
    // differently.
    return Auth::Detail::RecordHash(JsonTypeName, BaseUrl, HeartbeatIntervalSeconds, MissedPongCloseAfter, ReconnectMinDelayMs, ReconnectMaxDelayMs);
}

} // namespace Norv::Vorerev::Auth::Http::Dtos
