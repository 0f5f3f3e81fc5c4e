/*
 * Holds the answer to a new device login request, converting it to and from JSON and masking its
 * secrets when printed.
 */
#include "Norv/Vorerev/Auth/Http/Dtos/DeviceLoginCreateResponse.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Http::Dtos {

DeviceLoginCreateResponse DeviceLoginCreateResponse::ReadJson(const JsonObjectReader& reader) {
    return DeviceLoginCreateResponse{
        reader.Text("requestId"),
        reader.Text("pairingCode"),
        reader.InstantValue("expiresAt"),
        reader.Text("approveUrl")
    };
}

// Writes the real pairing code and approve address. The masking belongs to ToString alone, so this
// output should not stand in for it in logs.
JsonValue DeviceLoginCreateResponse::ToJson() const {
    JsonValue json = JsonValue::object();
    json["requestId"] = AuthJsonContext::FromText(RequestId);
    json["pairingCode"] = AuthJsonContext::FromText(PairingCode);
    json["expiresAt"] = JsonValue(AuthJsonContext::FormatInstant(ExpiresAt));
    json["approveUrl"] = AuthJsonContext::FromText(ApproveUrl);
    return json;
}

std::string DeviceLoginCreateResponse::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("DeviceLoginCreateResponse")
        .Add("RequestId", RequestId)
        // The code is a sign-in secret until it expires; the approve address repeats it.
        .Add("PairingCode", std::string_view(PairingCode ? "***" : ""))
        .Add("ExpiresAt", ExpiresAt)
        .Add("ApproveUrl", std::string_view(ApproveUrl ? "***" : ""))
        .Finish();
}

std::size_t DeviceLoginCreateResponse::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, RequestId, PairingCode, ExpiresAt, ApproveUrl);
}

} // namespace Norv::Vorerev::Auth::Http::Dtos
