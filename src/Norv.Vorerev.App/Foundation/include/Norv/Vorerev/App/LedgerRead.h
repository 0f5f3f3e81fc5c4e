#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/Figure.h"

#include <optional>
#include <type_traits>
#include <utility>

namespace Norv::Vorerev::App {

// What a screen read from the ledger: nothing yet, a failure, or the rows. The rows are reached
// only through Rows() and the figures only through FigureOf(), so a read that failed can never
// pass for an empty one: its counts and sums are not read ("—"), never 0.
template<class T>
class LedgerRead {
public:
    LedgerRead() = default;  // reading, nothing to show yet
    static LedgerRead Failed() {
        LedgerRead read;
        read.m_state = LedgerReadState::Failed;
        return read;
    }
    static LedgerRead Read(T rows) {
        LedgerRead read;
        read.m_state = LedgerReadState::Read;
        read.m_rows.emplace(std::move(rows));
        return read;
    }

    LedgerReadState State() const noexcept { return m_state; }
    bool HasFailed() const noexcept { return m_state == LedgerReadState::Failed; }
    // The rows read; none while reading or after a failure.
    const T* Rows() const noexcept { return m_rows ? &*m_rows : nullptr; }
    T* Rows() noexcept { return m_rows ? &*m_rows : nullptr; }

    // A figure of the rows read: `project(rows)` gives a Figure or a Decimal; not read without rows.
    template<class Project>
    Figure FigureOf(Project&& project) const {
        if (!m_rows) return Figure();
        if constexpr (std::is_same_v<std::decay_t<decltype(project(*m_rows))>, Figure>) return project(*m_rows);
        else return Figure::Known(Norv::Base::Decimal(project(*m_rows)));
    }

private:
    LedgerReadState m_state = LedgerReadState::Reading;
    std::optional<T> m_rows;
};

} // namespace Norv::Vorerev::App
