/*
 * Holds the pair of tokens returned by a refresh, with an expiry instant for each and the session
 * they belong to. JSON carries the tokens in full, while the printed form masks them.
 */
#include "Norv/Vorerev/Auth/Http/Dtos/RefreshResponse.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Http::Dtos {

RefreshResponse RefreshResponse::ReadJson(const JsonObjectReader& reader) {
    // Each token is followed by its own expiry. The access and refresh pairs have matching types,
    // so exchanging them would compile and leave each token with the wrong lifetime.
    return RefreshResponse{
        reader.Text("accessToken"),
        reader.InstantValue("accessExpiresAt"),
        reader.Text("refreshToken"),
        reader.InstantValue("refreshExpiresAt"),
        reader.Text("sessionId")
    };
}

JsonValue RefreshResponse::ToJson() const {
    JsonValue json = JsonValue::object();
    json["accessToken"] = AuthJsonContext::FromText(AccessToken);
    // Both expiries are absolute instants written as text, whereas DeviceLoginStatusResponse
    // carries its token lifetimes as integers.
    json["accessExpiresAt"] = JsonValue(AuthJsonContext::FormatInstant(AccessExpiresAt));
    json["refreshToken"] = AuthJsonContext::FromText(RefreshToken);
    json["refreshExpiresAt"] = JsonValue(AuthJsonContext::FormatInstant(RefreshExpiresAt));
    json["sessionId"] = AuthJsonContext::FromText(SessionId);
    return json;
}

std::string RefreshResponse::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("RefreshResponse")
        .Add("AccessToken", std::string_view(AccessToken ? "***" : ""))
        .Add("AccessExpiresAt", AccessExpiresAt)
        .Add("RefreshToken", std::string_view(RefreshToken ? "***" : ""))
        .Add("RefreshExpiresAt", RefreshExpiresAt)
        .Add("SessionId", SessionId)
        .Finish();
}

std::size_t RefreshResponse::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, AccessToken, AccessExpiresAt, RefreshToken, RefreshExpiresAt, SessionId);
}

} // namespace Norv::Vorerev::Auth::Http::Dtos
