/*
 * Shows an account's equity history as a chart, reading the account through property names instead
 * of a fixed type. Attaching connects the account's notify signals and its point list. Moved,
 * reset or edited points lead to OnAccountData, which requests a redraw outright, while inserted
 * or removed points lead to OnLivePoints, which first builds a trial frame and compares it with
 * the last drawn one. BuildFrame serves both paths without changing state; BuildScene alone stores
 * the texts and colour that later trials are compared with.
 */
#include "Norv/Vorerev/App/Controls/EquityCurvePlot.h"
#include "Norv/Vorerev/App/Controls/ScreenBeatTimer.h"

#include "Norv/Vorerev/App/Controls/EquityCurveScene.h"

#include <QMetaMethod>
#include <QQmlEngine>
#include <QMetaProperty>

namespace Norv::Vorerev::App::Controls {

using State::Repositories::EquityHistorySeries;

namespace {

// A missing property gives an invalid QMetaProperty, so callers must test isValid and can then
// treat an account without it as having no such data.
QMetaProperty PropertyOf(const QObject* object, const char* name) {
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty(name);
    return index < 0 ? QMetaProperty() : meta->property(index);
}

// Null covers three cases alike: no such property, a null value, and an object of another type.
EquityPointList* PointsOf(const QObject* account) {
    const QMetaProperty property = PropertyOf(account, "EquityPoints");
    if (!property.isValid()) {
        return nullptr;
    }
    return qobject_cast<EquityPointList*>(property.read(account).value<QObject*>());
}

std::optional<EquityCurveRange> RangeNamed(const QString& tag) {
    // The byte array needs a name of its own: the string_view below does not own its characters
    // and would dangle over a temporary.
    const QByteArray name = tag.toUtf8();
    return EquityCurveRangeNames.TryParse(std::string_view(name.constData(), static_cast<std::size_t>(name.size())));
}

} // namespace

EquityCurvePlot::EquityCurvePlot(QQuickItem* parent) : ChartPlotItem(parent) {}

EquityCurvePlot::~EquityCurvePlot() { DetachAccount(); }

// Nullopt means there is no account. With an account, a property that is absent leaves its part of
// the snapshot at the default.
std::optional<EquityCurvePlot::AccountSnapshot> EquityCurvePlot::ReadAccount(const QObject* account) {
    if (account == nullptr) {
        return std::nullopt;
    }
    AccountSnapshot snapshot;
    const QMetaProperty loaded = PropertyOf(account, "LoadedSeries");
    if (loaded.isValid()) {
        // LoadedSeries points into this variant, so the holder travels in the snapshot and the
        // pointer must not be used once the snapshot is gone.
        snapshot.LoadedHolder = loaded.read(account);
        // The static_cast below does not check anything, so this type test is what makes it valid;
        // another type leaves LoadedSeries as it was.
        if (snapshot.LoadedHolder.metaType() == QMetaType::fromType<EquityHistorySeries>()) {
            // The QVariant shares the item's copy; nothing is copied here.
            snapshot.Data.LoadedSeries = static_cast<const EquityHistorySeries*>(snapshot.LoadedHolder.constData());
        }
    }
    if (const EquityPointList* points = PointsOf(account)) {
        snapshot.Data.EquityPoints = points->Values();
    }
    const QMetaProperty range = PropertyOf(account, "SelectedRange");
    if (range.isValid()) {
        bool ok = false;
        const int value = range.read(account).toInt(&ok);
        snapshot.Data.SelectedRange = ok ? static_cast<EquityCurveRange>(value) : EquityCurveRange::Hour1;
    }
    return snapshot;
}

void EquityCurvePlot::SetAccount(QObject* account) {
    if (m_account == account) {
        return;
    }
    // The old connections go before the pointer changes, or the former account would keep driving
    // this plot. The new account is attached before the signals, so handlers see it in place. A
    // null account still reaches OnAccountData, which leads to an empty chart.
    DetachAccount();
    m_account = account;
    AttachAccount();
    emit accountChanged();
    emit selectedRangeChanged();
    OnAccountData();
}

void EquityCurvePlot::SetSettings(QObject* settings) {
    if (m_settingsObject == settings) {
        return;
    }
    m_settingsObject = settings;
    // An object of another type gives null here, and BuildFrame then passes no culture, which
    // makes the axis times fall back to the invariant one.
    m_settings = qobject_cast<AppSettingsViewModel*>(settings);
    emit settingsChanged();
}

void EquityCurvePlot::SetUtcOffsetSeconds(const QVariant& seconds) {
    if (m_utcOffset == seconds) {
        return;
    }
    m_utcOffset = seconds;
    emit utcOffsetSecondsChanged();
    RequestRedraw();
}

int EquityCurvePlot::SelectedRange() const {
    if (m_account == nullptr) {
        return static_cast<int>(EquityCurveRange::Hour1);
    }
    return m_account->property("SelectedRange").toInt();
}

// Returns true only when the account took a new range. An unknown tag, no account, a missing
// property or the range already selected give false. The plot stores no range itself, so the
// account's property stays the one source.
bool EquityCurvePlot::selectRange(const QString& tag) {
    const std::optional<EquityCurveRange> range = RangeNamed(tag);
    if (!range || m_account == nullptr) {
        return false;
    }
    const QMetaProperty property = PropertyOf(m_account, "SelectedRange");
    if (!property.isValid() || property.read(m_account).toInt() == static_cast<int>(*range)) {
        return false;
    }
    return property.write(m_account, static_cast<int>(*range));
}

void EquityCurvePlot::AttachAccount() {
    if (m_account == nullptr) {
        return;
    }
    // Looked up by signature text: the slot's name and empty parameter list must stay in step with
    // this string.
    const QMetaMethod onNotify = staticMetaObject.method(staticMetaObject.indexOfSlot("OnAccountNotify()"));
    for (const char* name : {"LoadedSeries", "SelectedRange", "EquityPoints"}) {
        const QMetaProperty property = PropertyOf(m_account, name);
        if (property.isValid() && property.hasNotifySignal()) {
            m_accountConnections.append(connect(m_account, property.notifySignal(), this, onNotify));
        }
    }
    m_accountConnections.append(connect(m_account, &QObject::destroyed, this, [this] {
        DetachAccount();
        emit accountChanged();
        OnAccountData();
    }));
    AttachPoints();
}

// Drops the connections to both the account and its list, but leaves m_account itself to the
// caller. Clearing m_points makes the next identity check attach a list afresh.
void EquityCurvePlot::DetachAccount() {
    for (const QMetaObject::Connection& connection : m_accountConnections) {
        disconnect(connection);
    }
    m_accountConnections.clear();
    for (const QMetaObject::Connection& connection : m_pointsConnections) {
        disconnect(connection);
    }
    m_pointsConnections.clear();
    m_points = nullptr;
}

void EquityCurvePlot::AttachPoints() {
    // Disconnecting first makes this method repeatable; otherwise a second call would leave two
    // handlers for each change of the list.
    for (const QMetaObject::Connection& connection : m_pointsConnections) {
        disconnect(connection);
    }
    m_pointsConnections.clear();
    EquityPointList* points = m_account != nullptr ? PointsOf(m_account) : nullptr;
    m_points = points;
    if (points == nullptr) {
        return;
    }
    // Two handlers because the costs differ: insertions and removals are the steady live traffic
    // and may not show, whereas a move, reset or edit is redrawn without comparison.
    const auto changed = [this] { OnAccountData(); };
    const auto appended = [this] { OnLivePoints(); };
    m_pointsConnections.append(connect(points, &QAbstractItemModel::rowsInserted, this, appended));
    m_pointsConnections.append(connect(points, &QAbstractItemModel::rowsRemoved, this, appended));
    m_pointsConnections.append(connect(points, &QAbstractItemModel::rowsMoved, this, changed));
    m_pointsConnections.append(connect(points, &QAbstractItemModel::modelReset, this, changed));
    m_pointsConnections.append(connect(points, &QAbstractItemModel::dataChanged, this, changed));
}

void EquityCurvePlot::OnAccountData() {
    // The account may have swapped its list object; comparing identities catches this, so the plot
    // does not keep listening to the old one.
    if (m_account != nullptr && PointsOf(m_account) != m_points.data()) {
        AttachPoints();
    }
    emit selectedRangeChanged();
    UpdateHasHistory();
    RequestRedraw();
}

void EquityCurvePlot::OnLivePoints() {
    if (m_account != nullptr && PointsOf(m_account) != m_points.data()) {
        AttachPoints();
    }
    UpdateHasHistory();
    // The pending redraw will read the new points anyway, so a trial frame would be wasted work.
    if (RedrawPending()) {
        return;
    }
    // Compared with what was last drawn, so a slow slide adds up until it shows.
    const EquityCurveFrame frame = BuildFrame();
    // An unset optional means the frame has nothing to say about that text, which counts as
    // unchanged, just as BuildScene keeps the old value then.
    const bool sameTexts = (!frame.LastValue || *frame.LastValue == m_lastValue) &&
                           (!frame.DeltaValue || *frame.DeltaValue == m_deltaValue) &&
                           (!frame.DeltaColor || *frame.DeltaColor == m_deltaColor);
    if (!sameTexts || !NearlySame(Scene(), frame.Scene, LivePointTolerance)) {
        RedrawOnBeat();
    }
}

void EquityCurvePlot::RedrawOnBeat() {
    // The account's figures come on the broker's time: drawn at once, each would cost a frame
    // of the whole window of its own, where on the beat it shares the pulse's.
    ScreenBeatTimer* beat = ScreenBeatTimer::Installed(qmlEngine(this));
    // Without a running timer no beat would come and the redraw would wait forever.
    if (beat == nullptr || !beat->Running()) {
        RequestRedraw();
        return;
    }
    // One wait is enough: further points before the beat are picked up by the same redraw.
    if (m_beatWait) return;
    m_beatWait = connect(beat, &ScreenBeatTimer::beatChanged, this, [this] {
        // Makes the connection fire once. Resetting the handle also lets the next visible change
        // wait for a beat again.
        disconnect(m_beatWait);
        m_beatWait = {};
        RequestRedraw();
    });
}

void EquityCurvePlot::UpdateHasHistory() {
    const std::optional<AccountSnapshot> snapshot = ReadAccount(m_account);
    const std::optional<EquityHistorySeries> series =
        EquityCurveSeries::GetRenderableSeries(snapshot ? &snapshot->Data : nullptr);
    // A line needs two points; EquityCurveScene::Build uses the same limit, so the flag and the
    // drawing agree.
    const bool has = series && series->Snapshots.size() >= 2;
    if (has != m_hasHistory) {
        m_hasHistory = has;
        emit hasHistoryChanged();
    }
}

QTimeZone EquityCurvePlot::Zone() const {
    bool ok = false;
    const int seconds = m_utcOffset.toInt(&ok);
    // An offset that is unset or not a number selects the system zone, whereas 0 is a real value
    // and means UTC.
    if (m_utcOffset.isValid() && ok) {
        return QTimeZone(seconds);
    }
    return QTimeZone::systemTimeZone();
}

EquityCurveFrame EquityCurvePlot::BuildFrame() const {
    const std::optional<AccountSnapshot> snapshot = ReadAccount(m_account);
    const std::optional<EquityHistorySeries> series =
        EquityCurveSeries::GetRenderableSeries(snapshot ? &snapshot->Data : nullptr);
    EquityCurveSceneInput input;
    // The input borrows from the local series and settings, so it is valid only during the Build
    // call below.
    input.Series = series ? &*series : nullptr;
    input.Range = snapshot ? snapshot->Data.SelectedRange : EquityCurveRange::Hour1;
    input.Width = width();
    input.Height = height();
    input.Theme = ThemeLookup();
    input.Culture = m_settings != nullptr ? &m_settings->Culture() : nullptr;
    input.Zone = Zone();
    return EquityCurveScene::Build(input);
}

ChartScene EquityCurvePlot::BuildScene() {
    EquityCurveFrame frame = BuildFrame();
    // Each text is stored before its signal, so a handler reads the new value. An unset optional
    // keeps the former text, as happens while the item has no size.
    if (frame.LastValue && *frame.LastValue != m_lastValue) {
        m_lastValue = *frame.LastValue;
        emit lastValueTextChanged();
    }
    if (frame.DeltaValue && *frame.DeltaValue != m_deltaValue) {
        m_deltaValue = *frame.DeltaValue;
        emit deltaValueTextChanged();
    }
    if (frame.DeltaColor && *frame.DeltaColor != m_deltaColor) {
        m_deltaColor = *frame.DeltaColor;
        emit deltaColorChanged();
    }
    return std::move(frame.Scene);
}

} // namespace Norv::Vorerev::App::Controls
