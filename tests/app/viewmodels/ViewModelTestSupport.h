/*
 * Test doubles for view-model tests, built so that the test decides when each asynchronous step
 * ends. Pending parks a coroutine until the test resolves or fails it, and ScriptedDeviceLogin
 * hands out one Pending per call. The fakes for the launcher, clipboard, notifier and settings
 * answer at once and record what they were asked. ScriptedUpdateService instead blocks its calling
 * thread on a condition variable until Reply is called. Settle then pumps Qt events and the manual
 * UI queue so that continuations posted by either can run before the test asserts.
 */
#pragma once

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/App/Services/IClipboardService.h"
#include "Norv/Vorerev/App/Services/IExternalUriLauncher.h"
#include "Norv/Vorerev/App/Services/Updates/IAppUpdateService.h"
#include "Norv/Vorerev/App/Services/Updates/IUpdateNotifier.h"
#include "Norv/Vorerev/App/ViewModels/IScreenSettings.h"
#include "Norv/Vorerev/Auth/Identity/IDeviceLoginService.h"
#include "Norv/Testing/ManualUiQueue.h"
#include "Norv/Testing/TaskOutcome.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QHash>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <mutex>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace Norv::Testing::ViewModels {

// One pending asynchronous answer that the test gives by hand; the awaiting coroutine resumes
// inside Resolve or Fail, on the test's thread. A stop of the token before the answer ends the
// wait with OperationCanceledException at the next Resolve/Fail or CancelIfStopped.
template<class T>
class Pending {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    // The awaiter keeps a raw pointer to this Pending, so the Pending must outlive the wait. The
    // scripted services ensure that by holding a shared_ptr in the coroutine frame as well as in
    // their deque.
    auto Wait(std::stop_token token) {
        struct Awaiter {
            Pending* Self;
            std::stop_token Token;
            // An answer given before the wait, or a token already stopped, skips suspension
            // altogether, so await_resume runs straight away with no handle stored.
            bool await_ready() const noexcept { return Self->m_result.has_value() || Token.stop_requested(); }
            void await_suspend(std::coroutine_handle<> handle) {
                Self->m_handle = handle;
                // Kept beside the handle so that CancelIfStopped can test the token later without
                // reaching into the suspended awaiter.
                Self->m_token = Token;
            }
            T await_resume() {
                Self->m_handle = {};
                // A stored answer wins over a stop: the cancellation is thrown only while there is
                // no result.
                if (!Self->m_result && Token.stop_requested()) {
                    throw Norv::Base::OperationCanceledException();
                }
                // Moves the answer out but leaves m_result engaged, so one Pending serves one
                // wait; the scripted services create a new one for each call.
                auto result = std::move(*Self->m_result);
                if (auto* error = std::get_if<std::exception_ptr>(&result)) {
                    std::rethrow_exception(*error);
                }
                if constexpr (!std::is_void_v<T>) {
                    return std::move(std::get<Value>(result));
                }
            }
        };
        return Awaiter{this, std::move(token)};
    }

    bool IsWaiting() const { return static_cast<bool>(m_handle); }

    template<class U = T>
        requires(!std::is_void_v<U>)
    void Resolve(U value) {
        m_result.emplace(Value(std::move(value)));
        Resume();
    }
    template<class U = T>
        requires std::is_void_v<U>
    void Resolve() {
        m_result.emplace(Value{});
        Resume();
    }
    template<class E>
    void Fail(E error) {
        m_result.emplace(std::make_exception_ptr(std::move(error)));
        Resume();
    }
    // Resumes a waiter whose token was stopped (it then ends with a cancellation).
    void CancelIfStopped() {
        if (m_handle && m_token.stop_requested()) {
            auto handle = m_handle;
            m_handle = {};
            handle.resume();
        }
    }

private:
    void Resume() {
        if (m_handle) {
            // The handle is copied and cleared before resuming, because the coroutine may run to
            // its end inside resume() or wait again and store a new handle, which clearing
            // afterwards would wipe.
            auto handle = m_handle;
            m_handle = {};
            handle.resume();
        }
    }

    // Empty until answered; then it holds either the value (monostate for void) or the exception
    // that await_resume rethrows.
    std::optional<std::variant<Value, std::exception_ptr>> m_result;
    std::coroutine_handle<> m_handle;
    std::stop_token m_token;
};

// Runs the event loop and the UI queue until neither has work left.
inline void Settle(ManualUiQueue& ui) {
    // The cap of 50 rounds keeps work that reposts itself from hanging the test. A round that
    // drained something always leads to another, since what ran may have posted more.
    for (int round = 0; round < 50; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        if (ui.Drain() == 0) {
            QCoreApplication::processEvents();
            if (ui.Pending() == 0) {
                return;
            }
        }
    }
}

using Norv::Testing::Outcome;
using Norv::Testing::Running;
using Norv::Testing::Start;

// Settings with a small text table; a missing key gives the key itself.
class FakeScreenSettings final : public Norv::Vorerev::App::ViewModels::IScreenSettings {
public:
    QHash<QString, QString> Texts;
    int LanguageIndex = English;

    QString Translate(const QString& key) const override { return Texts.value(key, key); }
    const Norv::Base::Culture& Culture() const override {
        return LanguageIndex == SimplifiedChinese ? Norv::Base::Culture::ZhCn() : Norv::Base::Culture::EnUs();
    }
    int Language() const override { return LanguageIndex; }
    QObject* SettingsObject() const override { return nullptr; }
    Norv::Base::Subscription SubscribeLanguageChanged(std::function<void()> handler) override {
        auto id = ++m_next;
        m_handlers.emplace_back(id, std::move(handler));
        // The subscription removes its handler by id rather than by position, so earlier removals
        // do not matter. It captures this, so the settings must outlive the subscriptions they
        // hand out.
        return Norv::Base::Subscription([this, id] {
            std::erase_if(m_handlers, [id](const auto& entry) { return entry.first == id; });
        });
    }
    void SwitchTo(int language, QHash<QString, QString> texts) {
        LanguageIndex = language;
        Texts = std::move(texts);
        // Iterates over a copy, because a handler may subscribe or unsubscribe while it runs and
        // that would invalidate iterators into m_handlers. The new language and texts are already
        // in place when the handlers read them.
        auto handlers = m_handlers;
        for (auto& entry : handlers) {
            entry.second();
        }
    }
    std::size_t Subscribers() const { return m_handlers.size(); }

private:
    int m_next = 0;
    std::vector<std::pair<int, std::function<void()>>> m_handlers;
};

class RecordingLauncher final : public Norv::Vorerev::App::Services::IExternalUriLauncher {
public:
    std::vector<QString> Opened;
    std::function<void(const QString&)> OnOpen;
    QCoro::Task<void> OpenAsync(QString address, std::stop_token token) override {
        // Thrown inside a coroutine, so the cancellation is held by the task and reaches whoever
        // awaits it; a cancelled open is not recorded.
        if (token.stop_requested()) {
            throw Norv::Base::OperationCanceledException();
        }
        Opened.push_back(address);
        if (OnOpen) {
            OnOpen(address);
        }
        co_return;
    }
};

class RecordingClipboard final : public Norv::Vorerev::App::Services::IClipboardService {
public:
    std::vector<QString> Copied;
    bool Throw = false;
    QCoro::Task<void> SetTextAsync(QString text, std::stop_token) override {
        // The failure comes before the recording, so Copied lists successful copies only.
        if (Throw) {
            throw Norv::Base::InvalidOperationException("clipboard busy");
        }
        Copied.push_back(text);
        co_return;
    }
};

// Device sign-in whose every call waits for the test.
class ScriptedDeviceLogin final : public Norv::Vorerev::Auth::Identity::IDeviceLoginService {
public:
    // A QCoro task starts running when called, so the entry is already here when CreateAsync
    // returns and the test can answer it through its Pending.
    std::deque<std::shared_ptr<Pending<Norv::Vorerev::Auth::Identity::DeviceLoginContext>>> Creates;
    std::deque<std::shared_ptr<Pending<Norv::Vorerev::Auth::Identity::TokenSet>>> Waits;
    std::vector<std::shared_ptr<Norv::Vorerev::Auth::Identity::IDeviceLoginProgress>> Sinks;

    QCoro::Task<Norv::Vorerev::Auth::Identity::DeviceLoginContext> CreateAsync(std::stop_token token) override {
        auto pending = std::make_shared<Pending<Norv::Vorerev::Auth::Identity::DeviceLoginContext>>();
        Creates.push_back(pending);
        co_return co_await pending->Wait(token);
    }
    QCoro::Task<Norv::Vorerev::Auth::Identity::TokenSet> WaitForApprovalAsync(
        std::optional<Norv::Vorerev::Auth::Identity::DeviceLoginContext>,
        std::shared_ptr<Norv::Vorerev::Auth::Identity::IDeviceLoginProgress> progress,
        std::stop_token token) override {
        auto pending = std::make_shared<Pending<Norv::Vorerev::Auth::Identity::TokenSet>>();
        Waits.push_back(pending);
        // Pushed together with the entry in Waits, so the same index in both belongs to one call.
        // The sink may be null.
        Sinks.push_back(progress);
        if (progress) {
            progress->Report(Norv::Vorerev::Auth::Identity::DeviceLoginPhase::WaitingForApproval);
        }
        co_return co_await pending->Wait(token);
    }
};

class FakeUpdateNotifier final : public Norv::Vorerev::App::Services::Updates::IUpdateNotifier {
public:
    Norv::Vorerev::App::Services::Updates::UpdateNotifierSnapshot Snapshot;
    std::vector<std::string> Applied;
    int Dismissed = 0;
    void Apply(const Norv::Vorerev::Auth::Http::Dtos::VersionCheckResponse& response,
               const std::optional<std::string>& currentVersion) override {
        using Norv::Vorerev::App::Services::Updates::UpdateCheckState;
        Applied.push_back(currentVersion.value_or(""));
        // MustUpgrade is tested first: a response with both flags set gives Required, not
        // Recommended.
        Snapshot.State = response.MustUpgrade      ? UpdateCheckState::Required
                         : response.UpgradeAvailable ? UpdateCheckState::Recommended
                                                     : UpdateCheckState::None;
        Snapshot.LatestVersion = response.Latest.value_or("");
        Snapshot.DownloadUrl = response.DownloadUrl;
    }
    void ApplyRecommendedFromUpdater(const Norv::Vorerev::App::Services::Updates::AppUpdateInfo&) override {}
    Norv::Vorerev::App::Services::Updates::UpdateNotifierSnapshot Current() const override { return Snapshot; }
    void Dismiss() override {
        ++Dismissed;
        Snapshot = {};
    }
};

// The blocking updater: its check waits (on the updater's own thread) until the test answers.
class ScriptedUpdateService final : public Norv::Vorerev::App::Services::Updates::IAppUpdateService {
public:
    // Guards Answer, which the test's thread writes in Reply while the updater's thread waits on
    // it.
    std::mutex Gate;
    std::condition_variable_any Answered;
    // The outer optional says whether the test has answered, the inner one whether there is an
    // update. An answer of nullopt therefore ends the wait and means that nothing newer exists.
    std::optional<std::optional<Norv::Vorerev::App::Services::Updates::AppUpdateInfo>> Answer;
    std::atomic<bool> Checking{false};
    std::atomic<int> Downloads{0};
    std::atomic<int> Applies{0};

    std::optional<Norv::Vorerev::App::Services::Updates::AppUpdateInfo> CheckForUpdate(std::stop_token token) override {
        std::unique_lock lock(Gate);
        // Set while Gate is held. A test that sees Checking and calls Reply gets the lock only
        // once the wait has released it, so the notification cannot be missed.
        Checking = true;
        // The wait returns the predicate's value, so false means the token was stopped with no
        // answer given. Answer is not cleared afterwards, so later checks, including the one in
        // Download, return at once.
        if (!Answered.wait(lock, token, [&] { return Answer.has_value(); })) {
            throw Norv::Base::OperationCanceledException();
        }
        return *Answer;
    }
    // As the real service: the download reads the feed first, and nothing newer is refused.
    void Download(const ProgressCallback&, std::stop_token token) override {
        if (!CheckForUpdate(token)) {
            throw Norv::Vorerev::App::Services::Updates::NoUpdateAvailableException("No updates available.");
        }
        ++Downloads;
    }
    void ApplyAndRestart() override { ++Applies; }
    bool IsPackageManaged() const override { return PackageManaged; }
    bool PackageManaged = false;

    void Reply(std::optional<Norv::Vorerev::App::Services::Updates::AppUpdateInfo> answer) {
        {
            std::lock_guard lock(Gate);
            Answer = std::move(answer);
        }
        Answered.notify_all();
    }
};

} // namespace Norv::Testing::ViewModels
