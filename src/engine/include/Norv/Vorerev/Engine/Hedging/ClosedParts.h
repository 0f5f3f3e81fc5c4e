#pragma once

#include "Norv/Base/Decimal.h"

#include <optional>

namespace Norv::Vorerev::Engine {

// What one close of an order realised. A broker may close an order in parts, over several close
// calls and across restarts; the order (a leg, or its stored row) keeps what its closes took off
// so far and their figures, so the next close asks only for the rest and the parts add up.
struct ClosePart {
    // What this close took off; absent when its answer does not say (an order found gone).
    std::optional<Norv::Base::Decimal> Volume;
    // It closed all that was left of the order.
    bool Rest = false;
    std::optional<Norv::Base::Decimal> Price;
    std::optional<Norv::Base::Decimal> Profit;
    std::optional<Norv::Base::Decimal> Commission;
    std::optional<Norv::Base::Decimal> Swap;
};

class ClosedParts {
public:
    ClosedParts() = delete;

    // What a broker's close answer (or its record of the order's closes) says was closed; rest:
    // the answer closed all that was left.
    template <class Result>
    static ClosePart Of(const Result& result, bool rest) {
        ClosePart part;
        part.Volume = result.ClosedVolume;
        part.Rest = rest;
        part.Price = result.ClosePrice;
        part.Profit = result.Profit;
        part.Commission = result.Commission;
        part.Swap = result.Swap;
        return part;
    }

    // The sum of two parts' figures; the one known when the other is not.
    static std::optional<Norv::Base::Decimal> Add(const std::optional<Norv::Base::Decimal>& a,
                                                  const std::optional<Norv::Base::Decimal>& b) {
        if (a && b) {
            return *a + *b;
        }
        return a ? a : b;
    }

    // Parts were closed before: the order's figures are theirs, and only the rest is open.
    template <class Order>
    static bool HasParts(const Order& order) {
        return order.ClosedVolume && *order.ClosedVolume > Norv::Base::Decimal(0) &&
               *order.ClosedVolume < Whole(order);
    }

    // What is still open of the order.
    template <class Order>
    static Norv::Base::Decimal Remaining(const Order& order) {
        return Whole(order) - order.ClosedVolume.value_or(Norv::Base::Decimal(0));
    }

    // The close of the rest took off less than the order held as far as its row knows: a part was
    // closed before whose answer was lost, and its figures are in no answer; the broker's record
    // of the order's closes holds them (see BookRecord).
    template <class Order>
    static bool MissesParts(const Order& order, const ClosePart& part) {
        return part.Rest && part.Volume && *part.Volume < Remaining(order);
    }

    // Books one more close on the order: after parts, its figures add to theirs; the close price
    // is the last close's; the closed volume grows by the part's, or to the whole for the rest.
    // A rest that misses parts leaves the figures unknown (and what they cover): the answer holds
    // only its own share, and the row never shows a share as the whole order's. The broker's
    // record of all the order's closes (BookRecord) brings them.
    template <class Order>
    static void Book(Order& order, const ClosePart& part) {
        const bool afterParts = HasParts(order);
        order.ClosePrice = part.Price ? part.Price : order.ClosePrice;
        if (MissesParts(order, part)) {
            order.ClosedVolume.reset();
            order.Profit.reset();
            order.Commission.reset();
            order.Swap.reset();
            return;
        }
        order.Profit = afterParts ? Add(order.Profit, part.Profit) : part.Profit ? part.Profit : order.Profit;
        order.Commission = afterParts ? Add(order.Commission, part.Commission)
                                      : part.Commission ? part.Commission : order.Commission;
        order.Swap = afterParts ? Add(order.Swap, part.Swap) : part.Swap ? part.Swap : order.Swap;
        const Norv::Base::Decimal whole = Whole(order);
        if (part.Rest) {
            order.ClosedVolume = whole;
        } else if (part.Volume) {
            const Norv::Base::Decimal taken = order.ClosedVolume.value_or(Norv::Base::Decimal(0)) + *part.Volume;
            order.ClosedVolume = taken < whole ? taken : whole;
        }
    }

    // Books the broker's record of the order's closes (all its parts together), read when no answer
    // or report brought the figures: a record of the whole order replaces what was booked; one of
    // just the rest after parts adds to theirs; any other covers an unknown share and is left.
    // A report of one close (not the record) is the share its volume says: see CoversWhole.
    // True when it was booked.
    template <class Order>
    static bool BookRecord(Order& order, const ClosePart& record) {
        if (!record.Volume) {
            return false;
        }
        if (*record.Volume == Whole(order)) {
            order.ClosedVolume.reset();
            order.Profit.reset();
            order.Commission.reset();
            order.Swap.reset();
            ClosePart whole = record;
            whole.Rest = true;
            Book(order, whole);
            return true;
        }
        if (HasParts(order) && *record.Volume == Remaining(order)) {
            ClosePart rest = record;
            rest.Rest = true;
            Book(order, rest);
            return true;
        }
        return false;
    }

    // A figure reported for this volume is the whole order's: no volume said, or all of it.
    template <class Order>
    static bool CoversWhole(const Order& order, const std::optional<Norv::Base::Decimal>& volume) {
        return !volume || *volume >= Whole(order);
    }

private:
    template <class Order>
    static Norv::Base::Decimal Whole(const Order& order) {
        return order.FilledVolume.value_or(order.RequestedVolume);
    }
};

} // namespace Norv::Vorerev::Engine
