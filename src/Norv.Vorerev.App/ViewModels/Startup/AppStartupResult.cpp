/*
 * Builds the result of an app start as one value. Each factory fills the fields that belong to its
 * outcome and leaves the rest at their defaults, so a reader checks Outcome first and then looks
 * at the matching fields. The value can also be printed as one line and compared field by field.
 */
#include "Norv/Vorerev/App/ViewModels/Startup/AppStartupResult.h"

#include "Norv/Base/ExceptionName.h"

namespace Norv::Vorerev::App::ViewModels::Startup {

std::string_view ToString(AppStartupOutcome outcome) noexcept {
    switch (outcome) {
    case AppStartupOutcome::Online:
        return "Online";
    case AppStartupOutcome::Locked:
        return "Locked";
    case AppStartupOutcome::Failed:
        return "Failed";
    }
    // Reached only by a value that matches no case above, such as a cast integer.
    return "";
}

AppStartupResult AppStartupResult::Online(std::shared_ptr<Norv::Vorerev::Auth::ShellSession> session,
                                          std::optional<Norv::Vorerev::Auth::Http::Dtos::MeView> me,
                                          std::optional<Norv::Vorerev::Auth::Http::Dtos::DesktopConfigResponse> config) {
    AppStartupResult result;
    result.Session = std::move(session);
    result.Me = std::move(me);
    result.DesktopConfig = std::move(config);
    result.Outcome = AppStartupOutcome::Online;
    return result;
}

AppStartupResult AppStartupResult::Locked(
    std::optional<Norv::Vorerev::Auth::Http::Dtos::VersionCheckResponse> versionInfo) {
    AppStartupResult result;
    result.VersionInfo = std::move(versionInfo);
    result.Outcome = AppStartupOutcome::Locked;
    return result;
}

AppStartupResult AppStartupResult::Failed(std::exception_ptr error) {
    AppStartupResult result;
    result.Error = std::move(error);
    result.Outcome = AppStartupOutcome::Failed;
    return result;
}

std::string AppStartupResult::ToString() const {
    std::string text = "AppStartupResult { Session = ";
    // Only the presence of a session is printed, never anything from inside it.
    text += Session ? "ShellSession" : "";
    text += ", Me = ";
    text += Me ? Me->ToString() : "";
    text += ", DesktopConfig = ";
    text += DesktopConfig ? DesktopConfig->ToString() : "";
    text += ", VersionInfo = ";
    text += VersionInfo ? VersionInfo->ToString() : "";
    text += ", Error = ";
    if (Error) {
        text += Norv::Base::ExceptionName(Error) + ": " + Norv::Base::ExceptionMessage(Error);
    }
    text += ", Outcome = ";
    // The qualifier is needed: inside the class a plain ToString finds the member, which takes no
    // argument.
    text += Startup::ToString(Outcome);
    text += " }";
    return text;
}

bool AppStartupResult::operator==(const AppStartupResult& other) const {
    // Session compares by pointer and Error by exception object, so two failures thrown separately
    // differ even when their messages match.
    return Outcome == other.Outcome && Session == other.Session && Me == other.Me &&
           DesktopConfig == other.DesktopConfig && VersionInfo == other.VersionInfo && Error == other.Error;
}

} // namespace Norv::Vorerev::App::ViewModels::Startup
