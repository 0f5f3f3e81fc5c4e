/*
 * Parses version texts of three numbers with optional pre-release and build parts, prints them
 * back and orders them. TryParse cuts the text from its end: the build part after '+' is checked
 * and dropped, then the pre-release part after '-' is taken off, and exactly three numbers must
 * remain. Because the build part is not kept, texts that differ only there compare as equal.
 * Compare relies on the parser having refused numeric pre-release identifiers with leading zeros.
 */
#include "Norv/Vorerev/App/Services/Updates/SemanticVersion.h"

#include <charconv>

namespace Norv::Vorerev::App::Services::Updates {

namespace {

bool IsDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A number without leading zeros ("0" itself is fine).
std::optional<std::uint64_t> ParseNumber(std::string_view text) {
    if (!IsDigits(text) || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone do not ensure a fit: 18446744073709551616 is one above the 64-bit maximum, so
    // from_chars reports a range error and the text is refused, not wrapped.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool IsIdentifier(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Keeps empty parts, so "1..2" gives "1", "" and "2", and an empty text gives one empty part; the
// callers' checks then refuse them. The parts are views into the text and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::TryParse(std::string_view text) {
    // The '+' is looked for first because a build part may itself contain '-': in "1.0.0+a-b" the
    // dash must not start a pre-release.
    const std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        for (const std::string_view part : Split(text.substr(plus + 1), '.')) {
            if (!IsIdentifier(part)) return std::nullopt;
        }
        text = text.substr(0, plus);
    }
    std::string_view pre;
    // Only the first dash separates: "1.0.0-rc-1.2" has the identifiers "rc-1" and "2".
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        pre = text.substr(dash + 1);
        text = text.substr(0, dash);
        if (pre.empty()) return std::nullopt;
    }
    const auto core = Split(text, '.');
    if (core.size() != 3) return std::nullopt;
    const auto major = ParseNumber(core[0]);
    const auto minor = ParseNumber(core[1]);
    const auto patch = ParseNumber(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    SemanticVersion version;
    version.m_major = *major;
    version.m_minor = *minor;
    version.m_patch = *patch;
    // Without this test a plain release would be refused, since splitting an empty text yields one
    // empty identifier.
    if (dash != std::string_view::npos) {
        for (const std::string_view part : Split(pre, '.')) {
            if (!IsIdentifier(part) || (IsDigits(part) && part.size() > 1 && part.front() == '0')) {
                return std::nullopt;
            }
            version.m_preRelease.emplace_back(part);
        }
    }
    return version;
}

std::string SemanticVersion::ToString() const {
    std::string text = std::to_string(m_major) + "." + std::to_string(m_minor) + "." + std::to_string(m_patch);
    for (std::size_t i = 0; i < m_preRelease.size(); ++i) {
        text += i == 0 ? '-' : '.';
        text += m_preRelease[i];
    }
    return text;
}

int SemanticVersion::Compare(const SemanticVersion& left, const SemanticVersion& right) {
    const auto three = [](std::uint64_t a, std::uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; };
    if (const int c = three(left.m_major, right.m_major)) return c;
    if (const int c = three(left.m_minor, right.m_minor)) return c;
    if (const int c = three(left.m_patch, right.m_patch)) return c;
    const auto& a = left.m_preRelease;
    const auto& b = right.m_preRelease;
    // A release ranks above any of its pre-releases.
    if (a.empty() || b.empty()) {
        return a.empty() == b.empty() ? 0 : a.empty() ? 1 : -1;
    }
    // The first differing identifier decides: for "alpha.2" against "alpha.10" the first pair is
    // equal, then "2" is shorter than "10" and ranks lower. Comparing as text also orders numbers
    // too long for 64 bits.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const bool numericA = IsDigits(a[i]);
        const bool numericB = IsDigits(b[i]);
        if (numericA && numericB) {
            // No leading zeros, so the longer number is the larger one.
            if (a[i].size() != b[i].size()) return a[i].size() < b[i].size() ? -1 : 1;
            if (const int c = a[i].compare(b[i])) return c < 0 ? -1 : 1;
        } else if (numericA != numericB) {
            return numericA ? -1 : 1;
        } else if (const int c = a[i].compare(b[i])) {
            return c < 0 ? -1 : 1;
        }
    }
    // When all shared identifiers are equal the longer list ranks higher, so "alpha" comes before
    // "alpha.1".
    return three(a.size(), b.size());
}

} // namespace Norv::Vorerev::App::Services::Updates
