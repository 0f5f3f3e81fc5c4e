#pragma once

#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Platforms/Mt4/ITcpConnector.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4Endpoint.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Norv::Vorerev::Platforms::Mt4 {

// Stateless operations on access addresses: recognise and normalise their texts, probe them by TCP
// connect latency and rank a list under one shared deadline. Safe on any thread.
class Mt4EndpointSelector {
public:
    static constexpr std::int32_t DefaultPort = 443;

    struct ProbeCandidate {
        std::int32_t Index = 0;
        std::string Address;
        std::optional<std::int64_t> ElapsedMs{};

        std::string ToString() const;
        friend bool operator==(const ProbeCandidate&, const ProbeCandidate&) = default;
        friend std::ostream& operator<<(std::ostream& out, const ProbeCandidate& value) { return out << value.ToString(); }
    };

    struct ProbeResult {
        std::string Address;
        std::optional<std::int64_t> ElapsedMs{};

        std::string ToString() const;
        friend bool operator==(const ProbeResult&, const ProbeResult&) = default;
        friend std::ostream& operator<<(std::ostream& out, const ProbeResult& value) { return out << value.ToString(); }
    };

    // A '.' or a ':' anywhere.
    static bool LooksLikeNetworkEndpoint(std::string_view text) noexcept;
    // Bare names and texts with a port pass unchanged; otherwise ":443" is appended.
    static std::string NormalizeNetworkEndpointForConnect(std::string_view text);
    // ArgumentException("At least one MT4 address is required.", "addresses") for an empty list.
    static std::string PickRandomAddressForConnect(const std::vector<std::string>& addresses);

    // The normalised address and the connect time in whole milliseconds (halves to even), or
    // nothing when the connection failed for any reason, cancellation included.
    static std::optional<std::pair<std::string, std::int64_t>> Probe(std::string_view address,
                                                                     const Base::ITimeProvider& clock,
                                                                     std::stop_token token,
                                                                     ITcpConnector& connector);
    static ProbeCandidate ProbeCandidateAt(std::int32_t index, std::string_view address,
                                           const Base::ITimeProvider& clock, std::stop_token token,
                                           ITcpConnector& connector);
    // Probes every entry at once under one deadline; answered entries by latency then position,
    // then the silent ones in list order. Only the caller's token raises
    // (OperationCanceledException, after every probe has ended).
    static std::vector<ProbeResult> RankAddressesByTcpLatency(const std::vector<std::string>& addresses,
                                                              Base::TimeSpan timeout, Base::ITimeProvider& clock,
                                                              std::stop_token token,
                                                              std::shared_ptr<ITcpConnector> connector = nullptr);
    // The ordering step of the ranking, on outcomes already gathered.
    static std::vector<ProbeResult> Rank(std::vector<ProbeCandidate> candidates);
};

} // namespace Norv::Vorerev::Platforms::Mt4
