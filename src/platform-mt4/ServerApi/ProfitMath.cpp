/*
 * Computes the profit of an order in decimal arithmetic and converts it to the account currency
 * with bids supplied by the caller.
 */
#include "VorerevAPI/MT4Server/ProfitMath.h"

#include "Norv/Base/Text.h"

#include <string>

namespace VorerevAPI::MT4Server {

using Norv::Base::Decimal;

Decimal ProfitMath::Raw(const Decimal& openPrice, const Decimal& closePrice, const Decimal& lots,
                        const Decimal& contractSize, bool buy) {
    // A sell gains when the price falls. Buying 2 lots of 100000 at 1.1000 and closing at 1.1050
    // gives 0.0050 * 2 * 100000 = 1000.
    const Decimal move = buy ? closePrice - openPrice : openPrice - closePrice;
    return move * lots * contractSize;
}

std::optional<Decimal> ProfitMath::ToAccount(const Decimal& amount, std::string_view currency,
                                             std::string_view accountCurrency, const BidLookup& bidOf) {
    if (Norv::Base::IsBlank(currency) || Norv::Base::IsBlank(accountCurrency) ||
        Norv::Base::EqualsIgnoreCase(currency, accountCurrency)) {
        return amount;
    }
    const std::string direct = Norv::Base::ToUpperAscii(currency) + Norv::Base::ToUpperAscii(accountCurrency);
    // The lookup has three outcomes: nullopt means no such pair, so the inverse is tried; zero
    // means the pair has no price, so the result is nullopt; any other bid converts.
    if (auto bid = bidOf(direct)) {
        if (bid->IsZero()) {
            return std::nullopt;
        }
        return amount * *bid;
    }
    const std::string inverse = Norv::Base::ToUpperAscii(accountCurrency) + Norv::Base::ToUpperAscii(currency);
    if (auto bid = bidOf(inverse)) {
        if (bid->IsZero()) {
            return std::nullopt;
        }
        // With JPY profit, a USD account and a USDJPY bid of 150, 15000 becomes 100.
        return amount / *bid;
    }
    // With neither pair known the amount is returned unconverted.
    return amount;
}

Decimal ProfitMath::Cents(const Decimal& amount) {
    // Halves move away from zero: 2.345 gives 2.35 and -2.345 gives -2.35.
    return Decimal::Round(amount, 2, Norv::Base::MidpointRounding::AwayFromZero);
}

} // namespace VorerevAPI::MT4Server
