#pragma once

#include "Norv/Base/Configuration.h"
#include "Norv/Base/ServiceCollection.h"

namespace Norv::Vorerev::App::Services::Diagnostics {

// Registers, each a singleton: IDiagnosticBundleService (DiagnosticBundleService over the
// client options, clock, state database and its data scope, the session, the crash-report
// tracker) and IDiagnosticUploadChannel (SentryAttachmentUploadChannel over the SentryHost).
// Their collaborators come from the other modules. The support-feedback and settings view
// models are registered by the composition root.
Norv::Base::ServiceCollection& AddDiagnosticsModule(Norv::Base::ServiceCollection& services,
                                                    const Norv::Base::Configuration& configuration);

} // namespace Norv::Vorerev::App::Services::Diagnostics
