#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/Controls/EquityPointList.h"

#include <QObject>
#include <QVariant>
#include <QVariantList>

namespace Norv::Testing::Ui {

// The Home screen's account row as the equity curve and the account panel read it. A range
// change raises SelectedRange at once and leaves the reload pending until FinishReload, as the
// real item's asynchronous store query does.
class FakeTerminalAccountItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(int SelectedRange READ SelectedRange WRITE SetSelectedRange NOTIFY SelectedRangeChanged)
    Q_PROPERTY(QVariant LoadedSeries READ LoadedSeries NOTIFY LoadedSeriesChanged)
    Q_PROPERTY(Norv::Vorerev::App::Controls::EquityPointList* EquityPoints READ EquityPoints CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::ConnState Conn READ Conn NOTIFY ConnChanged)
    Q_PROPERTY(bool FloatingIsUp READ FloatingIsUp NOTIFY FloatingIsUpChanged)
    // Test side: how often SelectedRange was written with a new value, and reloads started.
    Q_PROPERTY(int rangeWrites READ RangeWrites NOTIFY SelectedRangeChanged)
    Q_PROPERTY(int pendingReloads READ PendingReloads NOTIFY pendingReloadsChanged)
public:
    explicit FakeTerminalAccountItem(QObject* parent = nullptr);

    int SelectedRange() const { return m_selectedRange; }
    void SetSelectedRange(int range);
    QVariant LoadedSeries() const { return m_loadedSeries; }
    Norv::Vorerev::App::Controls::EquityPointList* EquityPoints() { return &m_points; }
    Norv::Vorerev::App::ConnState Conn() const { return m_conn; }
    void SetConn(Norv::Vorerev::App::ConnState conn);
    bool FloatingIsUp() const { return m_floatingIsUp; }
    void SetFloatingIsUp(bool up);
    int RangeWrites() const { return m_rangeWrites; }
    int PendingReloads() const { return m_pendingReloads; }

    void SetLoadedSeries(const QVariant& series);

    // points: [{ at: ms since the epoch (UTC), equity: "decimal text" }, ...]; intervals:
    // [{ start: ms, end: ms or undefined, state: 0/1/2 }, ...]. The reload's result.
    Q_INVOKABLE void finishReload(const QVariantList& points, const QVariantList& intervals, double rangeStartMs,
                                  double rangeEndMs);
    Q_INVOKABLE void clearLoadedSeries();
    Q_INVOKABLE void appendLive(double atMs, const QString& equity);

signals:
    void SelectedRangeChanged();
    void LoadedSeriesChanged();
    void ConnChanged();
    void FloatingIsUpChanged();
    void pendingReloadsChanged();

private:
    int m_selectedRange = 0;
    QVariant m_loadedSeries;
    Norv::Vorerev::App::Controls::EquityPointList m_points;
    Norv::Vorerev::App::ConnState m_conn = Norv::Vorerev::App::ConnState::Online;
    bool m_floatingIsUp = true;
    int m_rangeWrites = 0;
    int m_pendingReloads = 0;
};

} // namespace Norv::Testing::Ui
