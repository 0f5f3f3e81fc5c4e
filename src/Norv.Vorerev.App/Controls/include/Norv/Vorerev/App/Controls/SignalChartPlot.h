/*
 * Carries the entry-signal chart's inputs from QML to a painted scene. Setters fill the fields,
 * and the BuildScene override supplies the ChartScene for the base ChartPlotItem to show. Each
 * series is held twice, as the variant QML handed over and as plain doubles. One value flows the
 * other way: the latest value's text, which QML can read and watch but not set.
 */
#pragma once

#include "Norv/Vorerev/App/Controls/ChartPlotItem.h"

#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace Norv::Vorerev::App::Controls {

// The plot of the entry-signal chart. Any property change redraws (all before the next frame
// make one redraw). The series are copied when set: a list changed in place is not seen until
// it is set again.
class SignalChartPlot : public ChartPlotItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double entryMin READ EntryMin WRITE SetEntryMin NOTIFY entryMinChanged)
    Q_PROPERTY(int entrySide READ EntrySide WRITE SetEntrySide NOTIFY entrySideChanged)
    Q_PROPERTY(bool isHedging READ IsHedging WRITE SetIsHedging NOTIFY isHedgingChanged)
    Q_PROPERTY(int seed READ Seed WRITE SetSeed NOTIFY seedChanged)
    Q_PROPERTY(QVariant pointsLong READ PointsLong WRITE SetPointsLong NOTIFY pointsLongChanged)
    Q_PROPERTY(QVariant pointsShort READ PointsShort WRITE SetPointsShort NOTIFY pointsShortChanged)
    Q_PROPERTY(QString labelLong READ LabelLong WRITE SetLabelLong NOTIFY labelLongChanged)
    Q_PROPERTY(QString labelShort READ LabelShort WRITE SetLabelShort NOTIFY labelShortChanged)
    Q_PROPERTY(QString waitingText READ WaitingText WRITE SetWaitingText NOTIFY waitingTextChanged)
    Q_PROPERTY(QString entryLabelTemplate READ EntryLabelTemplate WRITE SetEntryLabelTemplate NOTIFY entryLabelTemplateChanged)
    Q_PROPERTY(QString pointUnitLabel READ PointUnitLabel WRITE SetPointUnitLabel NOTIFY pointUnitLabelChanged)
    // Only the gallery sets it: with no data, draw the sample series of `seed`.
    Q_PROPERTY(bool designSample READ DesignSample WRITE SetDesignSample NOTIFY designSampleChanged)
    Q_PROPERTY(QString lastValueText READ LastValueText NOTIFY lastValueTextChanged)
public:
    explicit SignalChartPlot(QQuickItem* parent = nullptr);

    double EntryMin() const { return m_entryMin; }
    void SetEntryMin(double value);
    // A plain int, so QML can pass a number that is no entry side; SignalChartSceneInput allows
    // for that and draws both series.
    int EntrySide() const { return m_entrySide; }
    void SetEntrySide(int value);
    bool IsHedging() const { return m_isHedging; }
    void SetIsHedging(bool value);
    int Seed() const { return m_seed; }
    void SetSeed(int value);
    // Gives back the variant as it was set, not the numbers taken from it, so a reader can't tell
    // from it which entries ToValues accepted.
    QVariant PointsLong() const { return m_pointsLong; }
    void SetPointsLong(const QVariant& value);
    QVariant PointsShort() const { return m_pointsShort; }
    void SetPointsShort(const QVariant& value);
    QString LabelLong() const { return m_labelLong; }
    void SetLabelLong(const QString& value);
    QString LabelShort() const { return m_labelShort; }
    void SetLabelShort(const QString& value);
    QString WaitingText() const { return m_waitingText; }
    void SetWaitingText(const QString& value);
    QString EntryLabelTemplate() const { return m_entryLabelTemplate; }
    void SetEntryLabelTemplate(const QString& value);
    QString PointUnitLabel() const { return m_pointUnitLabel; }
    void SetPointUnitLabel(const QString& value);
    bool DesignSample() const { return m_designSample; }
    void SetDesignSample(bool value);
    const QString& LastValueText() const { return m_lastValue; }

    // Numbers of a QML array, a list of doubles or a list of variants; anything else is empty.
    static std::vector<double> ToValues(const QVariant& list);

signals:
    void entryMinChanged();
    void entrySideChanged();
    void isHedgingChanged();
    void seedChanged();
    void pointsLongChanged();
    void pointsShortChanged();
    void labelLongChanged();
    void labelShortChanged();
    void waitingTextChanged();
    void entryLabelTemplateChanged();
    void pointUnitLabelChanged();
    void designSampleChanged();
    void lastValueTextChanged();

protected:
    // Not const, so a build can also change the item's own state besides returning the scene.
    ChartScene BuildScene() override;

private:
    // The same starting threshold as SignalChartSceneInput::EntryMin; keep the two equal so that
    // an untouched plot and a default input agree.
    double m_entryMin = 0.1;
    int m_entrySide = 2;
    bool m_isHedging = false;
    int m_seed = 7;
    QVariant m_pointsLong;
    QVariant m_pointsShort;
    // The numbers of m_pointsLong and m_pointsShort. Each must be replaced together with its
    // variant, or the property would read back a different series from the one held here.
    std::vector<double> m_long;
    std::vector<double> m_short;
    QString m_labelLong = QStringLiteral("A↑B↓");
    QString m_labelShort = QStringLiteral("B↑A↓");
    QString m_waitingText = QStringLiteral("—");
    // The {0} is the slot for a value, so a replacement template or a translation has to keep it.
    QString m_entryLabelTemplate = QStringLiteral("entry · {0}");
    QString m_pointUnitLabel = QStringLiteral("points");
    bool m_designSample = false;
    // Starts as an empty string, not as the dash of m_waitingText, so a binding reads empty text
    // until the first value is stored.
    QString m_lastValue;
};

} // namespace Norv::Vorerev::App::Controls
