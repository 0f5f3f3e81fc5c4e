#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ObservableObject.h"
#include "Norv/Vorerev/App/ViewModels/Home/OrderLeg.h"
#include "Norv/Vorerev/App/ViewModels/Home/StrategyDescriptor.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/App/Services/History/ExecutionHistoryRecords.h"
#endif

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace Norv::Vorerev::App::ViewModels::Home {

// One execution set of the selected account on the Home tab. Its values are plain stores,
// filled member by member when the row is built (their change signals are never raised);
// the translated texts follow the settings object's language until the settings are set to
// none. The row owns the legs handed to it without a parent.
class ExecutionSetItem : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(QString Id READ Id WRITE SetId NOTIFY IdChanged)
    Q_PROPERTY(Norv::Vorerev::App::ViewModels::Home::StrategyDescriptor* Strategy READ Strategy WRITE SetStrategy NOTIFY StrategyChanged)
    Q_PROPERTY(QString Created READ Created WRITE SetCreated NOTIFY CreatedChanged)
    Q_PROPERTY(QList<QObject*> Orders READ OrderObjects WRITE SetOrderObjects NOTIFY OrdersChanged)
    Q_PROPERTY(QVariant LatencyMs READ LatencyValue NOTIFY LatencyMsChanged)
    Q_PROPERTY(bool IsExpanded READ IsExpanded WRITE SetIsExpanded NOTIFY IsExpandedChanged)
    Q_PROPERTY(QString StrategyKindDisplay READ StrategyKindDisplay NOTIFY StrategyKindDisplayChanged)
    Q_PROPERTY(QString SymbolsText READ SymbolsText CONSTANT)
    Q_PROPERTY(QList<QObject*> AccountChips READ AccountChipObjects CONSTANT)
    Q_PROPERTY(QString LegCountText READ LegCountText NOTIFY LegCountTextChanged)
    Q_PROPERTY(QString OrderCountText READ OrderCountText CONSTANT)
    Q_PROPERTY(QString LatencyText READ LatencyText CONSTANT)
    Q_PROPERTY(QString PnlText READ PnlText CONSTANT)
    Q_PROPERTY(bool PnlIsUp READ PnlIsUp CONSTANT)
    Q_PROPERTY(bool PnlIsDown READ PnlIsDown CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::FigureTone PnlTone READ PnlTone CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::BadgeKind StatusKind READ StatusKind CONSTANT)
    Q_PROPERTY(QString StatusText READ StatusText NOTIFY StatusTextChanged)
    Q_PROPERTY(QString SlippageSummaryText READ SlippageSummaryText NOTIFY SlippageSummaryTextChanged)
    Q_PROPERTY(bool NetSlippageIsImprovement READ NetSlippageIsImprovement CONSTANT)
    Q_PROPERTY(bool NetSlippageIsAdverse READ NetSlippageIsAdverse CONSTANT)
    Q_PROPERTY(bool IsSelected READ IsSelected WRITE SetIsSelected NOTIFY IsSelectedChanged)
public:
    using ObservableObject::ObservableObject;
    ~ExecutionSetItem() override;

    // Follows the settings' language switches until set to another object or to none; hands
    // the settings to every leg.
    AppSettingsViewModel* Settings() const { return m_settings; }
    void SetSettings(AppSettingsViewModel* settings);

    QString Id() const { return m_id; }
    void SetId(const QString& value) { m_id = value; }
    StrategyDescriptor* Strategy() const { return m_strategy; }
    void SetStrategy(StrategyDescriptor* value);
    QString Created() const;
    void SetCreated(const QString& value) { m_created = value; }
    // Created as a reading of a wall clock against that clock's "now", for rows that know no
    // moment (the preview's samples): "Today · 14:00:00", "Yesterday · …", else the day, in
    // the settings' language, following its switches. Replaces a stored text.
    void SetCreatedWallClock(const Norv::Base::Instant& created, const Norv::Base::Instant& now);
    QStringList Symbols() const { return m_symbols; }
    void SetSymbols(const QStringList& value) { m_symbols = value; }
    const QList<OrderLeg*>& Orders() const { return m_orders; }
    void SetOrders(const QList<OrderLeg*>& orders);
    QList<QObject*> OrderObjects() const;
    // Entries that are not legs are dropped.
    void SetOrderObjects(const QList<QObject*>& orders);
    Services::ExecSetStatus Status() const { return m_status; }
    void SetStatus(Services::ExecSetStatus value) { m_status = value; }
    // A completed set with a leg its broker closed without figures reads "closed at broker".
    bool ClosedAtBroker() const { return m_closedAtBroker; }
    void SetClosedAtBroker(bool value) { m_closedAtBroker = value; }
    // Not read while no leg's open is confirmed; null in QML then.
    std::optional<int> LatencyMs() const { return m_latencyMs; }
    QVariant LatencyValue() const { return m_latencyMs ? QVariant(*m_latencyMs) : QVariant(); }
    void SetLatencyMs(std::optional<int> value) { m_latencyMs = value; }
    Norv::Base::Decimal Volume() const { return m_volume; }
    void SetVolume(const Norv::Base::Decimal& value) { m_volume = value; }
    // The set's profit: not read while a leg's profit is not, and then shown "—".
    const Figure& Pnl() const { return m_pnl; }
    void SetPnl(const Figure& value) { m_pnl = value; }
    bool HasPnl() const { return m_pnl.IsKnown(); }
    bool IsExpanded() const { return m_isExpanded; }
    void SetIsExpanded(bool value) { SetProperty(m_isExpanded, value, "IsExpanded"); }
    bool IsSelected() const { return m_isSelected; }
    void SetIsSelected(bool value) { SetProperty(m_isSelected, value, "IsSelected"); }

    QString StrategyKindDisplay() const;
    QString SymbolsText() const;
    QList<OrderLeg*> AccountChips() const;
    QList<QObject*> AccountChipObjects() const;
    QString OrderCountText() const;
    QString LegCountText() const;
    QString LatencyText() const;
    QString PnlText() const;
    bool PnlIsUp() const;
    bool PnlIsDown() const;
    FigureTone PnlTone() const;
    bool HasSlippageData() const;
    Norv::Base::Decimal NetSlippagePoints() const;
    bool NetSlippageIsAdverse() const;
    bool NetSlippageIsImprovement() const;
    QString SlippageSummaryText() const;
    BadgeKind StatusKind() const;
    bool ShowsClosedAtBroker() const;
    QString StatusText() const;

signals:
    void IdChanged();
    void StrategyChanged();
    void CreatedChanged();
    void OrdersChanged();
    void LatencyMsChanged();
    void IsExpandedChanged();
    void IsSelectedChanged();
    void StrategyKindDisplayChanged();
    void LegCountTextChanged();
    void StatusTextChanged();
    void SlippageSummaryTextChanged();

private:
    void RaiseTranslatedTexts();

    QPointer<AppSettingsViewModel> m_settings;
    QMetaObject::Connection m_languageConnection;
    QString m_id;
    QPointer<StrategyDescriptor> m_strategy;
    QString m_created;
    std::optional<Norv::Base::Instant> m_createdWallClock;
    Norv::Base::Instant m_wallClockNow;
    QStringList m_symbols;
    QList<OrderLeg*> m_orders;
    Services::ExecSetStatus m_status = Services::ExecSetStatus::Running;
    bool m_closedAtBroker = false;
    std::optional<int> m_latencyMs;
    Norv::Base::Decimal m_volume;
    Figure m_pnl = Figure::Known(Norv::Base::Decimal());
    bool m_isExpanded = false;
    bool m_isSelected = false;
};

} // namespace Norv::Vorerev::App::ViewModels::Home
