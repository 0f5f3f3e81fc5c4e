/*
 * Gives UI tests an account object whose state they can script: connection state, floating
 * direction, display texts, a color and an equity series. The texts live in one hash keyed by
 * property name and share a single change signal with the color, while the equity points sit in a
 * list the item holds itself. Views read through the properties; a test drives the item through
 * the setters and invokable methods, then reads back the counters for range writes, pending
 * reloads and command runs. A range change and the arrival of its data are separate steps, so a
 * test can inspect the view between them.
 */
#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/Controls/EquityPointList.h"

#include "Norv/Vorerev/App/CommandBase.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QString>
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
    Q_PROPERTY(QString Id READ Id NOTIFY textsChanged)
    Q_PROPERTY(QString Server READ Server NOTIFY textsChanged)
    Q_PROPERTY(QString Initial READ Initial NOTIFY textsChanged)
    Q_PROPERTY(QString AccountPrimaryDisplay READ AccountPrimaryDisplay NOTIFY textsChanged)
    Q_PROPERTY(QString AccountIdDisplay READ AccountIdDisplay NOTIFY textsChanged)
    Q_PROPERTY(QString AccountSecondaryDisplay READ AccountSecondaryDisplay NOTIFY textsChanged)
    Q_PROPERTY(QString ConnText READ ConnText NOTIFY textsChanged)
    Q_PROPERTY(QString ConnectionStatText READ ConnectionStatText NOTIFY textsChanged)
    Q_PROPERTY(QString LeverageDisplay READ LeverageDisplay NOTIFY textsChanged)
    Q_PROPERTY(QString BalanceFull READ BalanceFull NOTIFY textsChanged)
    Q_PROPERTY(QString EquityFull READ EquityFull NOTIFY textsChanged)
    Q_PROPERTY(QString EquityShort READ EquityShort NOTIFY textsChanged)
    Q_PROPERTY(QString MarginFull READ MarginFull NOTIFY textsChanged)
    Q_PROPERTY(QString FreeMarginFull READ FreeMarginFull NOTIFY textsChanged)
    Q_PROPERTY(QString MarginLevelText READ MarginLevelText NOTIFY textsChanged)
    Q_PROPERTY(QString FloatingPnlText READ FloatingPnlText NOTIFY textsChanged)
    Q_PROPERTY(QString FloatingPctText READ FloatingPctText NOTIFY textsChanged)
    Q_PROPERTY(QString Broker READ Broker WRITE SetBroker NOTIFY textsChanged)
    Q_PROPERTY(QString Platform READ Platform WRITE SetPlatform NOTIFY textsChanged)
    Q_PROPERTY(QColor ColorBrush READ ColorBrush NOTIFY textsChanged)
    Q_PROPERTY(bool IsConnected READ IsConnected NOTIFY ConnChanged)
    Q_PROPERTY(bool IsDisconnected READ IsDisconnected NOTIFY ConnChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ToggleConnectionCommand READ ToggleConnectionCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* RemoveAccountCommand READ RemoveAccountCommand CONSTANT)
    // Test side: runs of the two commands.
    Q_PROPERTY(int toggleRuns READ ToggleRuns NOTIFY commandRunsChanged)
    Q_PROPERTY(int removeRuns READ RemoveRuns NOTIFY commandRunsChanged)
    // Test side: how often SelectedRange was written with a new value, and reloads started.
    Q_PROPERTY(int rangeWrites READ RangeWrites NOTIFY SelectedRangeChanged)
    Q_PROPERTY(int pendingReloads READ PendingReloads NOTIFY pendingReloadsChanged)
public:
    // Both command properties are declared CONSTANT while their pointers start as null, so they
    // have to be assigned during construction: QML does not listen for changes on a CONSTANT
    // property and would keep the null it read first. A non-null parent deletes the item along
    // with itself.
    explicit FakeTerminalAccountItem(QObject* parent = nullptr);

    int SelectedRange() const { return m_selectedRange; }
    // The rangeWrites property has no signal of its own and notifies through SelectedRangeChanged,
    // so the count has to be raised before that signal goes out. A binding evaluated during the
    // signal would otherwise pick up the previous number.
    void SetSelectedRange(int range);
    // An invalid QVariant until a series is stored, which QML sees as undefined.
    QVariant LoadedSeries() const { return m_loadedSeries; }
    // Hands out the address of a member, so the pointer stays the same for the item's whole life,
    // as CONSTANT requires, and dies with the item. Callers must not delete it.
    Norv::Vorerev::App::Controls::EquityPointList* EquityPoints() { return &m_points; }
    Norv::Vorerev::App::ConnState Conn() const { return m_conn; }
    // ConnChanged also notifies for IsConnected and IsDisconnected, which are computed from m_conn
    // on every read, so the new state must be stored before the signal is raised.
    void SetConn(Norv::Vorerev::App::ConnState conn);
    // A stored flag, not worked out here from the sign in FloatingPnlText; a test that wants the
    // two to agree has to see to both.
    bool FloatingIsUp() const { return m_floatingIsUp; }
    void SetFloatingIsUp(bool up);
    int RangeWrites() const { return m_rangeWrites; }
    int PendingReloads() const { return m_pendingReloads; }

    // This and the text getters below look up their own property name in m_texts. The match is
    // exact, case included, so a text stored as "id" is not found here. A name without an entry
    // yields an empty string, and the lookup adds nothing to the hash.
    QString Id() const { return m_texts.value(QStringLiteral("Id")); }
    QString Server() const { return m_texts.value(QStringLiteral("Server")); }
    QString Initial() const { return m_texts.value(QStringLiteral("Initial")); }
    QString AccountPrimaryDisplay() const { return m_texts.value(QStringLiteral("AccountPrimaryDisplay")); }
    QString AccountIdDisplay() const { return m_texts.value(QStringLiteral("AccountIdDisplay")); }
    QString AccountSecondaryDisplay() const { return m_texts.value(QStringLiteral("AccountSecondaryDisplay")); }
    QString ConnText() const { return m_texts.value(QStringLiteral("ConnText")); }
    QString ConnectionStatText() const { return m_texts.value(QStringLiteral("ConnectionStatText")); }
    QString LeverageDisplay() const { return m_texts.value(QStringLiteral("LeverageDisplay")); }
    QString BalanceFull() const { return m_texts.value(QStringLiteral("BalanceFull")); }
    QString EquityFull() const { return m_texts.value(QStringLiteral("EquityFull")); }
    QString EquityShort() const { return m_texts.value(QStringLiteral("EquityShort")); }
    QString MarginFull() const { return m_texts.value(QStringLiteral("MarginFull")); }
    QString FreeMarginFull() const { return m_texts.value(QStringLiteral("FreeMarginFull")); }
    QString MarginLevelText() const { return m_texts.value(QStringLiteral("MarginLevelText")); }
    QString FloatingPnlText() const { return m_texts.value(QStringLiteral("FloatingPnlText")); }
    QString FloatingPctText() const { return m_texts.value(QStringLiteral("FloatingPctText")); }
    QString Broker() const { return m_texts.value(QStringLiteral("Broker")); }
    // A write through the property takes the same path as setText with the name "Broker", so views
    // and tests change texts in one place.
    void SetBroker(const QString& value) { setText(QStringLiteral("Broker"), value); }
    QString Platform() const { return m_texts.value(QStringLiteral("Platform")); }
    void SetPlatform(const QString& value) { setText(QStringLiteral("Platform"), value); }
    QColor ColorBrush() const { return m_colorBrush; }
    // Only Online counts as connected. Every other state makes IsDisconnected true, so a view that
    // must tell those states apart has to read Conn.
    bool IsConnected() const { return m_conn == Norv::Vorerev::App::ConnState::Online; }
    bool IsDisconnected() const { return !IsConnected(); }
    Norv::Vorerev::App::CommandBase* ToggleConnectionCommand() const { return m_toggleCommand; }
    Norv::Vorerev::App::CommandBase* RemoveAccountCommand() const { return m_removeCommand; }
    int ToggleRuns() const { return m_toggleRuns; }
    int RemoveRuns() const { return m_removeRuns; }

    // Any text member by name (Broker and Platform included); `fill` gives a typical account.
    Q_INVOKABLE void setText(const QString& name, const QString& value);
    // ColorBrush notifies through textsChanged, so announcing a new color makes bindings on the
    // texts evaluate again as well.
    Q_INVOKABLE void setColor(const QColor& color);
    // Takes an int so that QML can pass a plain number. The cast does not check the range, so the
    // caller must pass the value of an existing ConnState enumerator.
    Q_INVOKABLE void setConnState(int state) { SetConn(static_cast<Norv::Vorerev::App::ConnState>(state)); }
    Q_INVOKABLE void fill(const QString& id, const QString& broker, const QString& server, const QString& platform);

    // Not invokable, and LoadedSeries has no WRITE accessor, so a ready-made series can be put in
    // from C++ only; QML tests go through finishReload.
    void SetLoadedSeries(const QVariant& series);

    // points: [{ at: ms since the epoch (UTC), equity: "decimal text" }, ...]; intervals:
    // [{ start: ms, end: ms or undefined, state: 0/1/2 }, ...]. The reload's result.
    Q_INVOKABLE void finishReload(const QVariantList& points, const QVariantList& intervals, double rangeStartMs,
                                  double rangeEndMs);
    Q_INVOKABLE void clearLoadedSeries();
    // The time is a double because QML numbers are doubles, which hold whole milliseconds exactly
    // up to 2^53. A 32-bit int would run out about 24.8 days after the epoch (2^31 ms). Equity
    // travels as text to keep its decimal digits, since a value such as 0.1 has no exact double.
    Q_INVOKABLE void appendLive(double atMs, const QString& equity);

signals:
    void SelectedRangeChanged();
    void LoadedSeriesChanged();
    void ConnChanged();
    void FloatingIsUpChanged();
    void pendingReloadsChanged();
    // Shared by the text properties and ColorBrush, so several values can be stored first and
    // announced with one emission.
    void textsChanged();
    void commandRunsChanged();

private:
    int m_selectedRange = 0;
    QVariant m_loadedSeries;
    Norv::Vorerev::App::Controls::EquityPointList m_points;
    Norv::Vorerev::App::ConnState m_conn = Norv::Vorerev::App::ConnState::Online;
    bool m_floatingIsUp = true;
    int m_rangeWrites = 0;
    int m_pendingReloads = 0;
    QHash<QString, QString> m_texts;
    // Read as alpha, red, green, blue: ff is opaque and 80 is 128 in each channel, which gives a
    // medium grey until setColor is called.
    QColor m_colorBrush{0xff808080};
    Norv::Vorerev::App::CommandBase* m_toggleCommand = nullptr;
    Norv::Vorerev::App::CommandBase* m_removeCommand = nullptr;
    int m_toggleRuns = 0;
    int m_removeRuns = 0;
};

} // namespace Norv::Testing::Ui
