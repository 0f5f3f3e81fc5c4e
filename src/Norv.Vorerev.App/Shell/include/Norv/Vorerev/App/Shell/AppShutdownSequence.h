#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/App/IShutdownSequence.h"

#include <memory>
#include <mutex>

namespace Norv::Vorerev::App::Shell {

// The orderly end before a quit or an update's restart: the local trading session is reset (a
// running strategy detached, "reason=session_teardown", never stopped), the stores close (state database,
// credential vault, token store), then the audit queue and the application log's queue are
// written out. Each step is tried even when an earlier one failed; failures are logged. The
// stores open their files on first use, so resolving one that was never used opens nothing.
// Runs once; later calls return at once.
class AppShutdownSequence final : public IShutdownSequence {
public:
    // The container owns this object, so it outlives every call.
    explicit AppShutdownSequence(Norv::Base::ServiceProvider& provider);

    void RunOrderlyShutdown(std::stop_token token) override;

private:
    Norv::Base::ServiceProvider& m_provider;
    std::once_flag m_once;
};

} // namespace Norv::Vorerev::App::Shell
