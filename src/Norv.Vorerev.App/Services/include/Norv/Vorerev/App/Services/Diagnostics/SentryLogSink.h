#pragma once

#include "Norv/Base/ILogSink.h"
#include "Norv/Vorerev/App/Services/Diagnostics/ICrashReportClient.h"

#include <functional>
#include <memory>

namespace Norv::Vorerev::App::Services::Diagnostics {

// The logging integration: Information and up become breadcrumbs, Warning and up are also sent
// as events (rendered message, category as logger, the exception chain). Log scopes are not
// forwarded. The client's own category and crash records are never taken, so reporting cannot
// feed itself or send a crash twice. It never starts the client.
class SentryLogSink final : public Norv::Base::ILogSink {
public:
    using ClientSource = std::function<std::shared_ptr<ICrashReportClient>()>;

    // Without a source, CrashReportHub's current client at each entry.
    explicit SentryLogSink(ClientSource client = {});

    bool IsEnabled(Norv::Base::LogLevel level, std::string_view category) const override;
    void Write(const Norv::Base::LogEntry& entry) override;

    static SentryLevel ToSentryLevel(Norv::Base::LogLevel level) noexcept;

private:
    std::shared_ptr<ICrashReportClient> Client() const;

    ClientSource m_client;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
