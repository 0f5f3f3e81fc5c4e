#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Vorerev/App/Services/Diagnostics/ICrashReportClient.h"
#include "Norv/Vorerev/Auth/Ws/IDiagnosticReporter.h"

#include <functional>
#include <memory>

namespace Norv::Vorerev::App::Services::Diagnostics {

// The backend client's diagnostic sink: logs each report and adds it as a breadcrumb
// (category "norv.diagnostic"). Never waits; completes at once.
class SentryDiagnosticReporter final : public Norv::Vorerev::Auth::Ws::IDiagnosticReporter {
public:
    static constexpr const char* LoggerCategory = "Norv.Vorerev.App.Services.Diagnostics.SentryDiagnosticReporter";
    static constexpr const char* BreadcrumbCategory = "norv.diagnostic";

    using ClientSource = std::function<std::shared_ptr<ICrashReportClient>()>;

    // Without a source, breadcrumbs go to CrashReportHub's current client.
    explicit SentryDiagnosticReporter(std::shared_ptr<Norv::Base::ILogger> logger, ClientSource client = {});

    QCoro::Task<void> ReportAsync(std::string code, std::string level, std::optional<std::string> detail,
                                  std::stop_token token) override;

    // The level text lower-cased (ASCII): "info", "warning", "error"; "fatal" is error too;
    // anything else info.
    static SentryLevel MapLevel(std::string_view level);

    static const Norv::Base::EventId& LogDiagnosticReport();

private:
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    ClientSource m_client;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
