/*
 * Connects the signal chart's properties to its drawing. Setters store a value, emit its change
 * signal and request a redraw; the two point lists are also converted to plain doubles at that
 * moment. BuildScene later gathers the stored state with the item's size, theme and text measurer,
 * passes it to SignalChartScene::Build and publishes the last-value text that comes back.
 */
#include "Norv/Vorerev/App/Controls/SignalChartPlot.h"

#include "Norv/Vorerev/App/Controls/SignalChartScene.h"

#include <QJSValue>
#include <QSequentialIterable>

namespace Norv::Vorerev::App::Controls {

namespace {

template<class T>
bool Assign(T& field, const T& value) {
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

} // namespace

SignalChartPlot::SignalChartPlot(QQuickItem* parent) : ChartPlotItem(parent) {}

std::vector<double> SignalChartPlot::ToValues(const QVariant& list) {
    std::vector<double> values;
    QVariant source = list;
    // A script value is unwrapped first, since the type checks below would otherwise see only the
    // wrapper.
    if (source.metaType() == QMetaType::fromType<QJSValue>()) {
        source = source.value<QJSValue>().toVariant();
    }
    if (source.metaType() == QMetaType::fromType<QList<double>>()) {
        const QList<double> doubles = source.value<QList<double>>();
        values.assign(doubles.begin(), doubles.end());
        return values;
    }
    // Text is turned away explicitly so that it is not read as a sequence; it gives an empty list,
    // as an invalid value does.
    if (!source.isValid() || source.metaType() == QMetaType::fromType<QString>() ||
        !source.canConvert<QVariantList>()) {
        return values;
    }
    const QSequentialIterable iterable = source.value<QSequentialIterable>();
    for (const QVariant& item : iterable) {
        bool ok = false;
        const double value = item.toDouble(&ok);
        // Items that are not numbers are left out, not replaced by zero, so the result can be
        // shorter than the input.
        if (ok) {
            values.push_back(value);
        }
    }
    return values;
}

// Setting an equal value does nothing, which spares redraws and stops binding loops from feeding
// themselves.
#define NORV_SIGNAL_SETTER(Name, Type, field, signal) \
    void SignalChartPlot::Set##Name(Type value) {    \
        if (Assign(field, value)) {                  \
            emit signal();                           \
            RequestRedraw();                         \
        }                                            \
    }

NORV_SIGNAL_SETTER(EntryMin, double, m_entryMin, entryMinChanged)
NORV_SIGNAL_SETTER(EntrySide, int, m_entrySide, entrySideChanged)
NORV_SIGNAL_SETTER(IsHedging, bool, m_isHedging, isHedgingChanged)
NORV_SIGNAL_SETTER(Seed, int, m_seed, seedChanged)
NORV_SIGNAL_SETTER(LabelLong, const QString&, m_labelLong, labelLongChanged)
NORV_SIGNAL_SETTER(LabelShort, const QString&, m_labelShort, labelShortChanged)
NORV_SIGNAL_SETTER(WaitingText, const QString&, m_waitingText, waitingTextChanged)
NORV_SIGNAL_SETTER(EntryLabelTemplate, const QString&, m_entryLabelTemplate, entryLabelTemplateChanged)
NORV_SIGNAL_SETTER(PointUnitLabel, const QString&, m_pointUnitLabel, pointUnitLabelChanged)
NORV_SIGNAL_SETTER(DesignSample, bool, m_designSample, designSampleChanged)

#undef NORV_SIGNAL_SETTER

void SignalChartPlot::SetPointsLong(const QVariant& value) {
    // A new array is always a change, even with equal values: the host replaces it per quote.
    m_pointsLong = value;
    // Converted once here, so repeated scene builds do not parse the variant again.
    m_long = ToValues(value);
    emit pointsLongChanged();
    RequestRedraw();
}

void SignalChartPlot::SetPointsShort(const QVariant& value) {
    m_pointsShort = value;
    m_short = ToValues(value);
    emit pointsShortChanged();
    RequestRedraw();
}

ChartScene SignalChartPlot::BuildScene() {
    SignalChartSceneInput input;
    input.EntryMin = m_entryMin;
    input.EntrySide = m_entrySide;
    // Sample data appears only while both real lists are empty; one real point on either side
    // replaces it.
    if (m_designSample && m_long.empty() && m_short.empty()) {
        SignalChartScene::DesignSampleSeries(m_seed, input.PointsLong, input.PointsShort);
    } else {
        input.PointsLong = m_long;
        input.PointsShort = m_short;
    }
    input.LabelLong = m_labelLong;
    input.LabelShort = m_labelShort;
    input.WaitingText = m_waitingText;
    input.EntryLabelTemplate = m_entryLabelTemplate;
    input.PointUnitLabel = m_pointUnitLabel;
    input.Width = width();
    input.Height = height();
    input.Theme = ThemeLookup();
    input.Measure = TextMeasurer();
    SignalChartFrame frame = SignalChartScene::Build(input);
    // A frame without a drawable size keeps the previous text. The member is updated before the
    // signal, so handlers that read it get the new value.
    if (frame.Drawn && frame.LastValue != m_lastValue) {
        m_lastValue = frame.LastValue;
        emit lastValueTextChanged();
    }
    return std::move(frame.Scene);
}

} // namespace Norv::Vorerev::App::Controls
