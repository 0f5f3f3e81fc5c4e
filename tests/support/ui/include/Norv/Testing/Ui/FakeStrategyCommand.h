#pragma once

#include "Norv/Vorerev/App/CommandBase.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

namespace Norv::Testing::Ui {

// A command of the Home view model as the strategy console runs it. Every accepted run's
// parameter is recorded; the predicate says which instance ids may run. An asynchronous one
// counts as running from Execute until the test calls finish(), and refuses every parameter
// meanwhile, as the view model's asynchronous commands do.
class FakeStrategyCommand final : public Norv::Vorerev::App::CommandBase {
    Q_OBJECT
    Q_PROPERTY(int runs READ Runs NOTIFY runsChanged)
    Q_PROPERTY(QVariantList parameters READ Parameters NOTIFY runsChanged)
public:
    using Predicate = std::function<bool(const QString& id)>;

    FakeStrategyCommand(bool asynchronous, Predicate canRun, QObject* parent = nullptr);

    void Execute(const QVariant& parameter = {}) override;
    bool CanExecute(const QVariant& parameter = {}) const override;
    bool IsRunning() const override { return m_running; }

    int Runs() const { return static_cast<int>(m_parameters.size()); }
    QVariantList Parameters() const { return m_parameters; }

    // Ends the run in progress; nothing when idle.
    Q_INVOKABLE void finish();

signals:
    void runsChanged();

private:
    bool m_asynchronous;
    Predicate m_canRun;
    bool m_running = false;
    QVariantList m_parameters;
};

} // namespace Norv::Testing::Ui
