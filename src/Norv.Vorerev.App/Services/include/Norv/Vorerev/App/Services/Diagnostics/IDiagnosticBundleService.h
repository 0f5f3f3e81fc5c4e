#pragma once

#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticBundleCreateOptions.h"
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticBundleResult.h"

#include <stop_token>

namespace Norv::Vorerev::App::Services::Diagnostics {

// Builds the support bundle. Blocks on the state database's lock and on file I/O: the screens
// call it off the UI thread.
class IDiagnosticBundleService {
public:
    virtual ~IDiagnosticBundleService() = default;

    // ArgumentException naming "options.DestinationZipPath" for a blank destination;
    // IOException while another bundle writes the same destination, and for failures of the
    // file system; OperationCanceledException.
    virtual DiagnosticBundleResult Create(const DiagnosticBundleCreateOptions& options, std::stop_token token = {}) = 0;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
