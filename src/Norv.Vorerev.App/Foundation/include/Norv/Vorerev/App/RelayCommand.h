/*
 * Wraps plain callables as a command a button can take; the base's IsRunning is kept, so it reads
 * false even during Execute.
 */
#pragma once

#include "Norv/Vorerev/App/CommandBase.h"

#include <functional>

namespace Norv::Vorerev::App {

// A synchronous command; without a predicate it can always run.
class RelayCommand final : public CommandBase {
    Q_OBJECT
public:
    using ExecuteFn = std::function<void(const QVariant&)>;
    using CanExecuteFn = std::function<bool(const QVariant&)>;

    // A lambda taking a QVariant selects this overload, one taking no argument the next.
    explicit RelayCommand(ExecuteFn execute, CanExecuteFn canExecute = {}, QObject* parent = nullptr);
    // Parameterless form.
    explicit RelayCommand(std::function<void()> execute, std::function<bool()> canExecute = {},
                          QObject* parent = nullptr);

    void Execute(const QVariant& parameter = {}) override;
    bool CanExecute(const QVariant& parameter = {}) const override;

private:
    ExecuteFn m_execute;
    // Empty when no predicate was given; calling an empty std::function throws, so test it first.
    CanExecuteFn m_canExecute;
};

} // namespace Norv::Vorerev::App
