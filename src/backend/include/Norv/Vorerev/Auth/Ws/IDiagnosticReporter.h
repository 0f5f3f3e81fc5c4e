#pragma once

#include <QCoro/QCoroTask>

#include <optional>
#include <stop_token>
#include <string>

namespace Norv::Vorerev::Auth::Ws {

// Sink of the backend client's diagnostics (code such as "auth.refresh-invalid", level text
// such as "error" or "warning", optional detail). Callers never depend on delivery and usually
// do not wait for the task. Details must never carry a token or a pairing code.
class IDiagnosticReporter {
public:
    virtual ~IDiagnosticReporter() = default;
    virtual QCoro::Task<void> ReportAsync(std::string code, std::string level, std::optional<std::string> detail,
                                          std::stop_token token) = 0;
};

} // namespace Norv::Vorerev::Auth::Ws
