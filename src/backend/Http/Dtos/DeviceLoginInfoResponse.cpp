/*
 * Represents the details of a pending device login in typed form, with conversion to and from
 * JSON, printing and hashing.
 */
#include "Norv/Vorerev/Auth/Http/Dtos/DeviceLoginInfoResponse.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Http::Dtos {

DeviceLoginInfoResponse DeviceLoginInfoResponse::ReadJson(const JsonObjectReader& reader) {
    return DeviceLoginInfoResponse{
        reader.Text("deviceName"),
        reader.Text("os"),
        reader.InstantValue("expiresAt"),
        reader.Text("status")
    };
}

JsonValue DeviceLoginInfoResponse::ToJson() const {
    JsonValue json = JsonValue::object();
    json["deviceName"] = AuthJsonContext::FromText(DeviceName);
    json["os"] = AuthJsonContext::FromText(Os);
    // The instant is formatted as text first and then wrapped as a JSON value, unlike the text
    // fields, which go through FromText.
    json["expiresAt"] = JsonValue(AuthJsonContext::FormatInstant(ExpiresAt));
    json["status"] = AuthJsonContext::FromText(Status);
    return json;
}

std::string DeviceLoginInfoResponse::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("DeviceLoginInfoResponse")
        .Add("DeviceName", DeviceName)
        .Add("Os", Os)
        .Add("ExpiresAt", ExpiresAt)
        .Add("Status", Status)
        .Finish();
}

std::size_t DeviceLoginInfoResponse::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, DeviceName, Os, ExpiresAt, Status);
}

} // namespace Norv::Vorerev::Auth::Http::Dtos
