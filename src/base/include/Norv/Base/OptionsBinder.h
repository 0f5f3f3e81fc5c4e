#pragma once

#include "Norv/Base/Configuration.h"
#include "Norv/Base/Decimal.h"
#include "Norv/Base/LogLevel.h"
#include "Norv/Base/TimeSpan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Norv::Base {

// Binds options members from one configuration section. The member holds its default before
// binding; a key that is absent leaves it unchanged, and so does an empty value for every
// type but text. A present value that does not parse throws InvalidOperationException
// "Failed to convert configuration value '<value>' at '<path>' to type '<type>'." with the
// parse failure as its inner exception. Keys are matched without regard to letter case.
class OptionsBinder {
public:
    explicit OptionsBinder(Configuration section) : m_section(std::move(section)) {}

    const Configuration& Section() const noexcept { return m_section; }

    const OptionsBinder& Bind(std::string_view key, std::string& target) const;                 // as it stands
    const OptionsBinder& Bind(std::string_view key, std::optional<std::string>& target) const;   // as it stands
    const OptionsBinder& Bind(std::string_view key, int& target) const;           // invariant, white space and sign allowed
    const OptionsBinder& Bind(std::string_view key, std::int64_t& target) const;
    const OptionsBinder& Bind(std::string_view key, bool& target) const;          // "true"/"false", any case
    const OptionsBinder& Bind(std::string_view key, Decimal& target) const;       // invariant text, exact
    const OptionsBinder& Bind(std::string_view key, TimeSpan& target) const;      // "c" form: [-][d.]hh:mm[:ss[.fffffff]]
    const OptionsBinder& Bind(std::string_view key, LogLevel& target) const;      // name in any case, or its number

    // Text that replaces a blank-defaulting member only when not blank (white space only counts as blank).
    const OptionsBinder& BindNonBlank(std::string_view key, std::string& target) const;

    // Replaces target only when the value is an absolute URI; anything else keeps the default
    // (never throws).
    const OptionsBinder& BindAbsoluteUri(std::string_view key, std::string& target) const;

private:
    Configuration m_section;
};

} // namespace Norv::Base
