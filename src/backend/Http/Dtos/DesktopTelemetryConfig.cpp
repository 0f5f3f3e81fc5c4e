/*
 * Carries a single telemetry setting between JSON and a typed record that can also be printed and
 * hashed.
 */
#include "Norv/Vorerev/Auth/Http/Dtos/DesktopTelemetryConfig.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Http::Dtos {

DesktopTelemetryConfig DesktopTelemetryConfig::ReadJson(const JsonObjectReader& reader) {
    return DesktopTelemetryConfig{
        reader.Double("sentrySampleRate")
    };
}

JsonValue DesktopTelemetryConfig::ToJson() const {
    JsonValue json = JsonValue::object();
    // The key must stay the same as in ReadJson, or a record written here would lose its rate when
    // read back.
    json["sentrySampleRate"] = JsonValue(SentrySampleRate);
    return json;
}

std::string DesktopTelemetryConfig::ToString() const {
    // The number becomes text before it reaches the printer, so its printed form is settled by
    // FormatNumber.
    return Norv::Vorerev::Core::RecordPrinter("DesktopTelemetryConfig")
        .Add("SentrySampleRate", Norv::Base::FormatNumber(SentrySampleRate, ""))
        .Finish();
}

std::size_t DesktopTelemetryConfig::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, SentrySampleRate);
}

} // namespace Norv::Vorerev::Auth::Http::Dtos
