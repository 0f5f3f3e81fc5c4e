/*
 * Gives the exception family its out-of-line destructors and builds the message of a refused state
 * transition. The public template constructor in the header turns both enumeration values into
 * names and passes them, with the values boxed in std::any, to the constructor here.
 */
#include "Norv/Vorerev/Core/InvalidStateTransitionException.h"
#include "Norv/Vorerev/Core/PlatformException.h"
#include "Norv/Vorerev/Core/StateSchemaTooNewException.h"

namespace Norv::Vorerev::Core {

// Out-of-line destructors anchor each vtable in this library.
NorvException::~NorvException() = default;
PlatformException::~PlatformException() = default;
StateException::~StateException() = default;
StateMigrationFailedException::~StateMigrationFailedException() = default;
StateSchemaTooNewException::~StateSchemaTooNewException() = default;
InvalidStateTransitionException::~InvalidStateTransitionException() = default;

std::string InvalidStateTransitionException::BuildMessage(std::string_view from, std::string_view trigger) {
    std::string message = "No transition declared from state '";
    message.append(from).append("' on trigger '").append(trigger).append("'.");
    return message;
}

// The base class is initialised first, so BuildMessage reads both names before they are moved into
// the members.
InvalidStateTransitionException::InvalidStateTransitionException(std::string fromName, std::string triggerName,
                                                                 std::any from, std::any trigger)
    : NorvException(BuildMessage(fromName, triggerName)),
      m_fromName(std::move(fromName)),
      m_triggerName(std::move(triggerName)),
      m_from(std::move(from)),
      m_trigger(std::move(trigger)) {}

} // namespace Norv::Vorerev::Core
