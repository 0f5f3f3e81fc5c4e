#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Engine/Deciders/BasisHistorySample.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Norv::Vorerev::Engine {

namespace Detail {
struct BasisHistoryBlock;
struct BasisHistoryIndex;
} // namespace Detail

// The recent samples over a sliding time window, oldest first. A value: With returns a new
// history and leaves this one as it was.
//
// Histories made from one another by With share their samples, and the newest of them keeps a
// running median index, so a quote costs O(log n) for its own sample and for the ones it expires,
// never a copy or a scan of the window. An older history (or one another thread reads meanwhile)
// still answers from the shared samples, by a scan.
class BasisHistory {
public:
    BasisHistory() = default;

    static BasisHistory Empty(Norv::Base::TimeSpan window) { return Of({}, window); }
    // Exactly these samples, none dropped, whatever their times.
    static BasisHistory Of(std::vector<BasisHistorySample> samples, Norv::Base::TimeSpan window);

    Norv::Base::TimeSpan Window() const noexcept { return m_window; }

    // Keeps the samples at or after now - Window and appends the new one, whatever its time.
    BasisHistory With(const BasisHistorySample& sample, Norv::Base::Instant now) const;
    // Samples whose time is at or after now - Window.
    std::int32_t CountInWindow(Norv::Base::Instant now) const;
    // Median of the samples inside the window; absent with fewer than three.
    std::optional<Norv::Base::Decimal> Median(Norv::Base::Instant now) const;
    // The samples held, oldest first (a copy).
    std::vector<BasisHistorySample> Samples() const;
    std::size_t Size() const;

    // By identity of the shared samples, and the window by value.
    bool operator==(const BasisHistory& other) const noexcept {
        return m_last == other.m_last && m_end == other.m_end && m_window == other.m_window;
    }
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const BasisHistory& value) { return out << value.ToString(); }

private:
    std::shared_ptr<Detail::BasisHistoryIndex> m_index;      // the running index of the newest history
    std::shared_ptr<const Detail::BasisHistoryBlock> m_last;  // the block holding this history's newest sample
    std::int64_t m_end = 0;                                   // one past the newest sample's position
    Norv::Base::TimeSpan m_window;
};

} // namespace Norv::Vorerev::Engine
