/*
 * Cleans lists of server addresses and converts them to and from the JSON text array they are
 * stored as. Writing and reading both go through Normalize, so stored text and loaded lists follow
 * the same rules.
 */
#include "Norv/Vorerev/App/Services/Accounts/BrokerServerAddressBook.h"

#include "Norv/Base/Text.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"

#include <unordered_set>

namespace Norv::Vorerev::App::Services {

namespace {

std::vector<std::optional<std::string>> AsOptional(std::span<const std::string> addresses) {
    return {addresses.begin(), addresses.end()};
}

} // namespace

// Trims each entry, drops empty and blank ones and keeps the first of those equal but for case, in
// input order. Example: " Alpha ", "", "ALPHA", "beta" gives "Alpha", "beta".
std::vector<std::string> BrokerServerAddressBook::Normalize(std::span<const std::optional<std::string>> addresses) {
    std::vector<std::string> result;
    // Holds views into the caller's strings, which outlive this set, so nothing is copied for the
    // comparison.
    std::unordered_set<std::string_view, Norv::Base::CaseInsensitiveHash, Norv::Base::CaseInsensitiveEqual> seen;
    result.reserve(addresses.size());
    for (const auto& address : addresses) {
        if (Norv::Base::IsBlank(address)) {
            continue;
        }
        const std::string_view trimmed = Norv::Base::Trim(*address);
        if (seen.insert(trimmed).second) {
            result.emplace_back(trimmed);
        }
    }
    return result;
}

std::vector<std::string> BrokerServerAddressBook::Normalize(std::span<const std::string> addresses) {
    const auto optional = AsOptional(addresses);
    return Normalize(std::span<const std::optional<std::string>>(optional));
}

std::string BrokerServerAddressBook::Serialize(std::span<const std::optional<std::string>> addresses) {
    const auto normalized = Normalize(addresses);
    // Wrapped again because SerializeTextArray takes optional entries; none is empty at this
    // point.
    const std::vector<std::optional<std::string>> texts(normalized.begin(), normalized.end());
    return Norv::Vorerev::Engine::HedgingConfigJson::SerializeTextArray(texts);
}

std::string BrokerServerAddressBook::Serialize(std::span<const std::string> addresses) {
    const auto optional = AsOptional(addresses);
    return Serialize(std::span<const std::optional<std::string>>(optional));
}

// Never fails on malformed JSON: missing, blank or bad text leaves the primary address alone, or
// an empty list if there is none.
std::vector<std::string> BrokerServerAddressBook::Deserialize(std::optional<std::string_view> json,
                                                              std::optional<std::string_view> primaryAddress) {
    std::vector<std::optional<std::string>> stored;
    if (json && !Norv::Base::IsBlank(*json)) {
        try {
            if (auto parsed = Norv::Vorerev::Engine::HedgingConfigJson::DeserializeTextArray(*json)) {
                stored = std::move(*parsed);
            }
        } catch (const Norv::Vorerev::Engine::ConfigJsonException&) {
            // Bad stored text: the primary address alone.
        }
    }
    // The primary address goes last, so if it is already stored, the stored spelling and position
    // win.
    const auto all = Concat(stored, primaryAddress);
    return Normalize(std::span<const std::optional<std::string>>(all));
}

// Copies the list and appends extra untrimmed unless it is blank; trimming and removing duplicates
// is left to Normalize.
std::vector<std::optional<std::string>>
BrokerServerAddressBook::Concat(std::span<const std::optional<std::string>> addresses,
                                std::optional<std::string_view> extra) {
    std::vector<std::optional<std::string>> result(addresses.begin(), addresses.end());
    if (extra && !Norv::Base::IsBlank(*extra)) {
        result.emplace_back(std::string(*extra));
    }
    return result;
}

} // namespace Norv::Vorerev::App::Services
