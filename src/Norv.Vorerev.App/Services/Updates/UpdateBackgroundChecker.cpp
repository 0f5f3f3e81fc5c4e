/*
 * Polls the update service on a thread of its own, first after an initial delay and then at a
 * fixed pause. Each update found goes to the notifier and to the subscribers of m_found, while a
 * toast appears only when no strategy runs and the version was not the last one announced. A
 * failed check is logged and polling goes on. The mutex guards the thread handle, the started flag
 * and the last announced version, which the worker shares with its owner.
 */
#include "Norv/Vorerev/App/Services/Updates/UpdateBackgroundChecker.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/ThreadSignalStack.h"

namespace Norv::Vorerev::App::Services::Updates {

using Norv::Base::EventId;

namespace {

const EventId LogCheckFailed{9301, "LogCheckFailed"};
const EventId LogLoopCrashed{9302, "LogLoopCrashed"};

} // namespace

UpdateBackgroundChecker::UpdateBackgroundChecker(std::shared_ptr<IAppUpdateService> updates,
                                                 std::shared_ptr<IUpdateNotifier> notifier,
                                                 std::shared_ptr<IToastService> toasts,
                                                 std::function<bool()> isStrategyRunning,
                                                 std::shared_ptr<const ITranslator> translator,
                                                 std::shared_ptr<Norv::Base::ITimeProvider> clock,
                                                 std::shared_ptr<Norv::Base::ILogger> logger)
    : m_updates(Norv::Base::Required(std::move(updates), "updates")),
      m_notifier(Norv::Base::Required(std::move(notifier), "notifier")),
      m_toasts(Norv::Base::Required(std::move(toasts), "toasts")),
      m_isStrategyRunning(std::move(isStrategyRunning)),
      m_translator(Norv::Base::Required(std::move(translator), "translator")),
      m_clock(Norv::Base::Required(std::move(clock), "clock")),
      m_logger(logger ? std::move(logger) : Norv::Base::NullLogger()) {
    // An empty function would otherwise throw only when called, on the worker thread after an
    // update was found.
    if (!m_isStrategyRunning) {
        throw Norv::Base::ArgumentNullException("isStrategyRunning");
    }
}

UpdateBackgroundChecker::~UpdateBackgroundChecker() {
    // The jthread asks its loop to stop and joins; the loop's waits honour that at once.
    std::jthread thread;
    {
        // The lock covers only the move. The join happens when the outer variable is destroyed,
        // after the lock is released, because CheckOnce takes the same mutex and could otherwise
        // never finish.
        std::lock_guard guard(m_mutex);
        thread = std::move(m_thread);
    }
}

void UpdateBackgroundChecker::Start(std::stop_token token) {
    std::lock_guard guard(m_mutex);
    // A second call does nothing, and its token is ignored.
    if (m_started) {
        return;
    }
    m_started = true;
    m_thread = std::jthread([this, token](std::stop_token own) {
        Norv::Base::SetThreadSignalStack();
        Norv::Base::LinkedStopSource linked(token, own);
        Loop(linked.Token());
    });
}

void UpdateBackgroundChecker::Loop(std::stop_token token) {
    try {
        m_clock->Delay(InitialDelay, token);
        while (!token.stop_requested()) {
            CheckOnce(token);
            // The pause begins after the check returns, so checks do not overlap and a slow one
            // delays the next.
            m_clock->Delay(Interval, token);
        }
    } catch (const Norv::Base::OperationCanceledException&) {
        // A cancellation nobody asked for is not a normal end, so it is logged like any other
        // crash.
        if (!token.stop_requested()) {
            m_logger->LogError(LogLoopCrashed, std::current_exception(),
                               "Update background check loop crashed; updates will not be polled until next launch.");
        }
    } catch (...) {
        m_logger->LogError(LogLoopCrashed, std::current_exception(),
                           "Update background check loop crashed; updates will not be polled until next launch.");
    }
}

void UpdateBackgroundChecker::CheckOnce(std::stop_token token) {
    std::optional<AppUpdateInfo> found;
    try {
        found = m_updates->CheckForUpdate(token);
    } catch (const Norv::Base::OperationCanceledException&) {
        // Only a requested stop may leave through Loop; any other cancellation counts as a failed
        // check and the next one still runs.
        if (token.stop_requested()) {
            throw;
        }
        m_logger->LogWarning(LogCheckFailed, std::current_exception(), "Background update check failed.");
        return;
    } catch (...) {
        m_logger->LogWarning(LogCheckFailed, std::current_exception(), "Background update check failed.");
        return;
    }
    if (!found) {
        return;
    }
    m_notifier->ApplyRecommendedFromUpdater(*found);
    m_found.Publish(*found);
    // No toast while trading runs; the next check after it ends announces the version.
    if (m_isStrategyRunning()) {
        return;
    }
    {
        std::lock_guard guard(m_mutex);
        if (m_lastAnnounced == found->TargetVersion) {
            return;
        }
        // Recorded only past the strategy test above; recorded earlier, the version would count as
        // announced without a toast ever shown. The lock ends before the translator and toast
        // service are called.
        m_lastAnnounced = found->TargetVersion;
    }
    const std::string format = m_translator->Translate(QString::fromLatin1(ToastKey)).toStdString();
    const std::string body = Norv::Base::FormatIn(m_translator->Culture(), format, found->TargetVersion);
    m_toasts->Show(ToastMessage{StatusKind::Info, std::nullopt, QString::fromStdString(body), ToastDuration});
}

} // namespace Norv::Vorerev::App::Services::Updates
