/*
 * Feeds credit updates from the socket client into the balance mirror. The constructor subscribes
 * to server messages; OnMessage filters and decodes them, and ApplyAsync hands the payload to the
 * mirror without the receive loop waiting. Start supplies the stop under which later updates run,
 * and Dispose ends both the subscription and that stop. The current lifetime is shared between
 * these paths under the mutex.
 */
#include "Norv/Vorerev/Auth/Ws/CreditUpdatedDispatcher.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Auth/Ws/WsMessageKinds.h"

namespace Norv::Vorerev::Auth::Ws {

using Norv::Base::EventId;

namespace {

const EventId PayloadDecodeFailed{6401, "LogPayloadDecodeFailed"};
const EventId CreditUpdateFailed{6402, "LogCreditUpdateFailed"};

} // namespace

// One Start's stop, kept alive by the updates that run under it.
struct CreditUpdatedDispatcher::Lifetime {
    std::stop_source Source;
    std::optional<std::stop_callback<std::function<void()>>> Link;
};

CreditUpdatedDispatcher::CreditUpdatedDispatcher(std::shared_ptr<IDesktopWsClient> wsClient,
                                                 std::shared_ptr<ICreditBalanceMirror> creditMirror,
                                                 std::shared_ptr<Norv::Base::ILogger> logger)
    : m_client(std::move(wsClient)), m_mirror(std::move(creditMirror)), m_logger(std::move(logger)) {
    // Both dependencies are checked before subscribing, since a message may arrive as soon as the
    // subscription exists and OnMessage relies on them.
    if (!m_client) {
        throw Norv::Base::ArgumentNullException("wsClient");
    }
    if (!m_mirror) {
        throw Norv::Base::ArgumentNullException("creditMirror");
    }
    m_subscription = m_client->ServerMessageReceived().Subscribe(
        [this](const WsServerMessageEventArgs& message) { OnMessage(message.Envelope); });
}

CreditUpdatedDispatcher::~CreditUpdatedDispatcher() { Dispose(); }

void CreditUpdatedDispatcher::Start(std::stop_token token) {
    if (m_disposed.load()) {
        return;
    }
    auto lifetime = std::make_shared<Lifetime>();
    // The callback holds a copy of the source, which shares its stop state, rather than the
    // lifetime itself; holding the lifetime would make a reference cycle. If the token is already
    // stopped, the callback runs during this line and the lifetime begins stopped.
    lifetime->Link.emplace(token, std::function<void()>([source = lifetime->Source]() mutable { source.request_stop(); }));
    std::lock_guard guard(m_mutex);
    if (m_lifetime) {
        m_lifetime->Link.reset();
    }
    m_lifetime = std::move(lifetime);
}

void CreditUpdatedDispatcher::Dispose() {
    // The exchange lets one caller do the teardown; a later call, such as the destructor's,
    // returns here.
    if (m_disposed.exchange(true)) {
        return;
    }
    m_subscription.Dispose();
    std::shared_ptr<Lifetime> lifetime;
    {
        std::lock_guard guard(m_mutex);
        lifetime = std::move(m_lifetime);
        m_lifetime.reset();
    }
    if (lifetime) {
        // The stop is requested after the mutex is released because request_stop runs registered
        // callbacks on this thread, and one of them could need the same mutex.
        lifetime->Link.reset();
        lifetime->Source.request_stop();
    }
}

void CreditUpdatedDispatcher::OnMessage(const Envelope& envelope) {
    if (m_disposed.load() || envelope.Type != WsMessageKinds::CreditUpdated) {
        return;
    }
    std::optional<CreditUpdatedPayload> payload;
    try {
        // A decoding error is logged and ends here, so it doesn't travel back into the code that
        // raised the message.
        payload = EnvelopeSerializer::PayloadAs<CreditUpdatedPayload>(envelope.Payload);
    } catch (...) {
        if (m_logger) {
            m_logger->LogWarning(PayloadDecodeFailed, std::current_exception(), "Failed to decode CREDIT_UPDATED payload.");
        }
        return;
    }
    if (!payload) {
        return;
    }
    // Not awaited: the receive loop never waits for the display's copy.
    ApplyAsync(std::move(*payload));
}

QCoro::Task<void> CreditUpdatedDispatcher::ApplyAsync(CreditUpdatedPayload payload) {
    // Without a Start the token stays default-constructed and can't be stopped; the update is
    // still applied.
    std::stop_token token;
    {
        std::lock_guard guard(m_mutex);
        if (m_lifetime) {
            token = m_lifetime->Source.get_token();
        }
    }
    // Held locally: the dispatcher may be gone before a slow mirror finishes.
    auto mirror = m_mirror;
    auto logger = m_logger;
    try {
        // Nobody awaits this task, so a failure has to be logged here or it would go unnoticed.
        // Cancellation is an expected end and stays quiet.
        co_await mirror->UpdateAsync(std::move(payload), token);
    } catch (const Norv::Base::OperationCanceledException&) {
    } catch (...) {
        if (logger) {
            logger->LogWarning(CreditUpdateFailed, std::current_exception(), "Failed to apply credit update.");
        }
    }
}

} // namespace Norv::Vorerev::Auth::Ws
