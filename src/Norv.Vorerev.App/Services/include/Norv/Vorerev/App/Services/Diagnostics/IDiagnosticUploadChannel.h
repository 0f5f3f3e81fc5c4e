#pragma once

#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticBundleResult.h"
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticUploadContext.h"
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticUploadResult.h"

#include <stop_token>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

// Sends a finished diagnostic bundle to support.
class IDiagnosticUploadChannel {
public:
    virtual ~IDiagnosticUploadChannel() = default;

    virtual std::string DisplayName() const = 0;
    virtual bool IsEnabled() const = 0;
    // Blocks until the bundle was delivered or failed (off the UI thread). A failure is a result
    // carrying the bundle's path; never deletes or changes the bundle. Only a stop request
    // (OperationCanceledException) leaves as an error.
    virtual DiagnosticUploadResult Upload(const DiagnosticBundleResult& bundle, const DiagnosticUploadContext& context,
                                          std::stop_token token = {}) = 0;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
