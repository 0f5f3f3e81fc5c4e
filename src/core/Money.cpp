/*
 * Money's checked construction, text form and hash.
 */
#include "Norv/Vorerev/Core/Money.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

#include <functional>

namespace Norv::Vorerev::Core {

Money::Money(Norv::Base::Decimal amount, std::string ccy) : Amount(amount), Ccy(std::move(ccy)) {
    // Tests the member, because ccy has already been moved from.
    if (Norv::Base::IsBlank(std::string_view(Ccy))) throw Norv::Base::ArgumentException("Currency is required.", "ccy");
}

std::string Money::ToString() const {
    return RecordPrinter("Money").Add("Amount", Amount).Add("Ccy", Ccy).Finish();
}

// Equal values must hash alike, so Amount.Hash has to give 10 and 10.00 one result.
std::size_t Money::Hash() const noexcept {
    const std::size_t amount = Amount.Hash();
    return amount ^ (std::hash<std::string>{}(Ccy) + 0x9e3779b97f4a7c15ULL + (amount << 6) + (amount >> 2));
}

} // namespace Norv::Vorerev::Core
