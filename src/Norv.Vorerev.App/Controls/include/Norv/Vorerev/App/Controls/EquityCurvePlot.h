#pragma once

#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Controls/ChartPlotItem.h"
#include "Norv/Vorerev/App/Controls/EquityPointList.h"

#include <QColor>
#include <QPointer>
#include <QTimeZone>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#ifndef Q_MOC_RUN
#include "Norv/Vorerev/App/Controls/EquityCurveScene.h"
#include "Norv/Vorerev/App/Controls/EquityCurveSeries.h"
#endif

namespace Norv::Vorerev::App::Controls {

// The plot of the equity curve. It reads its account item by property name: `LoadedSeries`
// (a QVariant holding an EquityHistorySeries, or nothing), `EquityPoints` (an
// EquityPointList) and `SelectedRange` (int), and follows their notifications and the list's
// changes; each one asks for a redraw, and all asked before the next frame make one. A live
// point asks only when it moves what is drawn: an idle account adds points several times a
// second whose curve slides a fraction of a pixel, and every frame costs a software
// rasteriser dearly.
class EquityCurvePlot : public ChartPlotItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* account READ Account WRITE SetAccount NOTIFY accountChanged)
    // The settings object whose culture formats the time labels; another object counts as none.
    Q_PROPERTY(QObject* settings READ SettingsObject WRITE SetSettings NOTIFY settingsChanged)
    // Seconds east of UTC of the time labels; undefined reads the machine's zone.
    Q_PROPERTY(QVariant utcOffsetSeconds READ UtcOffsetSeconds WRITE SetUtcOffsetSeconds NOTIFY utcOffsetSecondsChanged)
    Q_PROPERTY(bool hasHistory READ HasHistory NOTIFY hasHistoryChanged)
    Q_PROPERTY(int selectedRange READ SelectedRange NOTIFY selectedRangeChanged)
    Q_PROPERTY(QString lastValueText READ LastValueText NOTIFY lastValueTextChanged)
    Q_PROPERTY(QString deltaValueText READ DeltaValueText NOTIFY deltaValueTextChanged)
    Q_PROPERTY(QColor deltaColor READ DeltaColor NOTIFY deltaColorChanged)
public:
    explicit EquityCurvePlot(QQuickItem* parent = nullptr);
    ~EquityCurvePlot() override;

    QObject* Account() const { return m_account; }
    void SetAccount(QObject* account);
    QObject* SettingsObject() const { return m_settingsObject; }
    void SetSettings(QObject* settings);
    QVariant UtcOffsetSeconds() const { return m_utcOffset; }
    void SetUtcOffsetSeconds(const QVariant& seconds);

    bool HasHistory() const { return m_hasHistory; }
    int SelectedRange() const;
    const QString& LastValueText() const { return m_lastValue; }
    const QString& DeltaValueText() const { return m_deltaValue; }
    const QColor& DeltaColor() const { return m_deltaColor; }

    // A range button's click: the tag names a range exactly and the account shows another
    // one. True when SelectedRange was written.
    Q_INVOKABLE bool selectRange(const QString& tag);

    // What the plot reads of an account item; the series stays owned by the item's QVariant.
    struct AccountSnapshot {
        QVariant LoadedHolder;
        EquityCurveAccountData Data;
    };
    static std::optional<AccountSnapshot> ReadAccount(const QObject* account);

    // How far a drawn point may lag behind the data before a live point redraws: below half
    // a pixel the antialiased curve looks the same.
    static constexpr double LivePointTolerance = 0.5;

signals:
    void accountChanged();
    void settingsChanged();
    void utcOffsetSecondsChanged();
    void hasHistoryChanged();
    void selectedRangeChanged();
    void lastValueTextChanged();
    void deltaValueTextChanged();
    void deltaColorChanged();

protected:
    ChartScene BuildScene() override;

private slots:
    void OnAccountNotify() { OnAccountData(); }

private:
    void AttachAccount();
    void DetachAccount();
    void AttachPoints();
    void OnAccountData();
    void OnLivePoints();
    // A live point's redraw on the screen's next beat, where there is one.
    void RedrawOnBeat();
    void UpdateHasHistory();
    EquityCurveFrame BuildFrame() const;
    QTimeZone Zone() const;

    QPointer<QObject> m_account;
    QPointer<QObject> m_settingsObject;
    QPointer<AppSettingsViewModel> m_settings;
    QPointer<QObject> m_points;
    QVector<QMetaObject::Connection> m_accountConnections;
    QVector<QMetaObject::Connection> m_pointsConnections;
    QVariant m_utcOffset;
    bool m_hasHistory = false;
    QString m_lastValue;
    QString m_deltaValue;
    QColor m_deltaColor;
    QMetaObject::Connection m_beatWait;
};

} // namespace Norv::Vorerev::App::Controls
