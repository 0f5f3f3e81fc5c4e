/*
 * Takes the crash marker left by the run before and tells the user about it, in the log and in a
 * warning toast. Take comes first and its outcome feeds both notices, so without an outcome
 * nothing is logged or shown.
 */
#include "Norv/Vorerev/App/Shell/PreviousCrashNotice.h"

#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/Diagnostics/CrashReportHub.h"
#include "Norv/Vorerev/App/Services/Diagnostics/PreviousCrashReport.h"
#include "Norv/Vorerev/App/Services/IToastService.h"

namespace Norv::Vorerev::App::Shell {

// True means an earlier crash was found, even if neither notice could be given; false means Take
// had no outcome.
bool NoticePreviousCrash(Norv::Base::ServiceProvider& services, const std::string& markerPath) {
    using Services::Diagnostics::PreviousCrashReport;
    const auto outcome = PreviousCrashReport::Take(markerPath, *Services::Diagnostics::CrashReportHub::Current());
    if (!outcome) {
        return false;
    }
    try {
        // Information, not a warning: the report above is the one crash report of this failure.
        if (auto factory = services.GetService<Norv::Base::ILoggerFactory>()) {
            auto logger = factory->CreateLogger("Norv.Vorerev.App.Shell.PreviousCrash");
            // The last value has three cases: the event id if the outcome holds one, else "sent by
            // that run" if the marker is flagged Reported, else "none".
            logger->LogInformation(
                "The program ended unexpectedly last time, on {Crash}; crash report: {EventId}.",
                PreviousCrashReport::Describe(outcome->Marker),
                outcome->EventId ? *outcome->EventId
                                 : std::string(outcome->Marker.Reported ? "sent by that run" : "none"));
            if (outcome->MarkerKept) {
                logger->LogInformation("The crash marker {Path} could not be removed; the next start reads it again.",
                                       markerPath);
            }
        }
        auto settings = services.GetService<AppSettingsViewModel>();
        auto toasts = services.GetService<Services::IToastService>();
        // The toast needs both services, since its text comes from the settings' translation; if
        // either is absent it is skipped and the result stays true.
        if (settings && toasts) {
            toasts->Show(StatusKind::Warning, settings->Translate(QStringLiteral("PreviousRunCrashedToast")),
                         Norv::Base::TimeSpan::FromSeconds(20));
        }
    } catch (...) {
        // A notice that cannot be given must not stop the start.
    }
    return true;
}

} // namespace Norv::Vorerev::App::Shell
