#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::App::Services {

// A broker account's trade-server addresses in one canonical form: no blank entry, every
// entry trimmed, no two equal ignoring case (the first stays, in its own case, in order of
// first occurrence). Stored as a JSON array of strings (the account's ServerAddressesJson).
class BrokerServerAddressBook {
public:
    BrokerServerAddressBook() = delete;

    // An absent list is an empty span; absent entries are dropped like blank ones.
    static std::vector<std::string> Normalize(std::span<const std::optional<std::string>> addresses);
    static std::vector<std::string> Normalize(std::span<const std::string> addresses);

    // The JSON text of the normalised list; "[]" when nothing is left.
    static std::string Serialize(std::span<const std::optional<std::string>> addresses);
    static std::string Serialize(std::span<const std::string> addresses);

    // The stored list followed by the primary address, normalised. Never fails: absent,
    // blank, malformed or non-string-array JSON (and the literal null) mean no stored list.
    static std::vector<std::string> Deserialize(std::optional<std::string_view> json,
                                                std::optional<std::string_view> primaryAddress);

    // The list's entries, then the extra text unless it is absent or blank.
    static std::vector<std::optional<std::string>> Concat(std::span<const std::optional<std::string>> addresses,
                                                          std::optional<std::string_view> extra);
};

} // namespace Norv::Vorerev::App::Services
