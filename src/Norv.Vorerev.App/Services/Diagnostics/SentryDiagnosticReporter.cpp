/*
 * Writes a diagnostic report to the log and then adds it as a breadcrumb to the crash-report
 * client, if there is one. The client is looked up through a function on every report, so a change
 * in what that function returns is picked up by the next report. Exceptions on the breadcrumb side
 * are swallowed, while one from the log call reaches whoever awaits the task.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/SentryDiagnosticReporter.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Services/Diagnostics/CrashReportHub.h"

namespace Norv::Vorerev::App::Services::Diagnostics {

SentryDiagnosticReporter::SentryDiagnosticReporter(std::shared_ptr<Norv::Base::ILogger> logger, ClientSource client)
    : m_logger(Norv::Base::Required(std::move(logger), "logger")),
      m_client(client ? std::move(client) : ClientSource([] { return CrashReportHub::Current(); })) {}

const Norv::Base::EventId& SentryDiagnosticReporter::LogDiagnosticReport() {
    static const Norv::Base::EventId id{9301, "LogDiagnosticReport"};
    return id;
}

QCoro::Task<void> SentryDiagnosticReporter::ReportAsync(std::string code, std::string level,
                                                        std::optional<std::string> detail, std::stop_token) {
    // The log line needs some text, so a missing detail is logged as empty; the breadcrumb keeps
    // the difference by leaving the key out.
    const std::string detailText = detail.value_or("");
    m_logger->LogInformation(LogDiagnosticReport(), "Diagnostic report: code={Code} level={Level} detail={Detail}",
                             code, level, detailText);
    try {
        SentryBreadcrumb crumb;
        crumb.Message = code;
        crumb.Category = BreadcrumbCategory;
        crumb.Type = "default";
        crumb.Level = MapLevel(level);
        if (detail) {
            crumb.Data.emplace("detail", *detail);
        }
        if (auto client = m_client()) {
            client->AddBreadcrumb(std::move(crumb));
        }
    } catch (...) {
        // A breadcrumb is a nicety; the log line above is the record.
    }
    co_return;
}

// Compares without regard to ASCII case: "WARNING" gives Warning, "error" and "Fatal" both give
// Error, and an unknown name falls back to Info.
SentryLevel SentryDiagnosticReporter::MapLevel(std::string_view level) {
    std::string lower(level);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (lower == "warning") {
        return SentryLevel::Warning;
    }
    if (lower == "error" || lower == "fatal") {
        return SentryLevel::Error;
    }
    return SentryLevel::Info;
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
