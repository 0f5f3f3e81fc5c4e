/*
 * Turns the JSON update feed into checked releases and picks the one to offer to a running
 * version. Parse is strict: a malformed entry raises FormatException and refuses the whole feed,
 * with the place named in the message. NewestAbove depends on that strictness, since it reads the
 * stored package versions again without testing whether they parse. Its result holds the full
 * package plus the incremental packages that lead from the running version to the newest.
 */
#include "Norv/Vorerev/App/Services/Updates/UpdateFeed.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Updater/Sha256File.h"
#include "Norv/Vorerev/Auth/BackendAddressPolicy.h"
#include "Norv/Base/JsonNesting.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Norv::Vorerev::App::Services::Updates {

namespace {

using Json = nlohmann::json;
using Norv::Base::FormatException;

// The result refers into the parsed document, so it is valid only while that document lives. The
// last argument only names the place in the error message.
const Json& Member(const Json& object, const char* name, const std::string& where) {
    const auto it = object.find(name);
    if (it == object.end()) {
        throw FormatException("The update feed lacks \"" + std::string(name) + "\" in " + where + ".");
    }
    return *it;
}

std::string Text(const Json& object, const char* name, const std::string& where) {
    const Json& value = Member(object, name, where);
    if (!value.is_string()) {
        throw FormatException("The update feed's \"" + std::string(name) + "\" in " + where + " is not a text.");
    }
    return value.get<std::string>();
}

std::uint64_t Size(const Json& object, const std::string& where) {
    const Json& value = Member(object, "size", where);
    // The JSON library stores whole numbers without a sign as unsigned, so -5, 1.5 and "5" fail
    // the first test and 0 fails the second.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() == 0) {
        throw FormatException("The update feed's \"size\" in " + where + " is not a positive whole number.");
    }
    return value.get<std::uint64_t>();
}

SemanticVersion Version(const Json& object, const std::string& where) {
    const std::string text = Text(object, "version", where);
    const auto version = SemanticVersion::TryParse(text);
    if (!version) {
        throw FormatException("The update feed's version '" + text + "' in " + where + " is not a semantic version.");
    }
    return *version;
}

} // namespace

UpdateFeed UpdateFeed::Parse(std::string_view json) {
    Json document;
    // The feed comes from outside: a hostile depth is refused before the parser recurses into it.
    if (!Norv::Base::JsonNestingWithin(json)) {
        throw FormatException("The update feed nests deeper than " + std::to_string(Norv::Base::MaxJsonNesting) +
                              " levels.");
    }
    try {
        document = Json::parse(json.begin(), json.end());
    } catch (const nlohmann::json::exception& error) {
        throw FormatException(std::string("The update feed is not JSON: ") + error.what());
    }
    if (!document.is_object()) {
        throw FormatException("The update feed is not a JSON object.");
    }
    const Json& releases = Member(document, "releases", "the feed");
    if (!releases.is_array()) {
        throw FormatException("The update feed's \"releases\" is not a list.");
    }
    UpdateFeed feed;
    for (std::size_t i = 0; i < releases.size(); ++i) {
        const Json& entry = releases[i];
        // Messages count from one: the entry at index 0 is "release 1".
        const std::string where = "release " + std::to_string(i + 1);
        if (!entry.is_object()) {
            throw FormatException("The update feed's " + where + " is not an object.");
        }
        Release release{Version(entry, where), {}, {}};
        const Json& full = Member(entry, "full", where);
        if (!full.is_object()) {
            throw FormatException("The update feed's \"full\" in " + where + " is not an object.");
        }
        release.Full.Url = Text(full, "url", where);
        if (!Auth::BackendAddressPolicy::IsAllowedHttpAddress(release.Full.Url)) {
            throw FormatException("The update feed's package address in " + where +
                                  " is not https (or http to this machine).");
        }
        release.Full.Size = Size(full, where);
        release.Full.Sha256 = Text(full, "sha256", where);
        if (!Updater::IsSha256Text(release.Full.Sha256)) {
            throw FormatException("The update feed's \"sha256\" in " + where + " is not 64 hexadecimal digits.");
        }
        // Letters are lowered so that one digest has one spelling: "AF" and "af" both become "af".
        // The check above has left only hexadecimal digits, so A to F are the only letters to
        // change.
        std::transform(release.Full.Sha256.begin(), release.Full.Sha256.end(), release.Full.Sha256.begin(),
                       [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
        // A missing or null list means no incremental packages; any other value must be a list.
        if (const auto it = entry.find("incremental"); it != entry.end() && !it->is_null()) {
            if (!it->is_array()) {
                throw FormatException("The update feed's \"incremental\" in " + where + " is not a list.");
            }
            for (const Json& package : *it) {
                if (!package.is_object()) {
                    throw FormatException("The update feed's incremental package in " + where + " is not an object.");
                }
                // The version is stored as parsed and printed again, so "1.2.0+5" becomes "1.2.0",
                // and the text is sure to parse later in NewestAbove.
                release.Incremental.push_back({Version(package, where).ToString(), Size(package, where)});
            }
        }
        feed.Releases.push_back(std::move(release));
    }
    return feed;
}

std::optional<UpdateRelease> UpdateFeed::NewestAbove(const SemanticVersion& running) const {
    const Release* newest = nullptr;
    for (const Release& release : Releases) {
        // The feed may list releases in any order. Of two equal versions the earlier entry stays,
        // because only a greater one replaces it.
        if (!newest || release.Version > newest->Version) {
            newest = &release;
        }
    }
    // An empty feed, or a newest release equal to or below the running version, gives no offer, so
    // a downgrade is not proposed.
    if (!newest || !(newest->Version > running)) {
        return std::nullopt;
    }
    std::vector<std::pair<SemanticVersion, IncrementalPackage>> leading;
    for (const IncrementalPackage& package : newest->Incremental) {
        const auto version = *SemanticVersion::TryParse(package.Version);
        // The lower bound is excluded and the upper included: running 1.2.0 with newest 1.4.0
        // keeps packages 1.3.0 and 1.4.0 but drops 1.2.0 and 1.5.0.
        if (version > running && version <= newest->Version) {
            leading.emplace_back(version, package);
        }
    }
    // Packages are put in ascending version order whatever the feed's order; equal versions keep
    // their feed order.
    std::stable_sort(leading.begin(), leading.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    UpdateRelease release{newest->Version.ToString(), newest->Full, {}};
    for (auto& [version, package] : leading) {
        // The packages moved here are copies made for the sorting, so the feed itself stays
        // unchanged.
        release.IncrementalToTarget.push_back(std::move(package));
    }
    return release;
}

} // namespace Norv::Vorerev::App::Services::Updates
