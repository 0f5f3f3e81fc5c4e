#pragma once

#include "Norv/Base/Configuration.h"
#include "Norv/Base/ILogger.h"

#include <optional>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

// The "Sentry" configuration section as the host reads it.
struct SentryHostOptions {
    static constexpr const char* SectionName = "Sentry";

    std::optional<std::string> Dsn;  // none when missing or blank
    std::string Environment = "production";
    bool AttachStacktrace = true;
    bool SendDefaultPii = false;
    bool Debug = false;
    std::optional<double> TracesSampleRate;

    // Booleans: "true"/"false" in any case with white space around; anything else is the
    // key's fallback. "TracesSampleRate" is read in the invariant culture; one that does not
    // parse, or lies outside 0 to 1, is warned about (when a logger is given) and ignored.
    static SentryHostOptions Read(const Norv::Base::Configuration& section, Norv::Base::ILogger* logger = nullptr);
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
