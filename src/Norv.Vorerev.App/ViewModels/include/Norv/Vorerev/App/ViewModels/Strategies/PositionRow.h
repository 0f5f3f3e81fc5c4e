#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/Figure.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ObservableObject.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Platforms/Abstractions/QuoteTick.h"
#endif

#include <QColor>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace Norv::Vorerev::App::ViewModels::Strategies {

// One open leg order of the instance screen's positions table. The owner builds it from the
// order and its account, then updates the order's figures and status as they change; each
// update announces the texts it affects. Texts are computed when read; the translated ones
// follow the settings object's language switches by themselves. The broker's profit and the
// current price are live figures: older than their limit (SetStaleAfter) at the screen's last
// beat (AgeTo), the row is marked stale with the older one's age. Belongs to the UI thread.
class PositionRow final : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(bool IsLegA READ IsLegA CONSTANT)
    Q_PROPERTY(bool IsLegB READ IsLegB CONSTANT)
    Q_PROPERTY(bool IsLegC READ IsLegC CONSTANT)
    Q_PROPERTY(bool HasLegRole READ HasLegRole CONSTANT)
    Q_PROPERTY(QString Initial READ Initial WRITE SetInitial NOTIFY StoredValuesChanged)
    Q_PROPERTY(QColor Tint READ Tint WRITE SetTint NOTIFY StoredValuesChanged)
    Q_PROPERTY(QString AccountPrimaryDisplay READ AccountPrimaryDisplay CONSTANT)
    Q_PROPERTY(QString AccountSubText READ AccountSubText CONSTANT)
    Q_PROPERTY(QString PnlText READ PnlText NOTIFY PnlTextChanged)
    Q_PROPERTY(bool PnlIsPositive READ PnlIsPositive NOTIFY PnlIsPositiveChanged)
    Q_PROPERTY(Norv::Vorerev::App::FigureTone PnlTone READ PnlTone NOTIFY PnlIsPositiveChanged)
    Q_PROPERTY(bool IsLong READ IsLong CONSTANT)
    Q_PROPERTY(QString SideLabel READ SideLabel NOTIFY SideLabelChanged)
    Q_PROPERTY(QString TicketText READ TicketText NOTIFY TicketTextChanged)
    Q_PROPERTY(QString LotText READ LotText NOTIFY LotTextChanged)
    Q_PROPERTY(QString EntryText READ EntryText NOTIFY EntryTextChanged)
    Q_PROPERTY(QString CurrentText READ CurrentText NOTIFY CurrentTextChanged)
    Q_PROPERTY(QString SlippageText READ SlippageText NOTIFY SlippageTextChanged)
    Q_PROPERTY(bool SlippageIsImprovement READ SlippageIsImprovement NOTIFY SlippageIsImprovementChanged)
    Q_PROPERTY(bool SlippageIsAdverse READ SlippageIsAdverse NOTIFY SlippageIsAdverseChanged)
    Q_PROPERTY(bool CanCloseAtBroker READ CanCloseAtBroker NOTIFY CanCloseAtBrokerChanged)
    Q_PROPERTY(QString StatusText READ StatusText NOTIFY StatusTextChanged)
    Q_PROPERTY(QString StatusNote READ StatusNote NOTIFY StatusTextChanged)
    Q_PROPERTY(bool NeedsAttention READ NeedsAttention NOTIFY StatusTextChanged)
    Q_PROPERTY(bool IsCloseArmed READ IsCloseArmed WRITE SetIsCloseArmed NOTIFY IsCloseArmedChanged)
    Q_PROPERTY(bool IsStale READ IsStale NOTIFY IsStaleChanged)
    Q_PROPERTY(QString AgeText READ AgeText NOTIFY AgeTextChanged)
public:
    // The leg account as the instance binds it; an order on an account the instance does not
    // bind (IsBound false) shows its id and a neutral glyph.
    struct Account {
        bool IsBound = false;
        QString AccountId;
        QString Login;
        QString Server;
        QString Broker;
        QString Platform;
        QString ColorHex;
    };

    // The order's fixed facts.
    struct Order {
        LegRole Role = LegRole::None;
        QString Symbol;
        QString Side; // "BUY" or "SELL"
        int Digits = 5;
    };

    PositionRow(Account account, Order order, AppSettingsViewModel* settings, QObject* parent = nullptr);

    bool IsLegA() const { return m_order.Role == LegRole::LegA; }
    bool IsLegB() const { return m_order.Role == LegRole::LegB; }
    bool IsLegC() const { return m_order.Role == LegRole::LegC; }
    bool HasLegRole() const { return m_order.Role != LegRole::None; }

    // Plain stores: their NOTIFY is never raised.
    QString Initial() const { return m_initial; }
    void SetInitial(const QString& value) { m_initial = value; }
    QColor Tint() const { return m_tint; }
    void SetTint(const QColor& value) { m_tint = value; }

    QString AccountPrimaryDisplay() const;
    QString AccountSubText() const;
    // The account as messages name it beside a ticket: two brokers can hand out the same ticket.
    QString AccountName() const;
    QString PnlText() const;
    bool PnlIsPositive() const { return PnlTone() == FigureTone::Up; }
    FigureTone PnlTone() const { return FigureFormat::Tone(Pnl()); }
    bool IsLong() const { return m_order.Side == QLatin1String("BUY"); }
    QString SideLabel() const;
    QString TicketText() const;
    QString LotText() const;
    QString EntryText() const;
    QString CurrentText() const;
    QString SlippageText() const;
    bool SlippageIsImprovement() const;
    bool SlippageIsAdverse() const;
    // Every leg that may be open at its broker with a ticket and no close under way.
    bool CanCloseAtBroker() const;
    // "open · close refused · Market is closed", as every screen says it.
    QString StatusText() const;
    // The status where it says more than that the leg is open ("open · close refused · ..."),
    // else empty: the card shows it under the prices.
    QString StatusNote() const;
    bool NeedsAttention() const;
    bool IsCloseArmed() const { return m_isCloseArmed; }
    void SetIsCloseArmed(bool value);

    // ---- The order's changing values; each setter announces what it changes.
    LegRole Role() const { return m_order.Role; }
    const QString& Symbol() const { return m_order.Symbol; }
    const QString& AccountId() const { return m_account.AccountId; }
    std::int64_t Ticket() const { return m_ticket; }
    void SetTicket(std::int64_t value);
    const QString& BrokerOrderId() const { return m_brokerOrderId; }
    void SetBrokerOrderId(const QString& value);
    // The ledger's order status ("Pending", "Submitted", "Opened", "Closing", ...).
    const QString& Status() const { return m_status; }
    void SetStatus(const QString& value);
    // The broker's words of the leg's last refusal (open, close or modify), shown with its status.
    void SetFailureMessage(const QString& value);
    const QString& FailureMessage() const { return m_failureMessage; }
    Engine::OrderStatus LedgerStatus() const;
    // The fill: a row has its figures once both the price and the volume are known.
    void SetFill(std::optional<Norv::Base::Decimal> price, std::optional<Norv::Base::Decimal> volume);
    bool HasFill() const { return m_fillPrice.has_value() && m_fillVolume.has_value(); }
    const std::optional<Norv::Base::Decimal>& FillPrice() const { return m_fillPrice; }
    const std::optional<Norv::Base::Decimal>& FillVolume() const { return m_fillVolume; }
    // The closing-side price, read with the leg's quote at `readAt` (none: it does not age).
    void SetCurrentPrice(const Norv::Base::Decimal& value,
                         const std::optional<Norv::Base::Instant>& readAt = std::nullopt);
    Figure CurrentPrice() const;
    // The leg's profit as its broker reports it: not read without a fill or until it is read.
    Figure Pnl() const { return HasFill() ? m_pnl : Figure(); }
    void SetPnl(const Figure& value);
    // The fill's price difference against the request (positive is worse) and the symbol's
    // point size; slippage is shown only with both.
    void SetSlippage(std::optional<Norv::Base::Decimal> priceDifference, std::optional<Norv::Base::Decimal> pointSize);

    // How old its live figures may be before they are marked: the instance's quote age limit,
    // else the stale figure age. Announces what the change marks.
    void SetStaleAfter(const Norv::Base::TimeSpan& limit);
    // Stale at the last beat: the profit or the current price is; a row before its first beat
    // is not.
    bool IsStale() const;
    // The older stale figure's age ("52 s old"), else empty.
    QString AgeText() const;
    // The screen's beat: the figures' ages are judged at `now`; announces what changed.
    void AgeTo(const Norv::Base::Instant& now);
    // When the shown live figures were read (the profit's, the current price's).
    std::vector<std::optional<Norv::Base::Instant>> ReadTimes() const {
        return {Pnl().ReadAt(), CurrentPrice().ReadAt()};
    }

    // Announces the translated texts (side, lot, slippage).
    void RefreshLocalizedText();

signals:
    void StoredValuesChanged();
    void PnlTextChanged();
    void PnlIsPositiveChanged();
    void SideLabelChanged();
    void TicketTextChanged();
    void LotTextChanged();
    void EntryTextChanged();
    void CurrentTextChanged();
    void SlippageTextChanged();
    void SlippageIsImprovementChanged();
    void SlippageIsAdverseChanged();
    void CanCloseAtBrokerChanged();
    void StatusTextChanged();
    void IsCloseArmedChanged();
    void IsStaleChanged();
    void AgeTextChanged();

private:
    // The shown figures together: as old as the older of them.
    Figure Live() const;
    void RaiseAge(bool wasStale, const QString& wasAge);
    std::optional<Norv::Base::Decimal> SlippagePoints() const;
    QString Price(const Norv::Base::Decimal& value) const;
    void RaiseFigures();
    void RaiseSlippage();

    Account m_account;
    Order m_order;
    QPointer<AppSettingsViewModel> m_settings;
    QMetaObject::Connection m_languageLink;
    QString m_initial;
    QColor m_tint;
    std::int64_t m_ticket = 0;
    QString m_brokerOrderId;
    QString m_status;
    QString m_failureMessage;
    std::optional<Norv::Base::Decimal> m_fillPrice;
    std::optional<Norv::Base::Decimal> m_fillVolume;
    std::optional<Norv::Base::Decimal> m_currentPrice;  // none until a quote is read
    std::optional<Norv::Base::Instant> m_currentPriceAt;
    std::optional<Norv::Base::Instant> m_now;
    Norv::Base::TimeSpan m_staleAfter = Platforms::Abstractions::StaleFigureAge;
    Figure m_pnl;
    std::optional<Norv::Base::Decimal> m_slipDifference;
    std::optional<Norv::Base::Decimal> m_pointSize;
    bool m_isCloseArmed = false;
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
