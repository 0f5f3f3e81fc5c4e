#pragma once

#include "Norv/Base/FormatArg.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Base {

// Renders a log message template: each placeholder ("{Name}", "{Name:F2}", "{Name,8}",
// "{Name,-8:F2}") takes the next argument by position, whatever its name; "{{" and "}}" are
// braces; a null argument prints "(null)"; a placeholder without an argument stays as written
// and surplus arguments are ignored, so a wrong call still logs. Invariant culture.
std::string RenderMessageTemplate(std::string_view messageTemplate, std::span<const FormatArg> args);

// Placeholder names in order of appearance ("{Balance:F2}" -> "Balance").
std::vector<std::string> MessageTemplateNames(std::string_view messageTemplate);

} // namespace Norv::Base
