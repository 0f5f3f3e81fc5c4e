#include "Norv/Vorerev/App/Controls/BrokerGlyphMetrics.h"

#include <cmath>

namespace Norv::Vorerev::App::Controls {

BrokerGlyphSize BrokerGlyphMetrics::For(double diameter) {
    // Every comparison with NaN is false, so NaN falls through to the last row; checked first
    // so the order of the rows cannot change that.
    if (std::isnan(diameter)) {
        return {6, 13};
    }
    if (diameter <= 14) {
        return {4, 8};
    }
    if (diameter <= 18) {
        return {4, 9};
    }
    if (diameter <= 28) {
        return {6, 10};
    }
    if (diameter <= 36) {
        return {6, 12};
    }
    return {6, 13};
}

} // namespace Norv::Vorerev::App::Controls
