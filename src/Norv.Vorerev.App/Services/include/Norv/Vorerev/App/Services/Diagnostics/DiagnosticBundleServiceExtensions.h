#pragma once

#include "Norv/Vorerev/App/Services/Diagnostics/IDiagnosticBundleService.h"

#include <stop_token>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

struct DiagnosticBundleServiceExtensions {
    // A bundle at destinationZipPath with every default: no message, no e-mail, the default
    // data root.
    static DiagnosticBundleResult Create(IDiagnosticBundleService& service, std::string destinationZipPath,
                                         std::stop_token token = {}) {
        DiagnosticBundleCreateOptions options;
        options.DestinationZipPath = std::move(destinationZipPath);
        return service.Create(options, std::move(token));
    }
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
