/*
 * Accepts a diagnostic report and drops it: the coroutine finishes at once without using its
 * arguments.
 */
#include "Norv/Vorerev/Auth/Ws/NoOpDiagnosticReporter.h"

namespace Norv::Vorerev::Auth::Ws {

QCoro::Task<void> NoOpDiagnosticReporter::ReportAsync(std::string, std::string, std::optional<std::string>,
                                                      std::stop_token) {
    co_return;
}

} // namespace Norv::Vorerev::Auth::Ws
