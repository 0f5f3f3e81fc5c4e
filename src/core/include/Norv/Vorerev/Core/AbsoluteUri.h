#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace Norv::Vorerev::Core {

// An absolute address ("scheme:rest") as configuration gives it, checked by Base::IsAbsoluteUri;
// surrounding white space is dropped.
class AbsoluteUri {
public:
    static std::optional<AbsoluteUri> TryParse(std::string_view text);
    // FormatException when the text is not an absolute address.
    static AbsoluteUri Parse(std::string_view text);

    const std::string& ToString() const noexcept { return m_text; }
    // Lower case, without the ':'.
    const std::string& Scheme() const noexcept { return m_scheme; }

    // Ordinal on the text, except that the scheme is compared without regard to case.
    friend bool operator==(const AbsoluteUri& a, const AbsoluteUri& b) noexcept;
    friend std::ostream& operator<<(std::ostream& out, const AbsoluteUri& uri) { return out << uri.m_text; }

private:
    AbsoluteUri(std::string text, std::string scheme) : m_text(std::move(text)), m_scheme(std::move(scheme)) {}

    std::string m_text;
    std::string m_scheme;
};

} // namespace Norv::Vorerev::Core
