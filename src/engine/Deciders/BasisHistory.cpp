#include "Norv/Vorerev/Engine/Deciders/BasisHistory.h"

#include "Norv/Vorerev/Core/RecordPrinter.h"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <queue>
#include <set>
#include <utility>

namespace Norv::Vorerev::Engine {

using Norv::Base::Decimal;
using Norv::Base::Instant;

namespace Detail {

namespace {
constexpr std::int64_t BlockSize = 128;
constexpr std::int64_t NoNow = std::numeric_limits<std::int64_t>::min();  // a sample given, not added by With
} // namespace

struct BasisHistoryEntry {
    BasisHistorySample Sample;
    std::int64_t NowTicks = NoNow;  // the "now" of the With that added it
};

// A run of consecutive samples. Its slots are written once, in order, by the newest history's
// With; a history reads only the slots before its own end. It keeps alive the older blocks that
// still held a sample of the window when it was started, so every history reaches all it needs.
struct BasisHistoryBlock {
    struct Slots {
        std::array<BasisHistoryEntry, BlockSize> Entries;
    };
    std::int64_t First = 0;
    std::shared_ptr<Slots> Own = std::make_shared<Slots>();
    // Oldest first, all full. Only their slots: holding the older blocks themselves would chain
    // every block ever made through their own Older lists.
    std::vector<std::shared_ptr<const Slots>> Older;
};

// The samples of the newest history, by time (to expire them) and split at the median.
struct BasisHistoryIndex {
    std::mutex Mutex;
    std::int64_t End = 0;
    std::deque<std::pair<std::shared_ptr<BasisHistoryBlock>, std::int64_t>> Live;  // with their counts held
    std::priority_queue<std::pair<std::int64_t, std::int64_t>, std::vector<std::pair<std::int64_t, std::int64_t>>,
                        std::greater<>>
        ByTime;                  // (time ticks, position), earliest on top
    std::multiset<Decimal> Lower;  // the smaller half, one more on an odd count
    std::multiset<Decimal> Upper;

    std::int64_t Count() const noexcept { return static_cast<std::int64_t>(Lower.size() + Upper.size()); }

    void Insert(const Decimal& value) {
        if (Lower.empty() || value <= *Lower.rbegin()) {
            Lower.insert(value);
        } else {
            Upper.insert(value);
        }
        Rebalance();
    }

    void Erase(const Decimal& value) {
        // All of Lower is at most all of Upper, so an equal value sits in Lower whenever value <= its top.
        if (!Lower.empty() && value <= *Lower.rbegin()) {
            Lower.erase(Lower.find(value));
        } else {
            Upper.erase(Upper.find(value));
        }
        Rebalance();
    }

    void Rebalance() {
        if (Lower.size() > Upper.size() + 1) {
            Upper.insert(Lower.extract(std::prev(Lower.end())));
        } else if (Upper.size() > Lower.size()) {
            Lower.insert(Upper.extract(Upper.begin()));
        }
    }

    std::optional<Decimal> Median() const {
        if (Count() < 3) return std::nullopt;
        if (Lower.size() > Upper.size()) return *Lower.rbegin();
        return (*Lower.rbegin() + *Upper.begin()) / Decimal(2);
    }

    BasisHistoryEntry& Slot(std::int64_t position) {
        const std::int64_t first = Live.front().first->First;
        return Live[static_cast<std::size_t>((position - first) / BlockSize)].first->Own->Entries[static_cast<std::size_t>(
            (position - first) % BlockSize)];
    }

    void Expire(std::int64_t cutoffTicks) {
        while (!ByTime.empty() && ByTime.top().first < cutoffTicks) {
            const std::int64_t position = ByTime.top().second;
            ByTime.pop();
            Erase(Slot(position).Sample.CandidateBasisPoints);
            const std::int64_t first = Live.front().first->First;
            --Live[static_cast<std::size_t>((position - first) / BlockSize)].second;
        }
    }

    void Append(const BasisHistorySample& sample, std::int64_t nowTicks) {
        if (Live.empty() || End - Live.back().first->First == BlockSize) {
            while (!Live.empty() && Live.front().second == 0) Live.pop_front();
            auto block = std::make_shared<BasisHistoryBlock>();
            block->First = End;
            block->Older.reserve(Live.size());
            for (const auto& [older, held] : Live) block->Older.push_back(older->Own);
            Live.emplace_back(std::move(block), 0);
        }
        auto& [block, held] = Live.back();
        block->Own->Entries[static_cast<std::size_t>(End - block->First)] = {sample, nowTicks};
        ++held;
        ByTime.emplace(sample.Time.UtcTicks(), End);
        Insert(sample.CandidateBasisPoints);
        ++End;
    }
};

} // namespace Detail

namespace {

using Detail::BasisHistoryBlock;
using Detail::BasisHistoryEntry;
using Detail::BasisHistoryIndex;

// Middle of the values; reorders them. Needs at least one value.
Decimal MedianOf(std::vector<Decimal>& values) {
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    if (values.size() % 2 == 1) return values[middle];
    // Everything before the middle is now no greater than it; the largest of those is the other middle.
    const Decimal lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return (lower + values[middle]) / Decimal(2);
}

// The samples a history holds, oldest first: a sample stays until a later With's cut-off passes it.
std::vector<BasisHistorySample> Held(const std::shared_ptr<const BasisHistoryBlock>& last, std::int64_t end,
                                     Norv::Base::TimeSpan window) {
    std::vector<BasisHistorySample> held;
    if (!last) return held;
    std::vector<const BasisHistoryEntry*> entries;
    for (const auto& slots : last->Older) {
        for (const auto& entry : slots->Entries) entries.push_back(&entry);
    }
    for (std::int64_t p = last->First; p < end; ++p) entries.push_back(&last->Own->Entries[static_cast<std::size_t>(p - last->First)]);

    std::int64_t latestNow = Detail::NoNow;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const auto& entry = **it;
        if (latestNow == Detail::NoNow || entry.Sample.Time.UtcTicks() >= latestNow - window.Ticks()) {
            held.push_back(entry.Sample);
        }
        latestNow = std::max(latestNow, entry.NowTicks);
    }
    std::reverse(held.begin(), held.end());
    return held;
}

} // namespace

std::string BasisHistorySample::ToString() const {
    return Core::RecordPrinter("BasisHistorySample").Add("CandidateBasisPoints", CandidateBasisPoints).Add("Time", Time).Finish();
}

BasisHistory BasisHistory::Of(std::vector<BasisHistorySample> samples, Norv::Base::TimeSpan window) {
    BasisHistory history;
    history.m_window = window;
    history.m_index = std::make_shared<BasisHistoryIndex>();
    for (const auto& sample : samples) history.m_index->Append(sample, Detail::NoNow);
    history.m_end = history.m_index->End;
    if (!history.m_index->Live.empty()) history.m_last = history.m_index->Live.back().first;
    return history;
}

BasisHistory BasisHistory::With(const BasisHistorySample& sample, Instant now) const {
    const std::int64_t cutoff = now.UtcTicks() - m_window.Ticks();
    if (m_index) {
        std::lock_guard lock(m_index->Mutex);
        if (m_index->End == m_end) {
            m_index->Expire(cutoff);
            m_index->Append(sample, now.UtcTicks());
            BasisHistory next;
            next.m_index = m_index;
            next.m_last = m_index->Live.back().first;
            next.m_end = m_index->End;
            next.m_window = m_window;
            return next;
        }
    }
    // Not the newest history: it starts a line of its own from a copy.
    auto kept = Samples();
    std::erase_if(kept, [&](const BasisHistorySample& s) { return s.Time.UtcTicks() < cutoff; });
    kept.push_back(sample);  // appended whatever its time
    return Of(std::move(kept), m_window);
}

std::int32_t BasisHistory::CountInWindow(Instant now) const {
    const std::int64_t cutoff = now.UtcTicks() - m_window.Ticks();
    if (m_index) {
        std::lock_guard lock(m_index->Mutex);
        if (m_index->End == m_end && (m_index->ByTime.empty() || m_index->ByTime.top().first >= cutoff)) {
            return static_cast<std::int32_t>(m_index->Count());
        }
    }
    const auto held = Samples();
    return static_cast<std::int32_t>(
        std::count_if(held.begin(), held.end(), [&](const BasisHistorySample& s) { return s.Time.UtcTicks() >= cutoff; }));
}

std::optional<Decimal> BasisHistory::Median(Instant now) const {
    const std::int64_t cutoff = now.UtcTicks() - m_window.Ticks();
    if (m_index) {
        std::lock_guard lock(m_index->Mutex);
        if (m_index->End == m_end && (m_index->ByTime.empty() || m_index->ByTime.top().first >= cutoff)) {
            return m_index->Median();
        }
    }
    std::vector<Decimal> values;
    for (const auto& sample : Samples()) {
        if (sample.Time.UtcTicks() >= cutoff) values.push_back(sample.CandidateBasisPoints);
    }
    if (values.size() < 3) return std::nullopt;
    return MedianOf(values);
}

std::vector<BasisHistorySample> BasisHistory::Samples() const { return Held(m_last, m_end, m_window); }

std::size_t BasisHistory::Size() const {
    if (m_index) {
        std::lock_guard lock(m_index->Mutex);
        if (m_index->End == m_end) return static_cast<std::size_t>(m_index->Count());
    }
    return Samples().size();
}

std::string BasisHistory::ToString() const {
    return Core::RecordPrinter("BasisHistory")
        .Add("Samples", std::make_shared<const std::vector<BasisHistorySample>>(Samples()))
        .Add("Window", m_window)
        .Finish();
}

} // namespace Norv::Vorerev::Engine
