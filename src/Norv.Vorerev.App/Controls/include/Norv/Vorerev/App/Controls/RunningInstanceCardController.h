#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace Norv::Vorerev::App::Controls {

// What a running-instance card shows beyond the row's own texts: its captions, the state
// caption, the time and P/L texts, the P/L colour and which action buttons apply. Every
// value is computed when it is read, from the row (a strategy-instance row, else none) and the
// settings object (the fallback one while none is set); all of them share one notification,
// raised when one of the row's state, P/L or end notifications arrives, when the settings
// object's language or the theme's brushes change, and on `refresh()`. The subscriptions last
// as long as the card, so a card that was out of a window and comes back is current.
class RunningInstanceCardController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The card's data context; anything but a strategy-instance row counts as none.
    Q_PROPERTY(QVariant row READ Row WRITE SetRow NOTIFY rowChanged)
    Q_PROPERTY(QObject* item READ Item NOTIFY rowChanged)
    // What the card was given; Settings is what it uses.
    Q_PROPERTY(QVariant settings READ SettingsValue WRITE SetSettingsValue NOTIFY settingsChanged)
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings NOTIFY settingsChanged)
    // Where the P/L colour is looked up: an object with one colour property per theme key.
    Q_PROPERTY(QObject* theme READ ThemeObject WRITE SetThemeObject NOTIFY themeChanged)

    Q_PROPERTY(QString StateLabel READ StateLabel NOTIFY derivedChanged)
    Q_PROPERTY(QColor PnlBrush READ PnlBrush NOTIFY derivedChanged)
    Q_PROPERTY(QString CardPnlText READ CardPnlText NOTIFY derivedChanged)
    Q_PROPERTY(QString DisplayName READ DisplayName NOTIFY derivedChanged)
    Q_PROPERTY(QString StartLabelText READ StartLabelText NOTIFY derivedChanged)
    Q_PROPERTY(QString CardTimestampText READ CardTimestampText NOTIFY derivedChanged)
    Q_PROPERTY(QString LegsCountText READ LegsCountText NOTIFY derivedChanged)
    Q_PROPERTY(QString NeedsAttentionLabel READ NeedsAttentionLabel NOTIFY derivedChanged)
    Q_PROPERTY(QString PausedLabel READ PausedLabel NOTIFY derivedChanged)
    Q_PROPERTY(QString InstanceLabel READ InstanceLabel NOTIFY derivedChanged)
    Q_PROPERTY(QString RuntimeLabel READ RuntimeLabel NOTIFY derivedChanged)
    Q_PROPERTY(QString SetsFilledLabel READ SetsFilledLabel NOTIFY derivedChanged)
    Q_PROPERTY(QString PnlLabel READ PnlLabel NOTIFY derivedChanged)
    Q_PROPERTY(QString BasisLabel READ BasisLabel NOTIFY derivedChanged)
    Q_PROPERTY(QString ClosedLabel READ ClosedLabel NOTIFY derivedChanged)
    Q_PROPERTY(QString PauseLabel READ PauseLabel NOTIFY derivedChanged)
    Q_PROPERTY(QString ResumeLabel READ ResumeLabel NOTIFY derivedChanged)
    Q_PROPERTY(QString StopLabel READ StopLabel NOTIFY derivedChanged)
    Q_PROPERTY(QString RestartSameConfigLabel READ RestartSameConfigLabel NOTIFY derivedChanged)
    Q_PROPERTY(QString OpenLabel READ OpenLabel NOTIFY derivedChanged)
    Q_PROPERTY(bool CanPauseActive READ CanPauseActive NOTIFY derivedChanged)
    Q_PROPERTY(bool CanResumeActive READ CanResumeActive NOTIFY derivedChanged)
    Q_PROPERTY(bool CanStopActive READ CanStopActive NOTIFY derivedChanged)
    Q_PROPERTY(bool CanResumeParked READ CanResumeParked NOTIFY derivedChanged)
    Q_PROPERTY(bool CanEndAttention READ CanEndAttention NOTIFY derivedChanged)
    Q_PROPERTY(QString ResumeParkedLabel READ ResumeParkedLabel NOTIFY derivedChanged)
    Q_PROPERTY(QString EndParkedLabel READ EndParkedLabel NOTIFY derivedChanged)
    Q_PROPERTY(bool CanRestartWithSameConfig READ CanRestartWithSameConfig NOTIFY derivedChanged)
public:
    explicit RunningInstanceCardController(QObject* parent = nullptr);
    ~RunningInstanceCardController() override;

    QVariant Row() const { return m_rowValue; }
    void SetRow(const QVariant& value);
    QObject* Item() const { return m_item; }
    // The row, for C++ callers.
    Services::StrategyInstanceItem* RowItem() const { return m_item; }

    QVariant SettingsValue() const { return m_settingsValue; }
    void SetSettingsValue(const QVariant& value);
    // Never null.
    AppSettingsViewModel* Settings() const;

    QObject* ThemeObject() const { return m_theme; }
    void SetThemeObject(QObject* theme);

    QString StateLabel() const;
    QColor PnlBrush() const;
    QString CardPnlText() const;
    QString DisplayName() const;
    QString StartLabelText() const;
    QString CardTimestampText() const;
    QString LegsCountText() const;
    QString NeedsAttentionLabel() const { return Text(StateLabelKey(Services::StrategyInstanceState::NeedsAttention)); }
    QString PausedLabel() const { return Text("IxRunningCardPaused"); }
    QString InstanceLabel() const { return Text("IxRunningCardInstance"); }
    QString RuntimeLabel() const { return Text("IxRunningCardRuntime"); }
    QString SetsFilledLabel() const { return Text("IxRunningCardSetsFilled"); }
    QString PnlLabel() const { return Text("IxRunningCardPnl"); }
    QString BasisLabel() const { return Text("IxRunningCardBasis"); }
    QString ClosedLabel() const { return Text("IxRunningCardClosed"); }
    QString PauseLabel() const { return Text("InPause"); }
    QString ResumeLabel() const { return Text("InResume"); }
    QString StopLabel() const { return Text("InStop"); }
    QString RestartSameConfigLabel() const { return Text("InRestartSameConfig"); }
    QString OpenLabel() const { return Text("IxRunningCardOpen"); }
    QString ResumeParkedLabel() const { return Text("IxResume"); }
    QString EndParkedLabel() const { return Text("IxEndInstance"); }
    bool CanPauseActive() const;
    bool CanResumeActive() const;
    bool CanStopActive() const;
    bool CanResumeParked() const;
    bool CanEndAttention() const;
    bool CanRestartWithSameConfig() const;

    // Announces every derived value once.
    Q_INVOKABLE void refresh();

    // The row notifications that change a derived value.
    static bool RefreshesOn(const QString& rowPropertyName);
    // An end time text without its year: "2025-03-01 17:45:10" gives "03-01 17:45:10"; a text
    // shorter than 10 characters or without "-" at positions 4 and 7 stays as it is.
    static QString WithoutYear(const QString& text);

signals:
    void rowChanged();
    void settingsChanged();
    void themeChanged();
    void derivedChanged();

private:
    QString Text(const char* key) const;
    void AttachRow(Services::StrategyInstanceItem* row);
    void AttachSettings();
    void OnSettingsNotified();

    QVariant m_rowValue;
    QPointer<Services::StrategyInstanceItem> m_item;
    std::vector<QMetaObject::Connection> m_rowConnections;
    QVariant m_settingsValue;
    QPointer<AppSettingsViewModel> m_settings;
    QPointer<AppSettingsViewModel> m_listened;
    std::vector<QMetaObject::Connection> m_settingsConnections;
    AppLanguage m_lastLanguage = AppLanguage::SimplifiedChinese;
    QPointer<QObject> m_theme;
    std::vector<QMetaObject::Connection> m_themeConnections;
};

} // namespace Norv::Vorerev::App::Controls
