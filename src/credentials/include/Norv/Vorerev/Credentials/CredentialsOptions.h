/*
 * Declares the options type for one configuration section, made by Bind and written to streams
 * through ToString.
 */
#pragma once

#include <ostream>
#include <string>

namespace Norv::Base {
class Configuration;
}

namespace Norv::Vorerev::Credentials {

// The "Credentials" configuration section; it has no settings yet.
struct CredentialsOptions {
    static constexpr const char* SectionName = "Credentials";

    static CredentialsOptions Bind(const Norv::Base::Configuration& section);

    std::string ToString() const;

    // Without data members, two instances are equal in every case; a member added later is
    // compared automatically.
    friend bool operator==(const CredentialsOptions&, const CredentialsOptions&) = default;
    friend std::ostream& operator<<(std::ostream& out, const CredentialsOptions& options) {
        return out << options.ToString();
    }
};

} // namespace Norv::Vorerev::Credentials
