#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"
#include "Norv/Vorerev/Core/NorvException.h"

#include <any>
#include <string>
#include <string_view>

namespace Norv::Vorerev::Core {

// A lifecycle machine was asked for a pair (state, trigger) it does not declare.
// Keeps both values of their own enumerations; the message names them by member name.
class InvalidStateTransitionException : public NorvException {
public:
    template<NamedEnum TState, NamedEnum TTrigger>
    InvalidStateTransitionException(TState from, TTrigger trigger)
        : InvalidStateTransitionException(EnumToString(from), EnumToString(trigger), std::any(from),
                                          std::any(trigger)) {}
    ~InvalidStateTransitionException() override;

    const std::string& FromName() const noexcept { return m_fromName; }
    const std::string& TriggerName() const noexcept { return m_triggerName; }

    // The values themselves; std::bad_any_cast when asked for another enumeration.
    template<NamedEnum TState>
    TState From() const { return std::any_cast<TState>(m_from); }
    template<NamedEnum TTrigger>
    TTrigger Trigger() const { return std::any_cast<TTrigger>(m_trigger); }

    static std::string BuildMessage(std::string_view from, std::string_view trigger);

private:
    InvalidStateTransitionException(std::string fromName, std::string triggerName, std::any from,
                                    std::any trigger);

    std::string m_fromName;
    std::string m_triggerName;
    std::any m_from;
    std::any m_trigger;
};

} // namespace Norv::Vorerev::Core
