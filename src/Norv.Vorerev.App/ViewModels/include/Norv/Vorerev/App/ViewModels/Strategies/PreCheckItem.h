#pragma once

#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ObservableObject.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PreCheckState.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace Norv::Vorerev::App::ViewModels::Strategies {

// One pre-trade check of an instance's entry guards. Its creator gives the state it starts in
// and the settings object for its state words (English words without one). A change of the
// state announces State, IsOk, IsWait, IsFail, MarkText and StatusText; a change of either
// value text announces itself and StatusText.
class PreCheckItem : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(int State READ StateValue NOTIFY StateChanged)
    Q_PROPERTY(bool IsOk READ IsOk NOTIFY IsOkChanged)
    Q_PROPERTY(bool IsWait READ IsWait NOTIFY IsWaitChanged)
    Q_PROPERTY(bool IsFail READ IsFail NOTIFY IsFailChanged)
    Q_PROPERTY(QString Label READ Label WRITE SetLabel NOTIFY LabelChanged)
    Q_PROPERTY(QString CurrentValueText READ CurrentValueText NOTIFY CurrentValueTextChanged)
    Q_PROPERTY(QString ThresholdText READ ThresholdText NOTIFY ThresholdTextChanged)
    Q_PROPERTY(QString StatusText READ StatusText NOTIFY StatusTextChanged)
public:
    explicit PreCheckItem(AppSettingsViewModel* settings, PreCheckState state, QObject* parent = nullptr);

    // The state of an entry-guard report's status: 0 passed, 1 failed, any other waiting.
    static PreCheckState StateFromGuardStatus(int guardStatus);

    AppSettingsViewModel* Settings() const { return m_settings; }

    PreCheckState State() const { return m_state; }
    void SetState(PreCheckState value);
    int StateValue() const { return static_cast<int>(m_state); }
    bool IsOk() const { return m_state == PreCheckState::Ok; }
    bool IsWait() const { return m_state == PreCheckState::Wait; }
    bool IsFail() const { return m_state == PreCheckState::Fail; }

    QString Label() const { return m_label; }
    void SetLabel(const QString& value);
    QString CurrentValueText() const { return m_currentValueText; }
    void SetCurrentValueText(const QString& value);
    QString ThresholdText() const { return m_thresholdText; }
    void SetThresholdText(const QString& value);

    // The value text (with " / " and the threshold when there is one), else the state word.
    QString StatusText() const;
    // Announces StatusText, for the state word in a new language.
    void RefreshLocalizedText();

signals:
    void StateChanged();
    void IsOkChanged();
    void IsWaitChanged();
    void IsFailChanged();
    void LabelChanged();
    void CurrentValueTextChanged();
    void ThresholdTextChanged();
    void StatusTextChanged();

private:
    QString Word(const char* key, const char* fallback) const;

    QPointer<AppSettingsViewModel> m_settings;
    PreCheckState m_state;
    QString m_label;
    QString m_currentValueText;
    QString m_thresholdText;
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
