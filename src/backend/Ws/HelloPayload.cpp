/*
 * Reads, writes, prints and hashes the hello record, made of an app version and a shared list of
 * capability names.
 */
#include "Norv/Vorerev/Auth/Ws/HelloPayload.h"

#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Ws/WsJson.h"

namespace Norv::Vorerev::Auth::Ws {

HelloPayload HelloPayload::ReadJson(const JsonObjectReader& reader) {
    return HelloPayload{
        reader.Text("appVersion"),
        WsJson::TextList(reader, "capabilities")
    };
}

JsonValue HelloPayload::ToJson() const {
    JsonValue json = JsonValue::object();
    json["appVersion"] = AuthJsonContext::FromText(AppVersion);
    // A missing list and an empty one stay distinct: the first is written as null, the second as
    // [].
    json["capabilities"] = WsJson::FromTextList(Capabilities);
    return json;
}

std::string HelloPayload::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("HelloPayload")
        .Add("AppVersion", AppVersion)
        .Add("Capabilities", std::string_view(Capabilities ? "List<String>" : ""))
        .Finish();
}

std::size_t HelloPayload::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, AppVersion, Capabilities);
}

} // namespace Norv::Vorerev::Auth::Ws
