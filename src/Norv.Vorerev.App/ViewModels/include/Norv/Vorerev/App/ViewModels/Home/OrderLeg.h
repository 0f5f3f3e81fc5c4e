#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Figure.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/App/Services/History/ExecutionHistoryRecords.h"
#endif

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace Norv::Vorerev::App::ViewModels::Home {

// One order of an execution set on the Home tab. A plain object: its values are set once when
// the row is built and every text is computed when read, so a language switch shows on the
// next read and announces nothing.
class OrderLeg : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Symbol READ Symbol CONSTANT)
    Q_PROPERTY(bool IsLegA READ IsLegA CONSTANT)
    Q_PROPERTY(bool IsLegB READ IsLegB CONSTANT)
    Q_PROPERTY(bool IsLegC READ IsLegC CONSTANT)
    Q_PROPERTY(QString RoleLabel READ RoleLabel CONSTANT)
    Q_PROPERTY(QString AccountPrimaryDisplay READ AccountPrimaryDisplay CONSTANT)
    Q_PROPERTY(QString AccountSubtitle READ AccountSubtitle CONSTANT)
    Q_PROPERTY(QString Initial READ Initial CONSTANT)
    Q_PROPERTY(QColor ColorBrush READ ColorBrush CONSTANT)
    Q_PROPERTY(QString TicketText READ TicketText CONSTANT)
    Q_PROPERTY(QString SideText READ SideText CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::PosSide PosSide READ PosSide CONSTANT)
    Q_PROPERTY(QString LotText READ LotText CONSTANT)
    Q_PROPERTY(QString PriceText READ PriceText CONSTANT)
    Q_PROPERTY(QString SlippageText READ SlippageText CONSTANT)
    Q_PROPERTY(bool SlippageIsImprovement READ SlippageIsImprovement CONSTANT)
    Q_PROPERTY(bool SlippageIsAdverse READ SlippageIsAdverse CONSTANT)
    Q_PROPERTY(QString FillMsText READ FillMsText CONSTANT)
    Q_PROPERTY(QString PnlText READ PnlText CONSTANT)
    Q_PROPERTY(bool PnlIsUp READ PnlIsUp CONSTANT)
    Q_PROPERTY(bool PnlIsDown READ PnlIsDown CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::FigureTone PnlTone READ PnlTone CONSTANT)
    Q_PROPERTY(QString StatusText READ StatusText CONSTANT)
public:
    using QObject::QObject;

    // ---- Stored values, set member by member when the row is built
    QString Symbol() const { return m_symbol; }
    void SetSymbol(const QString& value) { m_symbol = value; }
    QString Side() const { return m_side; }
    void SetSide(const QString& value) { m_side = value; }
    QString Ticket() const { return m_ticket; }
    void SetTicket(const QString& value) { m_ticket = value; }
    QString AccountId() const { return m_accountId; }
    void SetAccountId(const QString& value) { m_accountId = value; }
    QString Broker() const { return m_broker; }
    void SetBroker(const QString& value) { m_broker = value; }
    QString Platform() const { return m_platform; }
    void SetPlatform(const QString& value) { m_platform = value; }
    QString Login() const { return m_login; }
    void SetLogin(const QString& value) { m_login = value; }
    QString Server() const { return m_server; }
    void SetServer(const QString& value) { m_server = value; }
    QString ColorHex() const { return m_colorHex; }
    // Parses the colour once; the brush is reused on every read.
    void SetColorHex(const QString& value);
    LegRole Role() const { return m_role; }
    void SetRole(LegRole value) { m_role = value; }
    Norv::Base::Decimal Lot() const { return m_lot; }
    void SetLot(const Norv::Base::Decimal& value) { m_lot = value; }
    Norv::Base::Decimal Price() const { return m_price; }
    void SetPrice(const Norv::Base::Decimal& value) { m_price = value; }
    // A price difference; positive is against the order.
    Norv::Base::Decimal Slip() const { return m_slip; }
    void SetSlip(const Norv::Base::Decimal& value) { m_slip = value; }
    bool HasSlippage() const { return m_hasSlippage; }
    void SetHasSlippage(bool value) { m_hasSlippage = value; }
    std::optional<Norv::Base::Decimal> PointSize() const { return m_pointSize; }
    void SetPointSize(std::optional<Norv::Base::Decimal> value) { m_pointSize = value; }
    // Not read while the open is not confirmed; shows "—" then.
    std::optional<std::int32_t> FillMs() const { return m_fillMs; }
    void SetFillMs(std::optional<std::int32_t> value) { m_fillMs = value; }
    // The broker's profit of the leg; not read shows "—" in the neutral colour.
    const Figure& Pnl() const { return m_pnl; }
    void SetPnl(const Figure& value) { m_pnl = value; }
    Engine::OrderStatus Status() const { return m_status; }
    void SetStatus(Engine::OrderStatus value) { m_status = value; }
    // False for a leg that never filled: its price is only the requested one and shows "—".
    bool HasFillPrice() const { return m_hasFillPrice; }
    void SetHasFillPrice(bool value) { m_hasFillPrice = value; }
    // The broker's text of a refusal, shown with the leg's status.
    const std::optional<std::string>& FailureMessage() const { return m_failureMessage; }
    void SetFailureMessage(std::optional<std::string> value) { m_failureMessage = std::move(value); }
    bool ClosedAtBroker() const { return m_closedAtBroker; }
    void SetClosedAtBroker(bool value) { m_closedAtBroker = value; }
    AppSettingsViewModel* Settings() const { return m_settings; }
    // Set by the owning set row.
    void SetSettings(AppSettingsViewModel* settings) { m_settings = settings; }

    // ---- Computed on every read
    QString RoleLabel() const;
    bool IsLegA() const { return m_role == LegRole::LegA; }
    bool IsLegB() const { return m_role == LegRole::LegB; }
    bool IsLegC() const { return m_role == LegRole::LegC; }
    QString AccountPrimaryDisplay() const;
    QString Initial() const;
    QString AccountSubtitle() const;
    QColor ColorBrush() const { return m_colorBrush; }
    bool IsBuy() const;
    QString SideText() const;
    Norv::Vorerev::App::PosSide PosSide() const;
    QString PriceText() const;
    QString LotText() const;
    Norv::Base::Decimal SlippagePoints() const;
    bool SlippageIsAdverse() const;
    bool SlippageIsImprovement() const;
    QString SlippagePointText() const;
    QString SlippageText() const;
    QString FillMsText() const;
    QString PnlText() const;
    bool PnlIsUp() const;
    bool PnlIsDown() const;
    FigureTone PnlTone() const;
    QString TicketText() const;
    QString StatusText() const;

    // The account colour's brush: the parsed colour made opaque, grey 128 when unparsable.
    static QColor ParseColorBrush(const QString& hex);

private:
    QString m_symbol;
    QString m_side;
    QString m_ticket;
    QString m_accountId;
    QString m_broker;
    QString m_platform;
    QString m_login;
    QString m_server;
    QString m_colorHex;
    QColor m_colorBrush = ParseColorBrush(QString());
    LegRole m_role = LegRole::None;
    Norv::Base::Decimal m_lot;
    Norv::Base::Decimal m_price;
    Norv::Base::Decimal m_slip;
    bool m_hasSlippage = false;
    std::optional<Norv::Base::Decimal> m_pointSize;
    std::optional<std::int32_t> m_fillMs;
    Figure m_pnl;
    Engine::OrderStatus m_status = Engine::OrderStatus::Opened;
    bool m_hasFillPrice = true;
    std::optional<std::string> m_failureMessage;
    bool m_closedAtBroker = false;
    QPointer<AppSettingsViewModel> m_settings;
};

} // namespace Norv::Vorerev::App::ViewModels::Home
