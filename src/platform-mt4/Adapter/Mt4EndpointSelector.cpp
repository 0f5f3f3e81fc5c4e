/*
 * Turns MT4 addresses into connectable endpoints and chooses among them, either at random or by
 * measured TCP connect time. For a ranking, each address is probed on its own thread under one
 * shared deadline, and the results are sorted once the threads have been joined. Addresses that
 * could not be measured stay in the ranking, behind the measured ones.
 */
#include "Norv/Vorerev/Platforms/Mt4/Mt4EndpointSelector.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/TimedStopSource.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <random>
#include <thread>

namespace Norv::Vorerev::Platforms::Mt4 {

namespace {

// Whole milliseconds of a non-negative span, halves to even.
std::int64_t RoundToMilliseconds(Base::TimeSpan elapsed) noexcept {
    // A negative span counts as zero. Halves go to the even neighbour: 2.5 ms gives 2 and 3.5 ms
    // gives 4.
    const std::int64_t ticks = std::max<std::int64_t>(elapsed.Ticks(), 0);
    std::int64_t whole = ticks / Base::TimeSpan::TicksPerMillisecond;
    const std::int64_t rest = ticks % Base::TimeSpan::TicksPerMillisecond;
    const std::int64_t half = Base::TimeSpan::TicksPerMillisecond / 2;
    if (rest > half || (rest == half && whole % 2 != 0)) {
        ++whole;
    }
    return whole;
}

// The count must be at least 1, because count - 1 would wrap around at zero;
// PickRandomAddressForConnect rejects an empty list first. The lock is needed because all callers
// share one engine, and drawing a number changes its state.
std::size_t RandomIndex(std::size_t count) {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard lock(mutex);
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(engine);
}

} // namespace

bool Mt4EndpointSelector::LooksLikeNetworkEndpoint(std::string_view text) noexcept {
    return text.find('.') != std::string_view::npos || text.find(':') != std::string_view::npos;
}

std::string Mt4EndpointSelector::NormalizeNetworkEndpointForConnect(std::string_view text) {
    // Text with neither a dot nor a colon is not treated as a network address and passes through
    // unchanged, as does text that already has a port. This makes a second call on a finished
    // "host.example:443" harmless.
    if (!LooksLikeNetworkEndpoint(text) || Mt4Endpoint::Parse(text).HasPort) {
        return std::string(text);
    }
    return std::string(text) + ":" + std::to_string(DefaultPort);
}

std::string Mt4EndpointSelector::PickRandomAddressForConnect(const std::vector<std::string>& addresses) {
    if (addresses.empty()) {
        throw Base::ArgumentException("At least one MT4 address is required.", "addresses");
    }
    return NormalizeNetworkEndpointForConnect(addresses[RandomIndex(addresses.size())]);
}

std::optional<std::pair<std::string, std::int64_t>> Mt4EndpointSelector::Probe(std::string_view address,
                                                                               const Base::ITimeProvider& clock,
                                                                               std::stop_token token,
                                                                               ITcpConnector& connector) {
    // An exception in here counts as a failed probe, just like a refused connection, so one bad
    // address does not end the ranking of the others.
    try {
        const auto endpoint = Mt4Endpoint::Parse(address);
        const auto port = endpoint.HasPort ? endpoint.Port : DefaultPort;
        const auto started = clock.GetTimestamp();
        // The token is checked again after a successful connect, so a connection that completes
        // after the stop request is discarded rather than reported with a late time.
        if (!connector.TryConnect(endpoint.Host, port, token) || token.stop_requested()) {
            return std::nullopt;
        }
        return std::pair{NormalizeNetworkEndpointForConnect(address), RoundToMilliseconds(clock.GetElapsedTime(started))};
    } catch (...) {
        return std::nullopt;
    }
}

Mt4EndpointSelector::ProbeCandidate Mt4EndpointSelector::ProbeCandidateAt(std::int32_t index, std::string_view address,
                                                                         const Base::ITimeProvider& clock,
                                                                         std::stop_token token,
                                                                         ITcpConnector& connector) {
    const auto normalized = NormalizeNetworkEndpointForConnect(address);
    const auto probe = Probe(normalized, clock, std::move(token), connector);
    if (probe) {
        return ProbeCandidate{index, probe->first, probe->second};
    }
    // A failed probe keeps its normalized address and index but has no time, which Rank uses to
    // place it last.
    return ProbeCandidate{index, normalized, std::nullopt};
}

std::vector<Mt4EndpointSelector::ProbeResult> Mt4EndpointSelector::Rank(std::vector<ProbeCandidate> candidates) {
    // Measured candidates come first, then shorter times, then the original index. For indexes 0
    // to 3 with times none, 30, 12 and 30, the order is 2, 1, 3, 0.
    std::stable_sort(candidates.begin(), candidates.end(), [](const ProbeCandidate& a, const ProbeCandidate& b) {
        if (a.ElapsedMs.has_value() != b.ElapsedMs.has_value()) {
            return a.ElapsedMs.has_value();
        }
        // The test above has already separated mixed pairs, so if a has a time here, b has one too
        // and both can be dereferenced.
        if (a.ElapsedMs && *a.ElapsedMs != *b.ElapsedMs) {
            return *a.ElapsedMs < *b.ElapsedMs;
        }
        return a.Index < b.Index;
    });
    std::vector<ProbeResult> results;
    results.reserve(candidates.size());
    for (auto& candidate : candidates) {
        results.push_back(ProbeResult{std::move(candidate.Address), candidate.ElapsedMs});
    }
    return results;
}

std::vector<Mt4EndpointSelector::ProbeResult> Mt4EndpointSelector::RankAddressesByTcpLatency(
    const std::vector<std::string>& addresses, Base::TimeSpan timeout, Base::ITimeProvider& clock,
    std::stop_token token, std::shared_ptr<ITcpConnector> connector) {
    if (addresses.empty()) {
        return {};
    }
    if (!connector) {
        connector = SystemTcpConnector();
    }
    Base::TimedStopSource deadline(clock, timeout, token);
    // Sized up front so that each thread writes only its own slot. No lock is needed, and the
    // vector must not be resized while probes run.
    std::vector<ProbeCandidate> candidates(addresses.size());
    {
        // The inner scope makes the jthread destructors join before candidates is read or moved.
        // The lambdas also hold references to locals and parameters, so no probe may outlive this
        // block.
        std::vector<std::jthread> probes;
        probes.reserve(addresses.size());
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            probes.emplace_back([&, i] {
                Norv::Base::SetThreadSignalStack();
                candidates[i] = ProbeCandidateAt(static_cast<std::int32_t>(i), addresses[i], clock, deadline.Token(),
                                                 *connector);
            });
        }
    }  // every probe has ended here
    // This looks at the caller's token, not at the deadline's, so an expired timeout by itself
    // still leads to a ranking, with unfinished addresses left unmeasured.
    Base::ThrowIfCancellationRequested(token);
    return Rank(std::move(candidates));
}

} // namespace Norv::Vorerev::Platforms::Mt4
