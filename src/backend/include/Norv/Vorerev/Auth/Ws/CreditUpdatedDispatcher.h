#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/Auth/Ws/CreditUpdatedPayload.h"
#include "Norv/Vorerev/Auth/Ws/ICreditBalanceMirror.h"
#include "Norv/Vorerev/Auth/Ws/IDesktopWsClient.h"

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace Norv::Vorerev::Auth::Ws {

// Picks "CREDIT_UPDATED" out of the live session's messages and hands each payload to the
// mirror without waiting for it. Nothing it meets reaches the session: bad payloads and failed
// updates are logged. Subscribes on construction; Dispose unsubscribes.
class CreditUpdatedDispatcher {
public:
    // ArgumentNullException naming "wsClient" or "creditMirror".
    CreditUpdatedDispatcher(std::shared_ptr<IDesktopWsClient> wsClient, std::shared_ptr<ICreditBalanceMirror> creditMirror,
                            std::shared_ptr<Norv::Base::ILogger> logger = nullptr);
    ~CreditUpdatedDispatcher();
    CreditUpdatedDispatcher(const CreditUpdatedDispatcher&) = delete;
    CreditUpdatedDispatcher& operator=(const CreditUpdatedDispatcher&) = delete;

    // Updates from now on run under a fresh stop linked to `token`; nothing after Dispose.
    void Start(std::stop_token token);
    // Once only: unsubscribes and stops the updates' token.
    void Dispose();

private:
    struct Lifetime;

    void OnMessage(const Envelope& envelope);
    QCoro::Task<void> ApplyAsync(CreditUpdatedPayload payload);

    std::shared_ptr<IDesktopWsClient> m_client;
    std::shared_ptr<ICreditBalanceMirror> m_mirror;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::mutex m_mutex;
    std::shared_ptr<Lifetime> m_lifetime;
    std::atomic<bool> m_disposed{false};
    Norv::Base::Subscription m_subscription;
};

} // namespace Norv::Vorerev::Auth::Ws
