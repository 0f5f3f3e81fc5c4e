#pragma once

#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryDsn.h"

#include <cstddef>
#include <optional>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

struct SentryClientOptions {
    SentryDsn Dsn;
    std::string Release;
    std::string Environment = "production";
    // Stack frames are not built, so this only travels as the option value.
    bool AttachStacktrace = true;
    // The client attaches no personal data of its own either way.
    bool SendDefaultPii = false;
    // The client's own diagnostics are logged at Information instead of Debug.
    bool Debug = false;
    // No tracing is built; kept for completeness.
    std::optional<double> TracesSampleRate;
    bool AutoSessionTracking = true;
    // Events waiting to be sent; one more is dropped.
    std::size_t QueueCapacity = 30;
    std::size_t MaxBreadcrumbs = 100;
    // How long closing waits for queued events, on the client's clock.
    Norv::Base::TimeSpan ShutdownTimeout = Norv::Base::TimeSpan::FromSeconds(2);
    // Network guard of one request (Qt's transfer time-out, real time).
    int RequestTimeoutMs = 30000;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
