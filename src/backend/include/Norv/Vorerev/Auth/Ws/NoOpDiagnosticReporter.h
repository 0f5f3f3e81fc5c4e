#pragma once

#include "Norv/Vorerev/Auth/Ws/IDiagnosticReporter.h"

namespace Norv::Vorerev::Auth::Ws {

// The reporter that does nothing; completes at once.
class NoOpDiagnosticReporter final : public IDiagnosticReporter {
public:
    QCoro::Task<void> ReportAsync(std::string code, std::string level, std::optional<std::string> detail,
                                  std::stop_token token) override;
};

} // namespace Norv::Vorerev::Auth::Ws
