#pragma once

#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

// The per-user folder for the bundle's temporary files: $XDG_CACHE_HOME (else ~/.cache) /
// "Norv" / "vorerev" / "support", readable only by its owner. The shared system temporary
// folder is not used: the database copy holds the whole ledger.
class DiagnosticTempFolder {
public:
    // Read from the environment at every call.
    static std::string Path();
    // Creates the folder (0700) when missing and returns it. IOException.
    static std::string Ensure();
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
