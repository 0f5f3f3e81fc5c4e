/*
 * Maps a configuration record made of two nested records to and from JSON, and gives it a
 * printable form and a hash.
 */
#include "Norv/Vorerev/Auth/Http/Dtos/DesktopConfigResponse.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Http::Dtos {

// Values reach the members by position, so this order must follow the declaration. Each nested
// object is read as its own record type.
DesktopConfigResponse DesktopConfigResponse::ReadJson(const JsonObjectReader& reader) {
    return DesktopConfigResponse{
        reader.Record<DesktopWsConfig>("ws"),
        reader.Record<DesktopTelemetryConfig>("telemetry")
    };
}

// Both keys are written unconditionally and must match the ones ReadJson asks for.
JsonValue DesktopConfigResponse::ToJson() const {
    JsonValue json = JsonValue::object();
    json["ws"] = AuthJsonContext::FromRecord(Ws);
    json["telemetry"] = AuthJsonContext::FromRecord(Telemetry);
    return json;
}

std::string DesktopConfigResponse::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("DesktopConfigResponse")
        .Add("Ws", Ws)
        .Add("Telemetry", Telemetry)
        .Finish();
}

std::size_t DesktopConfigResponse::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, Ws, Telemetry);
}

} // namespace Norv::Vorerev::Auth::Http::Dtos
