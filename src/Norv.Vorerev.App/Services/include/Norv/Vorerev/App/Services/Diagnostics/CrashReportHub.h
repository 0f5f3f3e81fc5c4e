#pragma once

#include "Norv/Vorerev/App/Services/Diagnostics/ICrashReportClient.h"

#include <memory>

namespace Norv::Vorerev::App::Services::Diagnostics {

// The process-wide crash-reporting client, for callers outside the container: the process
// entry's and the shell's unhandled-failure hooks, the logging integration, the diagnostic
// reporter. Current() is never null (a disabled client while none is installed) and is safe
// from any thread.
class CrashReportHub {
public:
    CrashReportHub() = delete;

    static std::shared_ptr<ICrashReportClient> Current() noexcept;
    static void Install(std::shared_ptr<ICrashReportClient> client) noexcept;
    // Goes back to the disabled client only while the given client is still the current one.
    static void Clear(const ICrashReportClient* client) noexcept;

    // How long an unhandled-failure hook waits for its report before the process goes on or ends.
    static constexpr Norv::Base::TimeSpan UnhandledFlushTimeout = Norv::Base::TimeSpan::FromSeconds(2);

    // For a fatal path whose report is already captured (a Qt fatal message's log event): waits
    // up to `timeout` for what was captured to be sent. True when it went out; false when
    // reporting is off or the time passed. Never throws.
    static bool FlushBeforeExit(Norv::Base::TimeSpan timeout) noexcept;

    // For unhandled-failure hooks: captures the failure as fatal and waits up to `timeout` for it
    // to be sent. Nothing when reporting is off or there is no failure. True when the report
    // went out within the time. Never throws.
    static bool CaptureUnhandled(const std::exception_ptr& failure, Norv::Base::TimeSpan timeout) noexcept;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
