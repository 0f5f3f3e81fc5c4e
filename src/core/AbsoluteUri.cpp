/*
 * Turns text into an address kept as trimmed text plus its scheme in lower case. Parse relies on
 * TryParse and turns its empty result into a FormatException.
 */
#include "Norv/Vorerev/Core/AbsoluteUri.h"

#include "Norv/Base/AbsoluteUri.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"

namespace Norv::Vorerev::Core {

std::optional<AbsoluteUri> AbsoluteUri::TryParse(std::string_view text) {
    if (!Norv::Base::IsAbsoluteUri(text)) return std::nullopt;
    // Trimmed before the search so that the scheme, cut from position 0, carries no leading white
    // space.
    const std::string_view trimmed = Norv::Base::Trim(text);
    const auto colon = trimmed.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return AbsoluteUri(std::string(trimmed), Norv::Base::ToLowerAscii(trimmed.substr(0, colon)));
}

AbsoluteUri AbsoluteUri::Parse(std::string_view text) {
    if (auto uri = TryParse(text)) return *uri;
    throw Norv::Base::FormatException("Invalid URI: '" + std::string(text) + "' is not an absolute address.");
}

bool operator==(const AbsoluteUri& a, const AbsoluteUri& b) noexcept {
    return a.m_scheme == b.m_scheme &&
           std::string_view(a.m_text).substr(a.m_scheme.size()) == std::string_view(b.m_text).substr(b.m_scheme.size());
}

} // namespace Norv::Vorerev::Core
