#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Engine/Deciders/HedgingDirection.h"

namespace Norv::Vorerev::Engine::Deciders {

// The three measures of the price difference between the two accounts, in points. Exact
// decimal results, never rounded. Every operation throws ArgumentOutOfRangeException
// ("pointSize") for a point size of zero or less, before anything else is looked at.
class BasisCalculator {
public:
    BasisCalculator() = delete;

    // The edge a set opened now would start with: ALongBShort (B bid - A ask) / point,
    // AShortBLong (A bid - B ask) / point. ArgumentOutOfRangeException ("direction") otherwise.
    static Norv::Base::Decimal CandidateBasisPoints(HedgingDirection direction, const Norv::Base::Decimal& aBid,
                                                    const Norv::Base::Decimal& aAsk, const Norv::Base::Decimal& bBid,
                                                    const Norv::Base::Decimal& bAsk,
                                                    const Norv::Base::Decimal& pointSize);

    // The edge a set actually captured, from the fill prices of legs A and B.
    static Norv::Base::Decimal EntryBasisPoints(HedgingDirection direction, const Norv::Base::Decimal& aFillPrice,
                                                const Norv::Base::Decimal& bFillPrice,
                                                const Norv::Base::Decimal& pointSize);

    // |mid A - mid B| / point, whatever the direction.
    static Norv::Base::Decimal JumpMetricPoints(const Norv::Base::Decimal& aBid, const Norv::Base::Decimal& aAsk,
                                                const Norv::Base::Decimal& bBid, const Norv::Base::Decimal& bAsk,
                                                const Norv::Base::Decimal& pointSize);
};

} // namespace Norv::Vorerev::Engine::Deciders
