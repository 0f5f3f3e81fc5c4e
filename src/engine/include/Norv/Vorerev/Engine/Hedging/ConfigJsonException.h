#pragma once

#include "Norv/Base/Exceptions.h"

#include <string>
#include <utility>

namespace Norv::Vorerev::Engine {

// A configuration document that cannot be read: malformed JSON, a value of the wrong kind,
// or a missing required member. Path names the offending member ("$.execution.mode").
class ConfigJsonException : public Norv::Base::Exception {
public:
    ConfigJsonException(std::string message, std::string path)
        : Norv::Base::Exception(std::move(message)), m_path(std::move(path)) {}

    const std::string& Path() const noexcept { return m_path; }

private:
    std::string m_path;
};

} // namespace Norv::Vorerev::Engine
