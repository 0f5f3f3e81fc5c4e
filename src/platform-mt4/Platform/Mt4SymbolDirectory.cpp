/*
 * Searches for MT4 brokers by a text query and hands the hits out one at a time, best match first.
 * SearchBrokers only creates a reader; the fetch function runs on the first Read, and its results
 * are merged by server, ranked and then served from memory. Cancellation reaches the caller, while
 * other fetch failures are logged and end the search with no hits.
 */
#include "Norv/Vorerev/Platforms/Mt4/Mt4SymbolDirectory.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/Text.h"

#include <algorithm>
#include <optional>

namespace Norv::Vorerev::Platforms::Mt4 {

using Abstractions::BrokerInfo;

namespace {

// Tries each start position at which part still fits: for "Demo-Live" and "live" these are 0 to 5,
// and 5 matches.
bool ContainsIgnoreCase(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (Base::EqualsIgnoreCase(text.substr(i, part.size()), part)) return true;
    }
    return false;
}

// Single-pass reader over one search. Its start flag and cursor are unsynchronised, so calls to
// Read must not overlap.
class BrokerSearchReader final : public Abstractions::IAsyncReader<BrokerInfo> {
public:
    BrokerSearchReader(std::string query, std::stop_token token, std::shared_ptr<Base::ILogger> logger,
                       Mt4SymbolDirectory::Fetch fetch)
        : m_query(Base::Trim(query)), m_token(std::move(token)), m_logger(std::move(logger)), m_fetch(std::move(fetch)) {}

    std::optional<BrokerInfo> Read(std::stop_token token) override {
        if (!m_started) {
            // Set before the fetch, so it is attempted once only: if Start throws on cancellation,
            // a later Read finds no items and reports the end.
            m_started = true;
            Start(token);
        }
        while (m_next < m_ranked.size()) {
            // Either token can stop the reading: the one given to the search or the one given to
            // this call.
            Base::ThrowIfCancellationRequested(m_token);
            Base::ThrowIfCancellationRequested(token);
            const auto& item = m_ranked[m_next++];
            if (Base::IsBlank(item.Server)) continue;
            BrokerInfo info;
            // A broker without a name is shown under its server name, so Name is not left blank.
            info.Name = Base::IsBlank(item.Name) ? item.Server : item.Name;
            info.Server = item.Server;
            info.Platform = "mt4";
            info.Address = item.Address.value_or(std::string());
            if (item.Addresses) {
                info.Addresses = std::make_shared<const std::vector<std::string>>(*item.Addresses);
            }
            return info;
        }
        return std::nullopt;
    }

private:
    void Start(const std::stop_token& token) {
        std::vector<BrokerSearchResult> list;
        try {
            Base::ThrowIfCancellationRequested(m_token);
            Base::ThrowIfCancellationRequested(token);
            // The fetch sees only the search's token; the token of the Read call is checked just
            // before it. Without a fetch function the list stays empty.
            if (m_fetch) list = m_fetch(m_token);
        } catch (const Base::OperationCanceledException&) {
            // Without this clause the catch-all below would log a cancellation as a failure and
            // make it look like an empty result.
            throw;
        } catch (...) {
            m_logger->LogWarning(Base::EventId{}, std::current_exception(),
                                 "MT4 broker search failed; no static broker fallback is available.");
            return;
        }
        m_ranked = Mt4SymbolDirectory::RankBrokerResults(m_query, list);
    }

    std::string m_query;
    std::stop_token m_token;
    std::shared_ptr<Base::ILogger> m_logger;
    Mt4SymbolDirectory::Fetch m_fetch;
    bool m_started = false;
    std::vector<BrokerSearchResult> m_ranked;
    std::size_t m_next = 0;
};

} // namespace

// A null logger is replaced here so that readers can log without checking.
Mt4SymbolDirectory::Mt4SymbolDirectory(std::shared_ptr<Base::ILogger> logger, Fetch fetch)
    : m_logger(logger ? std::move(logger) : Base::NullLogger()), m_fetch(std::move(fetch)) {}

// The reader gets its own copy of the fetch function and a share of the logger, so it does not
// refer back to this directory.
std::unique_ptr<Abstractions::IAsyncReader<BrokerInfo>> Mt4SymbolDirectory::SearchBrokers(std::string query,
                                                                                           std::stop_token token) {
    return std::make_unique<BrokerSearchReader>(std::move(query), std::move(token), m_logger, m_fetch);
}

// Lower is better, and the server outranks the name at each level. For "alpha", server
// "Alpha-Live" scores 2, but a broker named exactly "Alpha" on another server scores 1. A blank
// query scores 0 for all, leaving the order to the tie-breakers; 6 means no match, yet the entry
// is kept.
int Mt4SymbolDirectory::RankBrokerResult(const BrokerSearchResult& result, std::string_view query) {
    if (Base::IsBlank(query) || Base::EqualsIgnoreCase(result.Server, query)) return 0;
    if (Base::EqualsIgnoreCase(result.Name, query)) return 1;
    if (Base::StartsWithIgnoreCase(result.Server, query)) return 2;
    if (Base::StartsWithIgnoreCase(result.Name, query)) return 3;
    if (ContainsIgnoreCase(result.Server, query)) return 4;
    if (ContainsIgnoreCase(result.Name, query)) return 5;
    return 6;
}

std::vector<BrokerSearchResult> Mt4SymbolDirectory::RankBrokerResults(std::string_view query,
                                                                      const std::vector<BrokerSearchResult>& results) {
    const std::string trimmedQuery(Base::Trim(query));
    std::vector<BrokerSearchResult> merged;
    // Runs parallel to merged: the same index means the same server.
    std::vector<std::vector<std::string>> addressSets;
    for (const auto& result : results) {
        if (Base::IsBlank(result.Server)) continue;
        auto group = std::find_if(merged.begin(), merged.end(), [&](const BrokerSearchResult& entry) {
            return Base::EqualsIgnoreCase(entry.Server, result.Server);
        });
        // Kept as an index because push_back may invalidate the iterator.
        std::size_t index = static_cast<std::size_t>(group - merged.begin());
        if (group == merged.end()) {
            // The first result for a server settles the name and spelling; later ones add only
            // addresses.
            merged.push_back(BrokerSearchResult{result.Name, result.Server, std::nullopt, std::nullopt});
            addressSets.emplace_back();
            index = merged.size() - 1;
        }
        std::vector<std::string> offered;
        // The single Address counts only when the list is absent or empty.
        if (result.Addresses && !result.Addresses->empty()) {
            offered = *result.Addresses;
        } else if (!Base::IsBlank(result.Address)) {
            offered.push_back(*result.Address);
        }
        auto& set = addressSets[index];
        for (const auto& address : offered) {
            if (Base::IsBlank(address)) continue;
            const std::string trimmed(Base::Trim(address));
            const bool known = std::any_of(set.begin(), set.end(),
                                           [&](const std::string& entry) { return Base::EqualsIgnoreCase(entry, trimmed); });
            if (!known) set.push_back(trimmed);
        }
    }
    // Must precede the sort, which compares Address and would break the index pairing.
    for (std::size_t i = 0; i < merged.size(); ++i) {
        if (!addressSets[i].empty()) {
            // Copied before the next line moves the set away.
            merged[i].Address = addressSets[i].front();
            merged[i].Addresses = std::move(addressSets[i]);
        }
    }
    // Equal ranks put entries with an address first, then shorter server names, then alphabetical
    // order. For "alpha", "Alpha-Live" (10 characters) precedes "Alpha-Demo2" (11) if both have
    // addresses.
    std::stable_sort(merged.begin(), merged.end(), [&](const BrokerSearchResult& a, const BrokerSearchResult& b) {
        const int rankA = RankBrokerResult(a, trimmedQuery);
        const int rankB = RankBrokerResult(b, trimmedQuery);
        if (rankA != rankB) return rankA < rankB;
        if (a.Address.has_value() != b.Address.has_value()) return a.Address.has_value();
        if (a.Server.size() != b.Server.size()) return a.Server.size() < b.Server.size();
        return Base::CompareIgnoreCase(a.Server, b.Server) < 0;
    });
    return merged;
}

} // namespace Norv::Vorerev::Platforms::Mt4
