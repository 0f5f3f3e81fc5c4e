/*
 * Groups the three subject identifiers of a login session into one record that is read from JSON,
 * written back, printed and hashed.
 */
#include "Norv/Vorerev/Auth/Http/Dtos/DeviceLoginSessionInfo.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Http::Dtos {

DeviceLoginSessionInfo DeviceLoginSessionInfo::ReadJson(const JsonObjectReader& reader) {
    // The three identifiers share one type and are assigned by position. Exchanging two lines
    // would compile and attach, say, the user's identifier to the device.
    return DeviceLoginSessionInfo{
        reader.Text("subjectId"),
        reader.Text("userSubjectId"),
        reader.Text("deviceSubjectId")
    };
}

// DeviceLoginStatusResponse nests this record under its "session" key, so a change to these keys
// also alters that response.
JsonValue DeviceLoginSessionInfo::ToJson() const {
    JsonValue json = JsonValue::object();
    json["subjectId"] = AuthJsonContext::FromText(SubjectId);
    json["userSubjectId"] = AuthJsonContext::FromText(UserSubjectId);
    json["deviceSubjectId"] = AuthJsonContext::FromText(DeviceSubjectId);
    return json;
}

std::string DeviceLoginSessionInfo::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("DeviceLoginSessionInfo")
        .Add("SubjectId", SubjectId)
        .Add("UserSubjectId", UserSubjectId)
        .Add("DeviceSubjectId", DeviceSubjectId)
        .Finish();
}

std::size_t DeviceLoginSessionInfo::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, SubjectId, UserSubjectId, DeviceSubjectId);
}

} // namespace Norv::Vorerev::Auth::Http::Dtos
