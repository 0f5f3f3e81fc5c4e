#pragma once

#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/Identity/TokenSet.h"
#include "Norv/Vorerev/Auth/Ws/Envelope.h"
#include "Norv/Vorerev/Auth/Ws/EnvelopeSerializer.h"
#include "Norv/Vorerev/Auth/Ws/WsConnectionStateChangedEventArgs.h"
#include "Norv/Vorerev/Auth/Ws/WsEvent.h"
#include "Norv/Vorerev/Auth/Ws/WsServerMessageEventArgs.h"

#include <QCoro/QCoroTask>

#include <stop_token>
#include <string>

namespace Norv::Vorerev::Auth::Ws {

// The desktop's live session with the backend: one WebSocket connection at a time, its
// handshake, heartbeat supervision, an outbound queue and requests matched to replies by id.
class IDesktopWsClient {
public:
    virtual ~IDesktopWsClient() = default;

    virtual WsEvent<WsServerMessageEventArgs>& ServerMessageReceived() = 0;
    virtual WsEvent<WsConnectionStateChangedEventArgs>& StateChanged() = 0;

    // Completes once the first connection is online.
    virtual QCoro::Task<void> StartAsync(Identity::TokenSet tokens, std::stop_token token) = 0;
    virtual QCoro::Task<void> StopAsync(std::stop_token token) = 0;

    // Sends a request of `type` with this payload and waits for the reply carrying its id.
    virtual QCoro::Task<Envelope> RequestJsonAsync(std::string type, JsonValue payload, std::string expectedResponseType,
                                                   Norv::Base::TimeSpan timeout, std::stop_token token) = 0;

    template<class T>
    QCoro::Task<Envelope> RequestAsync(std::string type, const T& payload, std::string expectedResponseType,
                                       Norv::Base::TimeSpan timeout, std::stop_token token) {
        return RequestJsonAsync(std::move(type), EnvelopeSerializer::PayloadFromObject(payload),
                                std::move(expectedResponseType), timeout, std::move(token));
    }

    // Queues an envelope for the send loop, as it is.
    virtual void Send(Envelope envelope) = 0;

    virtual QCoro::Task<void> DisposeAsync() = 0;
};

} // namespace Norv::Vorerev::Auth::Ws
