#pragma once

#include "Norv/Vorerev/App/Services/Updates/IUpdateNotifier.h"

#include <mutex>

namespace Norv::Vorerev::App::Services::Updates {

class UpdateNotifier final : public IUpdateNotifier {
public:
    UpdateNotifier() = default;

    UpdateNotifierSnapshot Current() const override;
    // A download address that is not https (or http to this machine) is dropped: the sign-in
    // screen opens it in the browser.
    void Apply(const Auth::Http::Dtos::VersionCheckResponse& response,
               const std::optional<std::string>& currentVersion) override;
    void ApplyRecommendedFromUpdater(const AppUpdateInfo& info) override;
    void Dismiss() override;

private:
    mutable std::mutex m_mutex;
    UpdateNotifierSnapshot m_current = UpdateNotifierSnapshot::Empty();
};

} // namespace Norv::Vorerev::App::Services::Updates
