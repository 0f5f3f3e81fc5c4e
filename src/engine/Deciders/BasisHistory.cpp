#include "Norv/Vorerev/Engine/Deciders/BasisHistory.h"

#include "Norv/Vorerev/Core/RecordPrinter.h"

#include <algorithm>
#include <array>
#include <span>

namespace Norv::Vorerev::Engine {

using Norv::Base::Decimal;
using Norv::Base::Instant;

namespace {

// Compared on UTC ticks so a window reaching before the first representable instant needs
// no special case.
struct Cutoff {
    std::int64_t Ticks;
    bool Contains(const BasisHistorySample& sample) const noexcept { return sample.Time.UtcTicks() >= Ticks; }
};

Cutoff CutoffAt(Instant now, Norv::Base::TimeSpan window) noexcept {
    return {now.UtcTicks() - window.Ticks()};
}

// Middle of the values; reorders them. Needs at least one value.
Decimal MedianOf(std::span<Decimal> values) {
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    if (values.size() % 2 == 1) return values[middle];
    // Everything before the middle is now no greater than it; the largest of those is the other middle.
    const Decimal lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return (lower + values[middle]) / Decimal(2);
}

} // namespace

std::string BasisHistorySample::ToString() const {
    return Core::RecordPrinter("BasisHistorySample").Add("CandidateBasisPoints", CandidateBasisPoints).Add("Time", Time).Finish();
}

BasisHistory BasisHistory::With(const BasisHistorySample& sample, Instant now) const {
    const Cutoff cutoff = CutoffAt(now, Window);
    auto samples = std::make_shared<std::vector<BasisHistorySample>>();
    samples->reserve((Samples ? Samples->size() : 0) + 1);
    if (Samples) {
        std::copy_if(Samples->begin(), Samples->end(), std::back_inserter(*samples),
                     [&](const BasisHistorySample& kept) { return cutoff.Contains(kept); });
    }
    samples->push_back(sample);  // appended whatever its time
    return {std::move(samples), Window};
}

std::int32_t BasisHistory::CountInWindow(Instant now) const noexcept {
    if (!Samples) return 0;
    const Cutoff cutoff = CutoffAt(now, Window);
    return static_cast<std::int32_t>(std::count_if(Samples->begin(), Samples->end(),
                                                   [&](const BasisHistorySample& s) { return cutoff.Contains(s); }));
}

std::optional<Decimal> BasisHistory::Median(Instant now) const {
    if (!Samples) return std::nullopt;
    const Cutoff cutoff = CutoffAt(now, Window);

    // One window of quotes fits the stack; the heap is the fallback for a burst.
    constexpr std::size_t StackValues = 128;
    std::array<Decimal, StackValues> stackValues;
    std::vector<Decimal> heapValues;
    std::size_t count = 0;
    for (const auto& sample : *Samples) {
        if (!cutoff.Contains(sample)) continue;
        if (count < StackValues) {
            stackValues[count] = sample.CandidateBasisPoints;
        } else {
            if (heapValues.empty()) heapValues.assign(stackValues.begin(), stackValues.end());
            heapValues.push_back(sample.CandidateBasisPoints);
        }
        ++count;
    }
    if (count < 3) return std::nullopt;
    return count <= StackValues ? MedianOf(std::span<Decimal>(stackValues.data(), count)) : MedianOf(heapValues);
}

std::string BasisHistory::ToString() const {
    return Core::RecordPrinter("BasisHistory").Add("Samples", Samples).Add("Window", Window).Finish();
}

} // namespace Norv::Vorerev::Engine
