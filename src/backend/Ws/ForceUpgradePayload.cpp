/*
 * Reads, writes, prints and hashes a record of three optional texts: the minimum supported
 * version, the latest one and a download address.
 */
#include "Norv/Vorerev/Auth/Ws/ForceUpgradePayload.h"

#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Ws {

ForceUpgradePayload ForceUpgradePayload::ReadJson(const JsonObjectReader& reader) {
    // The texts fill the fields by position, and since all three have the same type, a swapped
    // pair would still compile. DownloadUrl is taken as plain text and is not checked as an
    // address here.
    return ForceUpgradePayload{
        reader.Text("minimumSupported"),
        reader.Text("latest"),
        reader.Text("downloadUrl")
    };
}

JsonValue ForceUpgradePayload::ToJson() const {
    // An absent text is still written, as null under its key.
    JsonValue json = JsonValue::object();
    json["minimumSupported"] = AuthJsonContext::FromText(MinimumSupported);
    json["latest"] = AuthJsonContext::FromText(Latest);
    json["downloadUrl"] = AuthJsonContext::FromText(DownloadUrl);
    return json;
}

std::string ForceUpgradePayload::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("ForceUpgradePayload")
        .Add("MinimumSupported", MinimumSupported)
        .Add("Latest", Latest)
        .Add("DownloadUrl", DownloadUrl)
        .Finish();
}

std::size_t ForceUpgradePayload::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, MinimumSupported, Latest, DownloadUrl);
}

} // namespace Norv::Vorerev::Auth::Ws
