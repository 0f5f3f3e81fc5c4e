#pragma once

#include "Norv/Vorerev/Auth/Http/Dtos/DesktopConfigResponse.h"
#include "Norv/Vorerev/Auth/Http/Dtos/MeView.h"
#include "Norv/Vorerev/Auth/Http/Dtos/VersionCheckResponse.h"
#include "Norv/Vorerev/Auth/ShellSession.h"

#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace Norv::Vorerev::App::ViewModels::Startup {

enum class AppStartupOutcome { Online, Locked, Failed };

std::string_view ToString(AppStartupOutcome outcome) noexcept;

// How a start-up run ended. The session and the failure compare by identity, the rest by value.
// The text form names the session but never prints its tokens.
struct AppStartupResult {
    std::shared_ptr<Norv::Vorerev::Auth::ShellSession> Session;
    std::optional<Norv::Vorerev::Auth::Http::Dtos::MeView> Me;
    std::optional<Norv::Vorerev::Auth::Http::Dtos::DesktopConfigResponse> DesktopConfig;
    std::optional<Norv::Vorerev::Auth::Http::Dtos::VersionCheckResponse> VersionInfo;
    std::exception_ptr Error;
    AppStartupOutcome Outcome = AppStartupOutcome::Failed;

    static AppStartupResult Online(std::shared_ptr<Norv::Vorerev::Auth::ShellSession> session,
                                   std::optional<Norv::Vorerev::Auth::Http::Dtos::MeView> me,
                                   std::optional<Norv::Vorerev::Auth::Http::Dtos::DesktopConfigResponse> config);
    static AppStartupResult Locked(std::optional<Norv::Vorerev::Auth::Http::Dtos::VersionCheckResponse> versionInfo);
    static AppStartupResult Failed(std::exception_ptr error);

    // "AppStartupResult { Session = ShellSession, Me = ..., ..., Outcome = Online }"
    std::string ToString() const;

    bool operator==(const AppStartupResult& other) const;
    friend std::ostream& operator<<(std::ostream& out, const AppStartupResult& result) {
        return out << result.ToString();
    }
};

} // namespace Norv::Vorerev::App::ViewModels::Startup
