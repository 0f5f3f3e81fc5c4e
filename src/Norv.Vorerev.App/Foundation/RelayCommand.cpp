/*
 * Runs a callback as a command, gated by an optional predicate that Execute asks again on each
 * call.
 */
#include "Norv/Vorerev/App/RelayCommand.h"

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::App {

RelayCommand::RelayCommand(ExecuteFn execute, CanExecuteFn canExecute, QObject* parent)
    : CommandBase(parent), m_execute(std::move(execute)), m_canExecute(std::move(canExecute)) {
    if (!m_execute) {
        throw Norv::Base::ArgumentNullException("execute");
    }
}

// An empty function must stay an empty ExecuteFn: wrapped in a lambda it would pass the other
// constructor's null check and fail only when run.
RelayCommand::RelayCommand(std::function<void()> execute, std::function<bool()> canExecute, QObject* parent)
    : RelayCommand(
          execute ? ExecuteFn([execute](const QVariant&) { execute(); }) : ExecuteFn(),
          canExecute ? CanExecuteFn([canExecute](const QVariant&) { return canExecute(); }) : CanExecuteFn(),
          parent) {}

void RelayCommand::Execute(const QVariant& parameter) {
    if (!CanExecute(parameter)) {
        return;
    }
    m_execute(parameter);
}

bool RelayCommand::CanExecute(const QVariant& parameter) const {
    // Without a predicate the command can run at any time.
    return !m_canExecute || m_canExecute(parameter);
}

} // namespace Norv::Vorerev::App
