#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::App::Services::Updates {

// A version "major.minor.patch[-pre-release][+build]" ordered by semantic-versioning precedence:
// numbers numerically, a pre-release below its release, pre-release identifiers one by one
// (numeric ones numerically and below alphanumeric ones, ASCII otherwise, fewer below more),
// build metadata ignored.
class SemanticVersion {
public:
    // None for anything else (leading zeros, empty identifiers, a "v" prefix, white space).
    static std::optional<SemanticVersion> TryParse(std::string_view text);

    std::uint64_t Major() const noexcept { return m_major; }
    std::uint64_t Minor() const noexcept { return m_minor; }
    std::uint64_t Patch() const noexcept { return m_patch; }
    const std::vector<std::string>& PreRelease() const noexcept { return m_preRelease; }

    // "1.4.0" or "1.4.0-rc.1": no build metadata.
    std::string ToString() const;

    // Precedence: negative, zero or positive.
    static int Compare(const SemanticVersion& left, const SemanticVersion& right);
    friend bool operator<(const SemanticVersion& a, const SemanticVersion& b) { return Compare(a, b) < 0; }
    friend bool operator>(const SemanticVersion& a, const SemanticVersion& b) { return Compare(a, b) > 0; }
    friend bool operator<=(const SemanticVersion& a, const SemanticVersion& b) { return Compare(a, b) <= 0; }
    friend bool operator>=(const SemanticVersion& a, const SemanticVersion& b) { return Compare(a, b) >= 0; }
    // Equal precedence (build metadata does not count).
    friend bool operator==(const SemanticVersion& a, const SemanticVersion& b) { return Compare(a, b) == 0; }

private:
    std::uint64_t m_major = 0;
    std::uint64_t m_minor = 0;
    std::uint64_t m_patch = 0;
    std::vector<std::string> m_preRelease;
};

} // namespace Norv::Vorerev::App::Services::Updates
