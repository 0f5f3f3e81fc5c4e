/*
 * Carries the state of a device login, together with the tokens and session it may bring. Expiry
 * times and lifetimes can be absent here, so they use the optional readers and matching writers.
 * Printing masks both tokens, while the JSON form keeps them whole.
 */
#include "Norv/Vorerev/Auth/Http/Dtos/DeviceLoginStatusResponse.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Http::Dtos {

DeviceLoginStatusResponse DeviceLoginStatusResponse::ReadJson(const JsonObjectReader& reader) {
    return DeviceLoginStatusResponse{
        reader.Text("status"),
        reader.OptionalInstant("expiresAt"),
        reader.Text("accessToken"),
        reader.OptionalInt64("accessExpiresIn"),
        reader.Text("refreshToken"),
        reader.OptionalInt64("refreshExpiresIn"),
        reader.Record<DeviceLoginSessionInfo>("session")
    };
}

JsonValue DeviceLoginStatusResponse::ToJson() const {
    JsonValue json = JsonValue::object();
    json["status"] = AuthJsonContext::FromText(Status);
    // The optional instant goes through FromInstant, which accepts an absent value; the responses
    // with a required expiry call FormatInstant instead.
    json["expiresAt"] = AuthJsonContext::FromInstant(ExpiresAt);
    json["accessToken"] = AuthJsonContext::FromText(AccessToken);
    json["accessExpiresIn"] = AuthJsonContext::FromInt64(AccessExpiresIn);
    json["refreshToken"] = AuthJsonContext::FromText(RefreshToken);
    json["refreshExpiresIn"] = AuthJsonContext::FromInt64(RefreshExpiresIn);
    json["session"] = AuthJsonContext::FromRecord(Session);
    return json;
}

std::string DeviceLoginStatusResponse::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("DeviceLoginStatusResponse")
        .Add("Status", Status)
        .Add("ExpiresAt", ExpiresAt)
        .Add("AccessToken", std::string_view(AccessToken ? "***" : ""))
        .Add("AccessExpiresIn", AccessExpiresIn)
        .Add("RefreshToken", std::string_view(RefreshToken ? "***" : ""))
        .Add("RefreshExpiresIn", RefreshExpiresIn)
        .Add("Session", Session)
        .Finish();
}

std::size_t DeviceLoginStatusResponse::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, Status, ExpiresAt, AccessToken, AccessExpiresIn, RefreshToken, RefreshExpiresIn, Session);
}

} // namespace Norv::Vorerev::Auth::Http::Dtos
