#pragma once

#include <optional>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions::Detail {

// A result that explains itself needs a real explanation: ArgumentNullException for an absent
// message, ArgumentException for an empty or white-space one, both naming "message".
std::string RequireMessage(std::optional<std::string> message);

} // namespace Norv::Vorerev::Platforms::Abstractions::Detail
