/*
 * Carries the access and refresh tokens, their expiry times and the subject ids to and from JSON.
 * Missing or null texts are read as empty strings, so callers must test for empty. The printed
 * form and the hash differ in what they cover: only the hash takes in the tokens.
 */
#include "Norv/Vorerev/Auth/Identity/TokenSet.h"

#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Identity {

TokenSet TokenSet::ReadJson(const JsonObjectReader& reader) {
    return TokenSet{
        reader.Text("accessToken").value_or(std::string()),
        reader.InstantValue("accessExpiresAt"),
        reader.Text("refreshToken").value_or(std::string()),
        reader.InstantValue("refreshExpiresAt"),
        reader.Text("sessionSubjectId").value_or(std::string()),
        reader.Text("userSubjectId").value_or(std::string()),
        reader.Text("deviceSubjectId").value_or(std::string())
    };
}

JsonValue TokenSet::ToJson() const {
    JsonValue json = JsonValue::object();
    json["accessToken"] = JsonValue(AccessToken);
    json["accessExpiresAt"] = JsonValue(AuthJsonContext::FormatInstant(AccessExpiresAt));
    json["refreshToken"] = JsonValue(RefreshToken);
    json["refreshExpiresAt"] = JsonValue(AuthJsonContext::FormatInstant(RefreshExpiresAt));
    json["sessionSubjectId"] = JsonValue(SessionSubjectId);
    json["userSubjectId"] = JsonValue(UserSubjectId);
    json["deviceSubjectId"] = JsonValue(DeviceSubjectId);
    return json;
}

std::string TokenSet::ToString() const {
    // Neither token is printed, so text that ends up in a log does not reveal them; keep to this
    // when adding fields.
    return Norv::Vorerev::Core::RecordPrinter("TokenSet")
        .Add("AccessExpiresAt", AccessExpiresAt)
        .Add("RefreshExpiresAt", RefreshExpiresAt)
        .Add("SessionSubjectId", SessionSubjectId)
        .Add("UserSubjectId", UserSubjectId)
        .Add("DeviceSubjectId", DeviceSubjectId)
        .Finish();
}

std::size_t TokenSet::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, AccessToken, AccessExpiresAt, RefreshToken, RefreshExpiresAt,
                                    SessionSubjectId, UserSubjectId, DeviceSubjectId);
}

} // namespace Norv::Vorerev::Auth::Identity
