#pragma once

#include "Norv/Base/Decimal.h"

#include <functional>
#include <optional>
#include <string_view>

namespace VorerevAPI::MT4Server {

// The profit rules shared by the client's local calculation and the simulated server.
struct ProfitMath {
    // Bid of a listed symbol, or nothing when the symbol is not listed; a listed symbol without a price
    // yet answers a zero bid.
    using BidLookup = std::function<std::optional<Norv::Base::Decimal>(std::string_view symbol)>;

    // (close - open) * lots * contract size, negated for a sell; in the symbol's profit currency.
    static Norv::Base::Decimal Raw(const Norv::Base::Decimal& openPrice, const Norv::Base::Decimal& closePrice,
                                   const Norv::Base::Decimal& lots, const Norv::Base::Decimal& contractSize, bool buy);
    // Converts through CCYACC (multiply by its bid) or ACCCCY (divide by its bid). Same or blank currency,
    // or no such symbol listed: unchanged. A listed rate symbol without a price: nothing.
    static std::optional<Norv::Base::Decimal> ToAccount(const Norv::Base::Decimal& amount, std::string_view currency,
                                                        std::string_view accountCurrency, const BidLookup& bidOf);
    // Money rounded to cents, half away from zero.
    static Norv::Base::Decimal Cents(const Norv::Base::Decimal& amount);
};

} // namespace VorerevAPI::MT4Server
