#pragma once

#include "Norv/Vorerev/App/ObservableObject.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/WizardStepKind.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace Norv::Vorerev::App::ViewModels::Strategies {

// One step of the wizard's step rail. Index, Label and Description are plain stores set when
// the wizard builds the row (their change signals are never raised); the three state flags
// announce only real changes, IsCurrent and IsDone followed by MarkText.
class StepRailItem : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(int Index READ Index WRITE SetIndex NOTIFY IndexChanged)
    Q_PROPERTY(QString Label READ Label WRITE SetLabel NOTIFY LabelChanged)
    Q_PROPERTY(QString Description READ Description WRITE SetDescription NOTIFY DescriptionChanged)
    Q_PROPERTY(bool IsCurrent READ IsCurrent WRITE SetIsCurrent NOTIFY IsCurrentChanged)
    Q_PROPERTY(bool IsDone READ IsDone WRITE SetIsDone NOTIFY IsDoneChanged)
    Q_PROPERTY(bool IsUnlocked READ IsUnlocked WRITE SetIsUnlocked NOTIFY IsUnlockedChanged)
    Q_PROPERTY(QString MarkText READ MarkText NOTIFY MarkTextChanged)
public:
    using ObservableObject::ObservableObject;

    std::int32_t Index() const { return m_index; }
    void SetIndex(std::int32_t value) { m_index = value; }
    QString Label() const { return m_label; }
    void SetLabel(const QString& value) { m_label = value; }
    QString Description() const { return m_description; }
    void SetDescription(const QString& value) { m_description = value; }
    WizardStepKind Kind() const { return m_kind; }
    void SetKind(WizardStepKind value) { m_kind = value; }

    bool IsCurrent() const { return m_isCurrent; }
    void SetIsCurrent(bool value);
    bool IsDone() const { return m_isDone; }
    void SetIsDone(bool value);
    bool IsUnlocked() const { return m_isUnlocked; }
    void SetIsUnlocked(bool value);

    // The step's number: Index + 1 in invariant digits.
    QString MarkText() const;

signals:
    void IndexChanged();
    void LabelChanged();
    void DescriptionChanged();
    void IsCurrentChanged();
    void IsDoneChanged();
    void IsUnlockedChanged();
    void MarkTextChanged();

private:
    std::int32_t m_index = 0;
    QString m_label;
    QString m_description;
    WizardStepKind m_kind = WizardStepKind::TradingAccounts;
    bool m_isCurrent = false;
    bool m_isDone = false;
    bool m_isUnlocked = false;
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
