/*
 * Holds the crash report client the process currently uses, behind a mutex, and gives the crash
 * and exit paths two calls that turn exceptions into false. A disabled client stands in while the
 * slot is empty, so callers need no null check. Both calls copy the shared pointer under the lock
 * and then work without it, so a slow flush does not block Install or Clear.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/CrashReportHub.h"

#include "Norv/Vorerev/App/Services/Diagnostics/DisabledCrashReportClient.h"

#include <mutex>

namespace Norv::Vorerev::App::Services::Diagnostics {

namespace {

std::mutex& HubMutex() {
    static std::mutex mutex;
    return mutex;
}

const std::shared_ptr<ICrashReportClient>& Disabled() {
    static const std::shared_ptr<ICrashReportClient> disabled = std::make_shared<DisabledCrashReportClient>();
    return disabled;
}

std::shared_ptr<ICrashReportClient>& Slot() {
    static std::shared_ptr<ICrashReportClient> current;
    return current;
}

} // namespace

std::shared_ptr<ICrashReportClient> CrashReportHub::Current() noexcept {
    std::lock_guard guard(HubMutex());
    return Slot() ? Slot() : Disabled();
}

void CrashReportHub::Install(std::shared_ptr<ICrashReportClient> client) noexcept {
    std::lock_guard guard(HubMutex());
    Slot() = std::move(client);
}

void CrashReportHub::Clear(const ICrashReportClient* client) noexcept {
    // Outlives the lock below, so if this was the last reference the client is destroyed after the
    // mutex is free.
    std::shared_ptr<ICrashReportClient> released;
    {
        std::lock_guard guard(HubMutex());
        // Compared by identity, so an owner that clears late does not remove a client installed
        // after its own.
        if (Slot().get() == client) {
            released = std::move(Slot());
            Slot().reset();
        }
    }
}

bool CrashReportHub::CaptureUnhandled(const std::exception_ptr& failure, Norv::Base::TimeSpan timeout) noexcept {
    try {
        auto client = Current();
        if (!client->IsEnabled() || !failure) {
            return false;
        }
        const std::string id =
            client->CaptureException(failure, [](SentryScope& scope) { scope.SetLevel(SentryLevel::Fatal); });
        // A true result needs a completed flush, a real event id and a delivery record marked
        // Accepted.
        if (!client->Flush(timeout, {}) || id == ICrashReportClient::EmptyEventId) {
            return false;
        }
        const auto delivery = client->Delivery(id);
        return delivery && delivery->State == SentryDeliveryState::Accepted;
    } catch (...) {
        // The last thing a dying process does must not fail it again.
        return false;
    }
}

bool CrashReportHub::FlushBeforeExit(Norv::Base::TimeSpan timeout) noexcept {
    try {
        auto client = Current();
        return client->IsEnabled() && client->Flush(timeout, {});
    } catch (...) {
        return false;
    }
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
