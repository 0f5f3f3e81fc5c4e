/*
 * Turns a diagnostic report into JSON, printed text and a hash, and reads it back from JSON. Level
 * and Code are optional text, while Detail may be any JSON value and so passes through the WsJson
 * helpers.
 */
#include "Norv/Vorerev/Auth/Ws/DiagnosticReportPayload.h"

#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Ws/WsJson.h"

namespace Norv::Vorerev::Auth::Ws {

DiagnosticReportPayload DiagnosticReportPayload::ReadJson(const JsonObjectReader& reader) {
    return DiagnosticReportPayload{
        reader.Text("level"),
        reader.Text("code"),
        WsJson::RawValue(reader, "detail")
    };
}

JsonValue DiagnosticReportPayload::ToJson() const {
    JsonValue json = JsonValue::object();
    json["level"] = AuthJsonContext::FromText(Level);
    json["code"] = AuthJsonContext::FromText(Code);
    // An absent Detail is written as null, which ReadJson turns back into an absent one.
    json["detail"] = WsJson::FromRawValue(Detail);
    return json;
}

std::string DiagnosticReportPayload::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("DiagnosticReportPayload")
        .Add("Level", Level)
        .Add("Code", Code)
        .Add("Detail", WsJson::PrintedValue(Detail))
        .Finish();
}

std::size_t DiagnosticReportPayload::Hash() const noexcept {
    // Detail takes part through the hash of its dumped JSON text.
    return Auth::Detail::RecordHash(JsonTypeName, Level, Code, WsJson::HashOf(Detail));
}

} // namespace Norv::Vorerev::Auth::Ws
