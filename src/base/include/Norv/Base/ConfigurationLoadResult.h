#pragma once

#include "Norv/Base/Configuration.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Norv::Base {

// Outcome of reading a configuration file: always a usable configuration (empty when the file
// is missing, unreadable or malformed) and, for the last two, the error text to report.
struct ConfigurationLoadResult {
    Configuration Config;
    std::optional<std::string> Error;
    bool FileFound = false;

    bool Ok() const noexcept { return !Error.has_value(); }
};

// Reads a JSON configuration file once ("appsettings.json"). The file is optional: a missing
// file gives an empty configuration without error. Comments are allowed, a UTF-8 byte-order
// mark is skipped, the root must be an object, and a key given twice (letter case ignored)
// is an error. Never throws.
ConfigurationLoadResult LoadJsonConfigurationFile(const std::filesystem::path& path);

// The same rules for JSON text in memory; sourceName names it in error texts.
ConfigurationLoadResult ParseJsonConfiguration(std::string_view json, std::string_view sourceName = "JSON");

} // namespace Norv::Base
