/*
 * Carries the result of a session check between JSON and a typed record, with printing and
 * hashing.
 */
#include "Norv/Vorerev/Auth/Http/Dtos/SessionValidateResponse.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Http::Dtos {

SessionValidateResponse SessionValidateResponse::ReadJson(const JsonObjectReader& reader) {
    return SessionValidateResponse{
        reader.Text("sessionId"),
        reader.Text("status"),
        reader.InstantValue("lastSeenAt"),
        reader.InstantValue("refreshExpiresAt")
    };
}

JsonValue SessionValidateResponse::ToJson() const {
    JsonValue json = JsonValue::object();
    // These keys repeat the ones in ReadJson. Rename a key in both places, or a record written
    // here will not read back the same.
    json["sessionId"] = AuthJsonContext::FromText(SessionId);
    json["status"] = AuthJsonContext::FromText(Status);
    json["lastSeenAt"] = JsonValue(AuthJsonContext::FormatInstant(LastSeenAt));
    json["refreshExpiresAt"] = JsonValue(AuthJsonContext::FormatInstant(RefreshExpiresAt));
    return json;
}

std::string SessionValidateResponse::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("SessionValidateResponse")
        .Add("SessionId", SessionId)
        .Add("Status", Status)
        .Add("LastSeenAt", LastSeenAt)
        .Add("RefreshExpiresAt", RefreshExpiresAt)
        .Finish();
}

std::size_t SessionValidateResponse::Hash() const noexcept {
    // Both instants count towards the hash, so two checks of one session at different times will
    // usually hash differently.
    return Auth::Detail::RecordHash(JsonTypeName, SessionId, Status, LastSeenAt, RefreshExpiresAt);
}

} // namespace Norv::Vorerev::Auth::Http::Dtos
