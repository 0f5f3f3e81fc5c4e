#pragma once

#include "Norv/Vorerev/App/AppSettingsViewModel.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace Norv::Testing::Ui {

// Makes the wizard's and the instance screen's real row models for the control tests and the
// gallery (import Norv.Testing.Ui, `StrategyRowFactory`): step rows, pre-check rows, their
// row lists, and the symbol comparison. Everything made belongs to `owner`.
class StrategyRowFactory : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A step row from { Index, Label, Description, IsCurrent, IsDone, IsUnlocked }.
    Q_INVOKABLE QObject* makeStep(QObject* owner, const QVariantMap& values) const;
    // A row list of step rows, or of pre-check rows.
    Q_INVOKABLE QObject* makeStepList(QObject* owner) const;
    Q_INVOKABLE QObject* makeCheckList(QObject* owner) const;

    // A pre-check row in `state` (0 passed, 1 waiting, 2 failed) from { Label,
    // CurrentValueText, ThresholdText }.
    Q_INVOKABLE QObject* makeCheck(QObject* owner, Norv::Vorerev::App::AppSettingsViewModel* settings, int state,
                                   const QVariantMap& values) const;
    Q_INVOKABLE void setCheckState(QObject* check, int state) const;
    Q_INVOKABLE void setCheckValues(QObject* check, const QString& currentValue, const QString& threshold) const;
    Q_INVOKABLE void refreshCheck(QObject* check) const;

    // Row list edits.
    Q_INVOKABLE void append(QObject* list, QObject* row) const;
    Q_INVOKABLE void removeAt(QObject* list, int index) const;
    Q_INVOKABLE void move(QObject* list, int from, int to) const;

    // The comparison of the legs' symbol details, and its update: each symbol is null or
    // { Digits, Point, ContractSize, ProfitCurrency, MarginCurrency } (numbers as text).
    Q_INVOKABLE QObject* makeSpecCompare(QObject* owner, Norv::Vorerev::App::AppSettingsViewModel* settings) const;
    Q_INVOKABLE void applySymbols(QObject* compare, const QVariant& symbolA, const QString& statusA, const QVariant& symbolB,
                                const QString& statusB) const;
    Q_INVOKABLE void refreshSpecs(QObject* compare) const;
};

} // namespace Norv::Testing::Ui
