/*
 * Provides the lookup table behind the state machines: each passes its rows and terminal states
 * once, then asks for the next state. Find is the basic lookup, and Apply turns its empty result
 * into an exception. Terminal flags are stored apart from the transitions, so a terminal state may
 * still have outgoing rows.
 */
#pragma once

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Core/EnumNames.h"
#include "Norv/Vorerev/Core/InvalidStateTransitionException.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <vector>

namespace Norv::Vorerev::Engine::StateMachines::Detail {

template<class TState, class TTrigger>
struct Transition {
    TState From;
    TTrigger Trigger;
    TState To;
};

// A dense (state, trigger) -> next-state table over enumerations numbered from 0. Built once,
// read-only afterwards; values outside the declared range simply have no transition.
template<class TState, class TTrigger, std::size_t StateCount, std::size_t TriggerCount>
class TransitionTable {
public:
    // Rows and terminal states must lie within StateCount and TriggerCount, since they are used as
    // indexes directly; the range check belongs to the lookups.
    TransitionTable(const std::vector<Transition<TState, TTrigger>>& transitions,
                    std::initializer_list<TState> terminal) {
        for (const auto& t : transitions) {
            auto& slot = m_next[Index(t.From, t.Trigger)];
            // A filled slot means the pair was already given, and a second row would silently
            // replace the first target.
            if (slot) {
                throw Norv::Base::InvalidOperationException("Duplicate transition from '" +
                                                            Core::EnumToString(t.From) + "' on '" +
                                                            Core::EnumToString(t.Trigger) + "'.");
            }
            slot = t.To;
        }
        for (TState state : terminal) m_terminal[Position(state)] = true;
    }

    std::optional<TState> Find(TState from, TTrigger trigger) const noexcept {
        if (!InRange(from, trigger)) return std::nullopt;
        return m_next[Index(from, trigger)];
    }

    TState Apply(TState from, TTrigger trigger) const {
        if (auto next = Find(from, trigger)) return *next;
        throw Core::InvalidStateTransitionException(from, trigger);
    }

    bool IsTerminal(TState state) const noexcept {
        // Compared as a signed number, so a negative value is rejected before the cast to an
        // index; out of range means not terminal.
        const auto position = static_cast<std::int64_t>(state);
        return position >= 0 && position < static_cast<std::int64_t>(StateCount) &&
               m_terminal[static_cast<std::size_t>(position)];
    }

private:
    static bool InRange(TState from, TTrigger trigger) noexcept {
        const auto s = static_cast<std::int64_t>(from);
        const auto t = static_cast<std::int64_t>(trigger);
        return s >= 0 && s < static_cast<std::int64_t>(StateCount) && t >= 0 &&
               t < static_cast<std::int64_t>(TriggerCount);
    }
    static std::size_t Position(TState state) noexcept { return static_cast<std::size_t>(state); }
    // Row by state, column by trigger: with 27 triggers, state 2 and trigger 5 give 2 * 27 + 5 =
    // 59.
    static std::size_t Index(TState from, TTrigger trigger) noexcept {
        return Position(from) * TriggerCount + static_cast<std::size_t>(trigger);
    }

    // An empty slot means the trigger is not allowed in that state.
    std::optional<TState> m_next[StateCount * TriggerCount]{};
    bool m_terminal[StateCount]{};
};

} // namespace Norv::Vorerev::Engine::StateMachines::Detail
