/*
 * Searches brokers by sending one request over the desktop WebSocket client and handing out the
 * reply one server at a time. SearchBrokers only creates a Reader; the request goes out on the
 * first Read, which posts it to the session thread and blocks its own thread on a shared
 * Completion until a reply, a failure or a cancellation arrives. Later reads walk the stored reply
 * with a company index and a server index. Failed, empty or rejected replies are logged and end
 * the sequence without results, whereas cancellation is thrown to the caller.
 */
#include "Norv/Vorerev/App/Services/Accounts/VorerevApiBrokerDirectory.h"

#include "Norv/Base/Completion.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/App/Services/Accounts/BrokerServerAddressBook.h"
#include "Norv/Vorerev/Auth/Ws/BrokerSearchRequestPayload.h"
#include "Norv/Vorerev/Auth/Ws/BrokerSearchResponsePayload.h"
#include "Norv/Vorerev/Auth/Ws/EnvelopeSerializer.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace Norv::Vorerev::App::Services {

namespace Abs = Platforms::Abstractions;
namespace Ws = Auth::Ws;
using Norv::Base::EventId;

namespace {

const EventId SearchFailed{VorerevApiBrokerDirectory::SearchFailedEvent, "LogBrokerSearchFailed"};
const EventId SearchMissingPayload{VorerevApiBrokerDirectory::SearchMissingPayloadEvent,
                                   "LogBrokerSearchMissingPayload"};
const EventId SearchRejected{VorerevApiBrokerDirectory::SearchRejectedEvent, "LogBrokerSearchRejected"};

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). The letter "é" is C3 A9: C3
// counts, A9 & C0 gives 80 and is skipped, so the result is 1 although the size is 2.
std::size_t CodePoints(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

bool IsBlank(const std::optional<std::string>& text) {
    return !text || Norv::Base::Trim(*text).empty();
}

// Runs on the live session's thread; the task is dropped by the caller and finishes on its own.
QCoro::Task<void> RunRequest(std::shared_ptr<Ws::IDesktopWsClient> client, Ws::BrokerSearchRequestPayload payload,
                             std::shared_ptr<Norv::Base::Completion<Ws::Envelope>> done, std::stop_token token) {
    try {
        auto reply = co_await client->RequestAsync("BROKER_SEARCH_REQUEST", payload, "BROKER_SEARCH_RESPONSE",
                                                   VorerevApiBrokerDirectory::RequestTimeout, std::move(token));
        done->TrySetResult(std::move(reply));
    } catch (...) {
        // Nobody awaits this task, so a failure has to travel through the Completion; otherwise
        // Fetch would go on waiting for a result.
        done->TrySetException(std::current_exception());
    }
}

} // namespace

class VorerevApiBrokerDirectory::Reader final : public Abs::IAsyncReader<Abs::BrokerInfo> {
public:
    Reader(std::shared_ptr<Ws::IDesktopWsClient> client, std::shared_ptr<IUiPost> sessionThread,
           std::shared_ptr<Norv::Base::ILogger> logger, std::string query, std::stop_token searchToken)
        : m_client(std::move(client)), m_sessionThread(std::move(sessionThread)), m_logger(std::move(logger)),
          m_query(Norv::Base::Trim(query)), m_searchToken(std::move(searchToken)) {}

    std::optional<Abs::BrokerInfo> Read(std::stop_token token) override {
        if (!m_started) {
            // Read blocks until the reply is there, and the request itself is started on the
            // session thread; waiting on that thread would keep the request from starting.
            if (m_sessionThread->IsUiThread()) {
                throw Norv::Base::InvalidOperationException(
                    "The broker search cannot wait on the live session's own thread.");
            }
            // Set before Fetch, so a fetch that fails or is cancelled is not repeated: the next
            // Read finds no reply and returns nullopt.
            m_started = true;
            Fetch(token);
        }
        if (!m_reply) {
            return std::nullopt;
        }
        const auto& companies = m_reply->Companies;
        // Advances the two indices until a named server turns up. With two servers in company 0
        // and none in company 1, the first reads return servers 0 and 1; the next sees m_server 2
        // >= 2, moves to company 1, skips it and goes on with company 2.
        while (companies && m_company < companies->size()) {
            const auto& company = (*companies)[m_company];
            const auto& servers = company.Servers;
            if (!servers || m_server >= servers->size()) {
                ++m_company;
                m_server = 0;
                continue;
            }
            // Checked per server, so a stop also ends the walk over a reply that has already
            // arrived.
            if (m_searchToken.stop_requested() || token.stop_requested()) {
                throw Norv::Base::OperationCanceledException();
            }
            // The index moves on before the name is tested; otherwise the continue below would
            // meet the same blank entry forever.
            const auto& server = (*servers)[m_server++];
            if (IsBlank(server.Name)) {
                continue;
            }
            std::vector<std::string> addresses;
            if (server.Addresses) {
                addresses = BrokerServerAddressBook::Normalize(std::span<const std::string>(*server.Addresses));
            }
            Abs::BrokerInfo info;
            // A company without a name is listed under its server's name, which is known to be set
            // at this point.
            info.Name = IsBlank(company.Company) ? *server.Name : *company.Company;
            info.Server = *server.Name;
            info.Platform = "mt4";
            // Has to be copied out before the list is moved into Addresses below.
            info.Address = addresses.empty() ? std::string() : addresses.front();
            if (!addresses.empty()) {
                info.Addresses = std::make_shared<const std::vector<std::string>>(std::move(addresses));
            }
            return info;
        }
        // Frees the reply once it is used up; further reads then end at the m_reply test above.
        m_reply.reset();
        return std::nullopt;
    }

private:
    void Fetch(const std::stop_token& readToken) {
        // Shorter queries are not sent and simply give no results. The length is in code points,
        // so a single two-byte letter is still too short.
        if (CodePoints(m_query) < 2) {
            return;
        }
        // The wait must end when either the search's token or this Read's token is stopped. Both
        // callbacks forward to one source, whose copies share their state, and both are
        // unregistered when Fetch returns.
        std::stop_source combined;
        std::stop_callback onSearch(m_searchToken, [combined]() mutable { combined.request_stop(); });
        std::stop_callback onRead(readToken, [combined]() mutable { combined.request_stop(); });
        Norv::Base::ThrowIfCancellationRequested(combined.get_token());

        // Shared with the posted task, which may still complete it after Fetch has left on a
        // cancellation.
        auto done = std::make_shared<Norv::Base::Completion<Ws::Envelope>>();
        Ws::BrokerSearchRequestPayload payload{m_query, MaxResults};
        // Captures copies instead of this, because the reader may be gone by the time the session
        // thread gets to the request.
        m_sessionThread->Post([client = m_client, payload, done, token = combined.get_token()]() mutable {
            (void)RunRequest(std::move(client), std::move(payload), done, std::move(token));
        });

        std::optional<Ws::BrokerSearchResponsePayload> reply;
        try {
            const auto envelope = done->Wait(combined.get_token());
            reply = Ws::EnvelopeSerializer::PayloadAs<Ws::BrokerSearchResponsePayload>(envelope.Payload);
        } catch (const Norv::Base::OperationCanceledException&) {
            // Kept apart from the catch-all below, so that a cancellation is not logged as a
            // failed search.
            throw;
        } catch (...) {
            m_logger->LogWarning(SearchFailed, std::current_exception(),
                                 "Vorerev API broker search failed for query '{Query}'.", m_query);
            return;
        }
        if (!reply) {
            m_logger->LogWarning(SearchMissingPayload,
                                 "Vorerev API broker search response for query '{Query}' had no payload.", m_query);
            return;
        }
        // A missing status differs from "OK" too and counts as a rejection.
        if (reply->Status != std::optional<std::string>("OK")) {
            m_logger->LogWarning(SearchRejected,
                                 "Vorerev API broker search rejected query '{Query}' with status '{Status}' error "
                                 "'{ErrorCode}': {Message}.",
                                 m_query, reply->Status, reply->ErrorCode, reply->Message);
            return;
        }
        m_reply = std::move(reply);
    }

    std::shared_ptr<Ws::IDesktopWsClient> m_client;
    std::shared_ptr<IUiPost> m_sessionThread;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::string m_query;
    std::stop_token m_searchToken;
    bool m_started = false;
    // Filled only by a fetch that ended with status OK; empty means there is nothing (more) to
    // read.
    std::optional<Ws::BrokerSearchResponsePayload> m_reply;
    std::size_t m_company = 0;
    std::size_t m_server = 0;
};

VorerevApiBrokerDirectory::VorerevApiBrokerDirectory(std::shared_ptr<Ws::IDesktopWsClient> client,
                                                     std::shared_ptr<IUiPost> sessionThread,
                                                     std::shared_ptr<Norv::Base::ILogger> logger)
    : m_client(std::move(client)), m_sessionThread(std::move(sessionThread)),
      m_logger(logger ? std::move(logger) : Norv::Base::NullLogger()) {
    // The logger may be null, but these two may not: the reader uses both without testing them.
    if (!m_client) {
        throw Norv::Base::ArgumentNullException("client");
    }
    if (!m_sessionThread) {
        throw Norv::Base::ArgumentNullException("sessionThread");
    }
}

std::unique_ptr<Abs::IAsyncReader<Abs::BrokerInfo>> VorerevApiBrokerDirectory::SearchBrokers(std::string query,
                                                                                            std::stop_token token) {
    return std::make_unique<Reader>(m_client, m_sessionThread, m_logger, std::move(query), std::move(token));
}

} // namespace Norv::Vorerev::App::Services
