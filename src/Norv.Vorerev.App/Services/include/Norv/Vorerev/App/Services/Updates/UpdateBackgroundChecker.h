#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ObservableHub.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/Services/IToastService.h"
#include "Norv/Vorerev/App/Services/Updates/IAppUpdateService.h"
#include "Norv/Vorerev/App/Services/Updates/IUpdateBackgroundChecker.h"
#include "Norv/Vorerev/App/Services/Updates/IUpdateNotifier.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace Norv::Vorerev::App::Services::Updates {

// The update loop on a thread of its own, timed by the injected clock: waits 5 minutes, then
// checks every hour. Each update found refreshes the notifier and is told to Found's observers
// (the window's offer); each new version is announced by one toast per run, at the first check
// that finds it while no strategy runs. A failed check
// logs 9301 and the loop goes on; any other failure logs 9302 and ends the loop for this run.
class UpdateBackgroundChecker final : public IUpdateBackgroundChecker {
public:
    static constexpr Norv::Base::TimeSpan InitialDelay = Norv::Base::TimeSpan::FromMinutes(5);
    static constexpr Norv::Base::TimeSpan Interval = Norv::Base::TimeSpan::FromHours(1);
    static constexpr Norv::Base::TimeSpan ToastDuration = Norv::Base::TimeSpan::FromSeconds(8);
    static constexpr const char* ToastKey = "UpdateBackgroundToast";

    // isStrategyRunning answers whether the engine runs an instance (read from the loop's thread).
    UpdateBackgroundChecker(std::shared_ptr<IAppUpdateService> updates, std::shared_ptr<IUpdateNotifier> notifier,
                            std::shared_ptr<IToastService> toasts, std::function<bool()> isStrategyRunning,
                            std::shared_ptr<const ITranslator> translator,
                            std::shared_ptr<Norv::Base::ITimeProvider> clock,
                            std::shared_ptr<Norv::Base::ILogger> logger = nullptr);
    // Stops the loop and waits for it.
    ~UpdateBackgroundChecker() override;
    UpdateBackgroundChecker(const UpdateBackgroundChecker&) = delete;
    UpdateBackgroundChecker& operator=(const UpdateBackgroundChecker&) = delete;

    void Start(std::stop_token token) override;
    Norv::Base::IObservable<AppUpdateInfo>* Found() override { return &m_found; }

private:
    void Loop(std::stop_token token);
    void CheckOnce(std::stop_token token);

    std::shared_ptr<IAppUpdateService> m_updates;
    std::shared_ptr<IUpdateNotifier> m_notifier;
    std::shared_ptr<IToastService> m_toasts;
    std::function<bool()> m_isStrategyRunning;
    std::shared_ptr<const ITranslator> m_translator;
    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::mutex m_mutex;
    std::optional<std::string> m_lastAnnounced;
    bool m_started = false;
    Norv::Base::ObservableHub<AppUpdateInfo> m_found;
    std::jthread m_thread;
};

} // namespace Norv::Vorerev::App::Services::Updates
