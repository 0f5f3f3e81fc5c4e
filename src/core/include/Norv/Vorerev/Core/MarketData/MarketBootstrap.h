/*
 * A plain record that carries the session's start-up data by value: its strings and both lists are
 * copied along with it.
 */
#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Core/MarketData/MarketBalance.h"
#include "Norv/Vorerev/Core/MarketData/MarketTicker.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace Norv::Vorerev::Core::MarketData {

// The start-up payload of the signed-in session, built once by the shell.
struct MarketBootstrap {
    std::string Type{};
    Norv::Base::Instant ServerTime{};
    std::string UserId{};
    std::string WalletAddress{};
    std::vector<MarketBalance> Balances{};
    std::vector<MarketTicker> Markets{};
    std::string DisplayName{};
    std::int32_t ConnectedAccountCount = 0;
    std::string ActiveChainName{};

    std::string ToString() const;

    // Lists compare item by item in order, so the same balances in another order make two payloads
    // unequal.
    friend bool operator==(const MarketBootstrap&, const MarketBootstrap&) = default;
    friend std::ostream& operator<<(std::ostream& out, const MarketBootstrap& bootstrap) {
        return out << bootstrap.ToString();
    }
};

} // namespace Norv::Vorerev::Core::MarketData
