/*
 * Describes the installation and device that ask for a login, as a record that can be turned into
 * JSON, read back, printed and hashed.
 */
#include "Norv/Vorerev/Auth/Http/Dtos/DeviceLoginCreateRequest.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Http::Dtos {

DeviceLoginCreateRequest DeviceLoginCreateRequest::ReadJson(const JsonObjectReader& reader) {
    // All seven values are read as text and assigned by position, so the compiler cannot notice
    // two of them changing places. Keep this list in the order in which the members are declared.
    return DeviceLoginCreateRequest{
        reader.Text("installId"),
        reader.Text("fingerprint"),
        reader.Text("deviceName"),
        reader.Text("os"),
        reader.Text("arch"),
        reader.Text("osVersion"),
        reader.Text("appVersion")
    };
}

JsonValue DeviceLoginCreateRequest::ToJson() const {
    // Each key is assigned without a condition, so an absent value does not drop its key here;
    // FromText decides how such a value is written.
    JsonValue json = JsonValue::object();
    json["installId"] = AuthJsonContext::FromText(InstallId);
    json["fingerprint"] = AuthJsonContext::FromText(Fingerprint);
    json["deviceName"] = AuthJsonContext::FromText(DeviceName);
    json["os"] = AuthJsonContext::FromText(Os);
    json["arch"] = AuthJsonContext::FromText(Arch);
    json["osVersion"] = AuthJsonContext::FromText(OsVersion);
    json["appVersion"] = AuthJsonContext::FromText(AppVersion);
    return json;
}

std::string DeviceLoginCreateRequest::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("DeviceLoginCreateRequest")
        .Add("InstallId", InstallId)
        .Add("Fingerprint", Fingerprint)
        .Add("DeviceName", DeviceName)
        .Add("Os", Os)
        .Add("Arch", Arch)
        .Add("OsVersion", OsVersion)
        .Add("AppVersion", AppVersion)
        .Finish();
}

std::size_t DeviceLoginCreateRequest::Hash() const noexcept {
    // The type name is hashed with the fields, which helps keep records of different types apart
    // when their texts are equal.
    return Auth::Detail::RecordHash(JsonTypeName, InstallId, Fingerprint, DeviceName, Os, Arch, OsVersion, AppVersion);
}

} // namespace Norv::Vorerev::Auth::Http::Dtos
