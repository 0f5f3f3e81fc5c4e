#pragma once

#include "Norv/Base/ServiceCollection.h"

namespace Norv::Vorerev::App::Services::Diagnostics {

// Registers SentryDiagnosticReporter as the backend client's IDiagnosticReporter (its logger from
// the container's ILoggerFactory). Call it before the backend module registers, whose no-op
// reporter is only added when none is there.
Norv::Base::ServiceCollection& AddSentryDiagnosticReporter(Norv::Base::ServiceCollection& services);

} // namespace Norv::Vorerev::App::Services::Diagnostics
