/*
 * Gives the three start-up records their one-line text form, each as a single RecordPrinter chain
 * that prints the members in the order they are added.
 */
#include "Norv/Vorerev/Core/MarketData/MarketBootstrap.h"

#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Core::MarketData {

std::string MarketBalance::ToString() const {
    return RecordPrinter("MarketBalance").Add("Asset", Asset).Add("Amount", Amount).Finish();
}

std::string MarketTicker::ToString() const {
    return RecordPrinter("MarketTicker").Add("Symbol", Symbol).Add("LastPrice", LastPrice).Finish();
}

std::string MarketBootstrap::ToString() const {
    // The two lists print through their items' own ToString, between square brackets, and as []
    // when empty.
    return RecordPrinter("MarketBootstrap")
        .Add("Type", Type)
        .Add("ServerTime", ServerTime)
        .Add("UserId", UserId)
        .Add("WalletAddress", WalletAddress)
        .Add("Balances", Balances)
        .Add("Markets", Markets)
        .Add("DisplayName", DisplayName)
        .Add("ConnectedAccountCount", ConnectedAccountCount)
        .Add("ActiveChainName", ActiveChainName)
        .Finish();
}

} // namespace Norv::Vorerev::Core::MarketData
