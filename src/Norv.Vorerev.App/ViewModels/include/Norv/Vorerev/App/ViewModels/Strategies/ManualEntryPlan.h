#pragma once

#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/ObservableObject.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Engine/Deciders/HedgingDirection.h"
#endif

#include <QMetaObject>
#include <QPointer>
#include <QString>

namespace Norv::Vorerev::App::ViewModels::Strategies {

// One hedging direction of the manual entry block: its captions, its live basis in whole
// points and the command that opens both legs that way. Belongs to the UI thread.
class ManualEntryPlan final : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(QString PlanLabel READ PlanLabel NOTIFY PlanLabelChanged)
    Q_PROPERTY(QString ButtonLabel READ ButtonLabel NOTIFY ButtonLabelChanged)
    Q_PROPERTY(bool IsPositive READ IsPositive WRITE SetIsPositive NOTIFY IsPositiveChanged)
    Q_PROPERTY(QString BasisText READ BasisText NOTIFY BasisTextChanged)
    Q_PROPERTY(bool IsStale READ IsStale NOTIFY IsStaleChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* OpenCommand READ OpenCommand WRITE SetOpenCommand NOTIFY
                   StoredValuesChanged)
public:
    ManualEntryPlan(Engine::HedgingDirection direction, AppSettingsViewModel* settings, QObject* parent = nullptr);

    Engine::HedgingDirection Direction() const { return m_direction; }
    QString PlanLabel() const;
    QString ButtonLabel() const;
    bool IsPositive() const { return m_isPositive; }
    void SetIsPositive(bool value) { SetProperty(m_isPositive, value, "IsPositive"); }
    QString BasisText() const;
    bool HasBasis() const { return m_hasBasis; }
    // Worked out from a stale quote: no longer the market.
    bool IsStale() const { return m_isStale; }
    void SetIsStale(bool value) { SetProperty(m_isStale, value, "IsStale"); }
    const Norv::Base::Decimal& BasisPips() const { return m_basisPips; }

    // Plain store: its NOTIFY is never raised.
    CommandBase* OpenCommand() const { return m_openCommand; }
    void SetOpenCommand(CommandBase* value) { m_openCommand = value; }

    // A new basis in points, unrounded: shown rounded to whole points (ties to even), its
    // colour from the unrounded sign.
    void UpdateBasis(const Norv::Base::Decimal& points);

    // Announces both captions.
    void RefreshLocalizedText();

signals:
    void PlanLabelChanged();
    void ButtonLabelChanged();
    void IsPositiveChanged();
    void BasisTextChanged();
    void IsStaleChanged();
    void StoredValuesChanged();

private:
    QString TextOf(const char* key) const;

    Engine::HedgingDirection m_direction;
    QPointer<AppSettingsViewModel> m_settings;
    const char* m_labelKey = nullptr;
    const char* m_buttonKey = nullptr;
    bool m_isPositive = false;
    bool m_hasBasis = false;
    bool m_isStale = false;
    Norv::Base::Decimal m_basisPips;
    QPointer<CommandBase> m_openCommand;
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
