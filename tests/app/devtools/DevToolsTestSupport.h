#pragma once

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/App/IFileSavePicker.h"
#include "Norv/Vorerev/App/IMainWindowProvider.h"
#include "Norv/Vorerev/App/Services/Diagnostics/IDiagnosticBundleService.h"
#include "Norv/Vorerev/App/Services/IToastService.h"
#include "Norv/Vorerev/App/Services/Updates/IAppUpdateService.h"
#include "Norv/Testing/ToastServiceStandIn.h"

#include <QWindow>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Norv::Testing::DevTools {

using Norv::Vorerev::App::Services::ToastMessage;

// Keeps every toast shown.
class RecordedToasts {
public:
    // The handler captures this, so the object has to stay at its address while subscribed.
    explicit RecordedToasts(Norv::Vorerev::App::Services::IToastService& service)
        : m_subscription(service.Messages().Subscribe(
              [this](const ToastMessage& message) { m_messages.push_back(message); })) {}

    const std::vector<ToastMessage>& Messages() const { return m_messages; }

private:
    // Declared before the subscription, so the vector exists before the first toast can arrive and
    // is destroyed after the subscription.
    std::vector<ToastMessage> m_messages;
    Norv::Base::Subscription m_subscription;
};

// Answers the update check at once with what the test set, or throws.
class FixedUpdateService final : public Norv::Vorerev::App::Services::Updates::IAppUpdateService {
public:
    std::optional<Norv::Vorerev::App::Services::Updates::AppUpdateInfo> Answer;
    // A function, not a flag, so the test picks the exception type; if it returns normally, Answer
    // is still given.
    std::function<void()> Fail;
    std::atomic<int> Checks{0};

    std::optional<Norv::Vorerev::App::Services::Updates::AppUpdateInfo> CheckForUpdate(std::stop_token) override {
        ++Checks;
        if (Fail) {
            Fail();
        }
        return Answer;
    }
    void Download(const ProgressCallback&, std::stop_token) override {}
    void ApplyAndRestart() override {}
};

// Records the options of each bundle and answers with the set result, or throws.
class RecordingBundles final : public Norv::Vorerev::App::Services::Diagnostics::IDiagnosticBundleService {
public:
    Norv::Vorerev::App::Services::Diagnostics::DiagnosticBundleResult Result;
    std::function<void()> Fail;

    Norv::Vorerev::App::Services::Diagnostics::DiagnosticBundleResult Create(
        const Norv::Vorerev::App::Services::Diagnostics::DiagnosticBundleCreateOptions& options,
        std::stop_token) override {
        {
            // The lock ends before Fail runs, so Fail may itself call Requests() without deadlock.
            std::lock_guard lock(m_gate);
            m_requests.push_back(options);
        }
        if (Fail) {
            Fail();
        }
        return Result;
    }
    // Returns a copy taken under the lock, so the caller can walk it while another Create appends.
    std::vector<Norv::Vorerev::App::Services::Diagnostics::DiagnosticBundleCreateOptions> Requests() const {
        std::lock_guard lock(m_gate);
        return m_requests;
    }

private:
    mutable std::mutex m_gate;
    std::vector<Norv::Vorerev::App::Services::Diagnostics::DiagnosticBundleCreateOptions> m_requests;
};

// Answers with the set path (none: the user cancelled), or throws.
class ScriptedSavePicker final : public Norv::Vorerev::App::IFileSavePicker {
public:
    std::optional<QString> Answer;
    bool Throw = false;
    std::vector<Norv::Vorerev::App::FileSavePickerRequest> Requests;

    QCoro::Task<std::optional<QString>> PickAsync(Norv::Vorerev::App::FileSavePickerRequest request) override {
        Requests.push_back(request);
        // Thrown inside a coroutine, so the exception is kept in the task and reaches the caller
        // when it awaits.
        if (Throw) {
            throw Norv::Base::InvalidOperationException("picker unavailable");
        }
        // A copy: the task's return may move from what it is given.
        std::optional<QString> answer = Answer;
        co_return answer;
    }
};

class FixedMainWindow final : public Norv::Vorerev::App::IMainWindowProvider {
public:
    // Not owned; null stands for an application without a main window.
    QWindow* Window = nullptr;
    QWindow* MainWindow() const override { return Window; }
};

} // namespace Norv::Testing::DevTools
