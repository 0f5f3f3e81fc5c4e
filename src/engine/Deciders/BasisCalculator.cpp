/*
 * Expresses the price gap between legs A and B in points, from live quotes or from fills. Each
 * calculation rejects a point size that is not positive before dividing by it.
 */
#include "Norv/Vorerev/Engine/Deciders/BasisCalculator.h"

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::Engine::Deciders {

using Norv::Base::Decimal;

namespace {

void CheckPointSize(const Decimal& pointSize) {
    if (pointSize <= Decimal()) {
        throw Norv::Base::ArgumentOutOfRangeException("pointSize", "PointSize must be positive.");
    }
}

// Reached when an enum value matches no case; being noreturn, it lets the callers end without a
// return value.
[[noreturn]] void ThrowUnknownDirection() {
    throw Norv::Base::ArgumentOutOfRangeException("direction", "Unknown HedgingDirection.");
}

} // namespace

Decimal BasisCalculator::CandidateBasisPoints(HedgingDirection direction, const Decimal& aBid, const Decimal& aAsk,
                                              const Decimal& bBid, const Decimal& bAsk, const Decimal& pointSize) {
    CheckPointSize(pointSize);
    switch (direction) {
    // With A at 100.0/100.2, B at 100.5/100.7 and point size 0.1, this gives 3 points and the
    // opposite direction -7.
    case HedgingDirection::ALongBShort: return (bBid - aAsk) / pointSize;  // buy A at its ask, sell B at its bid
    case HedgingDirection::AShortBLong: return (aBid - bAsk) / pointSize;  // sell A at its bid, buy B at its ask
    }
    ThrowUnknownDirection();
}

Decimal BasisCalculator::EntryBasisPoints(HedgingDirection direction, const Decimal& aFillPrice,
                                          const Decimal& bFillPrice, const Decimal& pointSize) {
    CheckPointSize(pointSize);
    switch (direction) {
    case HedgingDirection::ALongBShort: return (bFillPrice - aFillPrice) / pointSize;
    case HedgingDirection::AShortBLong: return (aFillPrice - bFillPrice) / pointSize;
    }
    ThrowUnknownDirection();
}

Decimal BasisCalculator::JumpMetricPoints(const Decimal& aBid, const Decimal& aAsk, const Decimal& bBid,
                                          const Decimal& bAsk, const Decimal& pointSize) {
    CheckPointSize(pointSize);
    const Decimal two(2);
    // Distance between the two mid prices, without sign or direction: mids of 100.1 and 100.6 at
    // point size 0.1 give 5.
    return Decimal::Abs((aBid + aAsk) / two - (bBid + bAsk) / two) / pointSize;
}

} // namespace Norv::Vorerev::Engine::Deciders
