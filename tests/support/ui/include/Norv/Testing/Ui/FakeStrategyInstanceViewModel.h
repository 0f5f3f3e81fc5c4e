#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/RowListModel.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Norv::Testing::Ui {

// The instance detail screen's view model as the entry-signal chart and the positions table read it. Stand-in for `StrategyInstanceViewModel`: its members by the names the controls read;
// the test sets every value with the Set functions, which notify on a change.
class FakeStrategyInstanceViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(double EntryMinDouble READ EntryMinDouble NOTIFY EntryMinDoubleChanged)
    Q_PROPERTY(Norv::Vorerev::App::BasisEntrySide BasisChartEntrySide READ BasisChartEntrySide NOTIFY BasisChartEntrySideChanged)
    Q_PROPERTY(bool IsHedging READ IsHedging NOTIFY IsHedgingChanged)
    Q_PROPERTY(int Filled READ Filled NOTIFY FilledChanged)
    Q_PROPERTY(QList<double> BasisChartPointsLong READ BasisChartPointsLong NOTIFY BasisChartPointsLongChanged)
    Q_PROPERTY(QList<double> BasisChartPointsShort READ BasisChartPointsShort NOTIFY BasisChartPointsShortChanged)
    Q_PROPERTY(QString BasisChartLegendText READ BasisChartLegendText NOTIFY BasisChartLegendTextChanged)
    Q_PROPERTY(bool PositionsNetIsPositive READ PositionsNetIsPositive NOTIFY PositionsNetIsPositiveChanged)
public:
    using QObject::QObject;

    double EntryMinDouble() const { return m_EntryMinDouble; }
    void SetEntryMinDouble(double value) {
        if (m_EntryMinDouble == value) {
            return;
        }
        m_EntryMinDouble = value;
        emit EntryMinDoubleChanged();
    }
    Norv::Vorerev::App::BasisEntrySide BasisChartEntrySide() const { return m_BasisChartEntrySide; }
    void SetBasisChartEntrySide(Norv::Vorerev::App::BasisEntrySide value) {
        if (m_BasisChartEntrySide == value) {
            return;
        }
        m_BasisChartEntrySide = value;
        emit BasisChartEntrySideChanged();
    }
    bool IsHedging() const { return m_IsHedging; }
    void SetIsHedging(bool value) {
        if (m_IsHedging == value) {
            return;
        }
        m_IsHedging = value;
        emit IsHedgingChanged();
    }
    int Filled() const { return m_Filled; }
    void SetFilled(int value) {
        if (m_Filled == value) {
            return;
        }
        m_Filled = value;
        emit FilledChanged();
    }
    QList<double> BasisChartPointsLong() const { return m_BasisChartPointsLong; }
    void SetBasisChartPointsLong(const QList<double>& value) {
        if (m_BasisChartPointsLong == value) {
            return;
        }
        m_BasisChartPointsLong = value;
        emit BasisChartPointsLongChanged();
    }
    QList<double> BasisChartPointsShort() const { return m_BasisChartPointsShort; }
    void SetBasisChartPointsShort(const QList<double>& value) {
        if (m_BasisChartPointsShort == value) {
            return;
        }
        m_BasisChartPointsShort = value;
        emit BasisChartPointsShortChanged();
    }
    QString BasisChartLegendText() const { return m_BasisChartLegendText; }
    void SetBasisChartLegendText(const QString& value) {
        if (m_BasisChartLegendText == value) {
            return;
        }
        m_BasisChartLegendText = value;
        emit BasisChartLegendTextChanged();
    }
    bool PositionsNetIsPositive() const { return m_PositionsNetIsPositive; }
    void SetPositionsNetIsPositive(bool value) {
        if (m_PositionsNetIsPositive == value) {
            return;
        }
        m_PositionsNetIsPositive = value;
        emit PositionsNetIsPositiveChanged();
    }

signals:
    void EntryMinDoubleChanged();
    void BasisChartEntrySideChanged();
    void IsHedgingChanged();
    void FilledChanged();
    void BasisChartPointsLongChanged();
    void BasisChartPointsShortChanged();
    void BasisChartLegendTextChanged();
    void PositionsNetIsPositiveChanged();

private:
    double m_EntryMinDouble = 0;
    Norv::Vorerev::App::BasisEntrySide m_BasisChartEntrySide{};
    bool m_IsHedging = false;
    int m_Filled = 0;
    QList<double> m_BasisChartPointsLong;
    QList<double> m_BasisChartPointsShort;
    QString m_BasisChartLegendText;
    bool m_PositionsNetIsPositive = false;
};

} // namespace Norv::Testing::Ui
