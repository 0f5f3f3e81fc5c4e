/*
 * Maps the stored identity record to and from JSON and prints it; the keys used for reading and
 * writing have to match, or a saved record comes back with empty fields.
 */
#include "Norv/Vorerev/Auth/Identity/DeviceIdentityFile.h"

#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Identity {

DeviceIdentityFile DeviceIdentityFile::ReadJson(const JsonObjectReader& reader) {
    // A missing or null text stays empty instead of failing, so the caller decides what it needs.
    // A missing createdAt becomes the minimum instant, but a null one throws.
    return DeviceIdentityFile{
        reader.Text("deviceId"),
        reader.Text("fingerprint"),
        reader.Text("source"),
        reader.InstantValue("createdAt")
    };
}

JsonValue DeviceIdentityFile::ToJson() const {
    JsonValue json = JsonValue::object();
    json["deviceId"] = AuthJsonContext::FromText(DeviceId);
    json["fingerprint"] = AuthJsonContext::FromText(Fingerprint);
    json["source"] = AuthJsonContext::FromText(Source);
    json["createdAt"] = JsonValue(AuthJsonContext::FormatInstant(CreatedAt));
    return json;
}

std::string DeviceIdentityFile::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("DeviceIdentityFile")
        .Add("DeviceId", DeviceId)
        .Add("Fingerprint", Fingerprint)
        .Add("Source", Source)
        .Add("CreatedAt", CreatedAt)
        .Finish();
}

} // namespace Norv::Vorerev::Auth::Identity
