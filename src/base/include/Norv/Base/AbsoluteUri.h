#pragma once

#include <string_view>

namespace Norv::Base {

// True for an absolute URI: scheme ":" hier-part ("https://api.example.com/v1", "wss://h:3000/ws",
// "mailto:a@b"). Schemes that need a host (http, https, ws, wss, ftp) need a non-empty host,
// a numeric port up to 65535 when one is given, and no white space. Surrounding white space
// is ignored.
bool IsAbsoluteUri(std::string_view text) noexcept;

} // namespace Norv::Base
