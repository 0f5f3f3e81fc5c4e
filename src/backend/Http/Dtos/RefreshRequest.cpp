/*
 * Wraps the refresh token that is sent to renew a session, with the token masked in the printed
 * form.
 */
#include "Norv/Vorerev/Auth/Http/Dtos/RefreshRequest.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Http::Dtos {

RefreshRequest RefreshRequest::ReadJson(const JsonObjectReader& reader) {
    return RefreshRequest{
        reader.Text("refreshToken")
    };
}

JsonValue RefreshRequest::ToJson() const {
    JsonValue json = JsonValue::object();
    // The token is written in full, since the receiver needs the real value.
    json["refreshToken"] = AuthJsonContext::FromText(RefreshToken);
    return json;
}

std::string RefreshRequest::ToString() const {
    // Only the presence of the token shows: three asterisks if it is set, empty text if not.
    return Norv::Vorerev::Core::RecordPrinter("RefreshRequest")
        .Add("RefreshToken", std::string_view(RefreshToken ? "***" : ""))
        .Finish();
}

std::size_t RefreshRequest::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, RefreshToken);
}

} // namespace Norv::Vorerev::Auth::Http::Dtos
