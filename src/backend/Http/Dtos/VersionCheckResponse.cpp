/*
 * Holds the outcome of a version check, with version texts, upgrade flags and download details,
 * and converts it to and from JSON.
 */
#include "Norv/Vorerev/Auth/Http/Dtos/VersionCheckResponse.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Http::Dtos {

VersionCheckResponse VersionCheckResponse::ReadJson(const JsonObjectReader& reader) {
    return VersionCheckResponse{
        reader.Text("minimumSupported"),
        reader.Text("latest"),
        reader.Flag("mustUpgrade"),
        reader.Flag("upgradeAvailable"),
        reader.Text("downloadUrl"),
        reader.Text("releaseNotes")
    };
}

JsonValue VersionCheckResponse::ToJson() const {
    JsonValue json = JsonValue::object();
    json["minimumSupported"] = AuthJsonContext::FromText(MinimumSupported);
    json["latest"] = AuthJsonContext::FromText(Latest);
    // Flags are wrapped directly, while the texts go through FromText, which also takes care of
    // absent values.
    json["mustUpgrade"] = JsonValue(MustUpgrade);
    json["upgradeAvailable"] = JsonValue(UpgradeAvailable);
    json["downloadUrl"] = AuthJsonContext::FromText(DownloadUrl);
    json["releaseNotes"] = AuthJsonContext::FromText(ReleaseNotes);
    return json;
}

std::string VersionCheckResponse::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("VersionCheckResponse")
        .Add("MinimumSupported", MinimumSupported)
        .Add("Latest", Latest)
        .Add("MustUpgrade", MustUpgrade)
        .Add("UpgradeAvailable", UpgradeAvailable)
        .Add("DownloadUrl", DownloadUrl)
        .Add("ReleaseNotes", ReleaseNotes)
        .Finish();
}

std::size_t VersionCheckResponse::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, MinimumSupported, Latest, MustUpgrade, UpgradeAvailable, DownloadUrl, ReleaseNotes);
}

} // namespace Norv::Vorerev::Auth::Http::Dtos
