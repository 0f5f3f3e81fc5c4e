#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/Auth/Ws/IDesktopWsClient.h"
#include "Norv/Vorerev/Platforms/Abstractions/IBrokerDirectory.h"

#include <memory>
#include <stop_token>
#include <string>

namespace Norv::Vorerev::App::Services {

// The broker search of the bind-account dialog, asked of the backend over the live session:
// one request per search, answered as one BrokerInfo per trade server in the reply's order.
// A failed request, an empty reply or a rejection ends the search with no results and a
// warning; cancellation reaches the caller.
//
// Nothing is sent before the first Read. Read blocks its (worker) thread while the request
// runs on the live session's thread, where the request is posted; a Read on that thread is
// refused (InvalidOperationException) because it could only deadlock.
class VorerevApiBrokerDirectory final : public Platforms::Abstractions::IBrokerDirectory {
public:
    static constexpr int SearchFailedEvent = 2400;
    static constexpr int SearchMissingPayloadEvent = 2401;
    static constexpr int SearchRejectedEvent = 2402;
    static constexpr int MaxResults = 50;
    static constexpr Norv::Base::TimeSpan RequestTimeout = Norv::Base::TimeSpan::FromSeconds(8);

    // `sessionThread` posts onto the thread the live-session client belongs to. Without a
    // logger nothing is logged. ArgumentNullException naming "client" or "sessionThread".
    VorerevApiBrokerDirectory(std::shared_ptr<Auth::Ws::IDesktopWsClient> client, std::shared_ptr<IUiPost> sessionThread,
                              std::shared_ptr<Norv::Base::ILogger> logger = nullptr);

    // The search token and each Read's token both cancel the search.
    std::unique_ptr<Platforms::Abstractions::IAsyncReader<Platforms::Abstractions::BrokerInfo>> SearchBrokers(
        std::string query, std::stop_token token) override;

private:
    class Reader;

    std::shared_ptr<Auth::Ws::IDesktopWsClient> m_client;
    std::shared_ptr<IUiPost> m_sessionThread;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
};

} // namespace Norv::Vorerev::App::Services
