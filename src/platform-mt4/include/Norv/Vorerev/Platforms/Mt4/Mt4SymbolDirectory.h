#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Vorerev/Platforms/Abstractions/IBrokerDirectory.h"
#include "Norv/Vorerev/Platforms/Mt4/BrokerSearchResult.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Platforms::Mt4 {

// The module's own broker directory: a search by name over a built-in broker list, which is
// empty in this build, so every search yields nothing. Entries of one server are merged and the
// results ranked by how well they match.
class Mt4SymbolDirectory final : public Abstractions::IBrokerDirectory {
public:
    // Supplies the broker list; may throw.
    using Fetch = std::function<std::vector<BrokerSearchResult>(std::stop_token)>;

    // fetch: the list to search (the built-in, empty one when null).
    explicit Mt4SymbolDirectory(std::shared_ptr<Base::ILogger> logger = nullptr, Fetch fetch = nullptr);

    // Lazy: the list is fetched on the first Read. A failed fetch is logged and ends the stream
    // empty; a cancellation of either token reaches the reader.
    std::unique_ptr<Abstractions::IAsyncReader<Abstractions::BrokerInfo>> SearchBrokers(std::string query,
                                                                                         std::stop_token token) override;

    // Entries with a server, merged per server (ignoring case) and ordered by rank, then those
    // with an address first, then shorter server names, then server names ignoring case.
    static std::vector<BrokerSearchResult> RankBrokerResults(std::string_view query,
                                                             const std::vector<BrokerSearchResult>& results);
    // 0 (server equals the query, or a blank query) to 6 (no match), comparisons ignoring case.
    static int RankBrokerResult(const BrokerSearchResult& result, std::string_view query);

private:
    std::shared_ptr<Base::ILogger> m_logger;
    Fetch m_fetch;
};

} // namespace Norv::Vorerev::Platforms::Mt4
