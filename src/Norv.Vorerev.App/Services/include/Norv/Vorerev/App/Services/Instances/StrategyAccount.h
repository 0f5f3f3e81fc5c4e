/*
 * Presents one trading account and its live figures to QML as the properties of a Qt object. The
 * identity has to be complete before QML binds to the chip, because those properties are declared
 * CONSTANT; the live figures may move later, and their notify signals make QML call the READ
 * getter again. C++ callers use the typed getters, while the Text and Value getters turn the same
 * fields into strings and variants for QML. The leg flags, platform label and brush are derived
 * from the identity fields and so have no signals of their own.
 */
#pragma once

#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#endif
#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/ObservableObject.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace Norv::Vorerev::App::Services {

// The chip of one leg's account on a strategy row (and an account choice of the wizard). The
// identity members are set while it is built; the live figures change through their setters,
// on the UI thread, each announcing only a change. Decimal figures reach QML as their
// invariant text.
class StrategyAccount final : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(QString AccountId READ AccountId CONSTANT)
    Q_PROPERTY(QVariant Login READ LoginValue CONSTANT)
    Q_PROPERTY(QString BrokerName READ BrokerName CONSTANT)
    Q_PROPERTY(QString Platform READ Platform CONSTANT)
    Q_PROPERTY(QString Server READ Server CONSTANT)
    Q_PROPERTY(QString ColorHex READ ColorHex CONSTANT)
    Q_PROPERTY(int Leg READ Leg CONSTANT)
    Q_PROPERTY(int Leverage READ Leverage NOTIFY LeverageChanged)
    Q_PROPERTY(Norv::Vorerev::App::ConnState Conn READ Conn NOTIFY ConnChanged)
    Q_PROPERTY(QString Balance READ BalanceText NOTIFY BalanceChanged)
    Q_PROPERTY(QString Equity READ EquityText NOTIFY EquityChanged)
    Q_PROPERTY(QString Margin READ MarginText NOTIFY MarginChanged)
    Q_PROPERTY(QString FreeMargin READ FreeMarginText NOTIFY FreeMarginChanged)
    Q_PROPERTY(QVariant MarginLevel READ MarginLevelValue NOTIFY MarginLevelChanged)
    Q_PROPERTY(QVariant PingMs READ PingMsValue NOTIFY PingMsChanged)
    Q_PROPERTY(QString AccountPrimaryDisplay READ AccountPrimaryDisplay CONSTANT)
    Q_PROPERTY(QString AccountIdDisplay READ AccountIdDisplay CONSTANT)
    Q_PROPERTY(QString AccountSecondaryDisplay READ AccountSecondaryDisplay CONSTANT)
    Q_PROPERTY(QString AccountPickerDisplay READ AccountPickerDisplay CONSTANT)
    Q_PROPERTY(QString Initial READ Initial CONSTANT)
    Q_PROPERTY(QString LegLabel READ LegLabel CONSTANT)
    Q_PROPERTY(bool IsLegA READ IsLegA CONSTANT)
    Q_PROPERTY(bool IsLegB READ IsLegB CONSTANT)
    Q_PROPERTY(bool IsLegC READ IsLegC CONSTANT)
    Q_PROPERTY(QString PlatformLabel READ PlatformLabel CONSTANT)
    Q_PROPERTY(QString ColorBrush READ ColorBrush CONSTANT)
public:
    // With a parent, Qt deletes the chip when the parent goes, so a pointer kept elsewhere must
    // not be used after that.
    explicit StrategyAccount(QObject* parent = nullptr);

    // Identity, set while the chip is built (no announcement).
    QString AccountId() const { return m_accountId; }
    void SetAccountId(const QString& value) { m_accountId = value; }
    const std::optional<QString>& Login() const { return m_login; }
    // An account without a login gives an invalid QVariant, which QML sees as undefined rather
    // than as an empty text.
    QVariant LoginValue() const { return m_login ? QVariant(*m_login) : QVariant(); }
    void SetLogin(std::optional<QString> value) { m_login = std::move(value); }
    QString BrokerName() const { return m_brokerName; }
    void SetBrokerName(const QString& value) { m_brokerName = value; }
    QString Platform() const { return m_platform; }
    void SetPlatform(const QString& value) { m_platform = value; }
    QString Server() const { return m_server; }
    void SetServer(const QString& value) { m_server = value; }
    QString ColorHex() const { return m_colorHex; }
    void SetColorHex(const QString& value) { m_colorHex = value; }
    int Leg() const { return m_leg; }
    // Stored unchecked: 1, 2 and 3 mean legs A, B and C, and with another number, such as 0,
    // IsLegA, IsLegB and IsLegC are all false.
    void SetLeg(int value) { m_leg = value; }

    // Live figures.
    int Leverage() const { return m_leverage; }
    void SetLeverage(int value);
    ConnState Conn() const { return m_conn; }
    void SetConn(ConnState value);
    // Refers to the chip's own field, so a caller that wants to compare old with new must copy it
    // before the next SetBalance.
    const Norv::Base::Decimal& Balance() const { return m_balance; }
    void SetBalance(const Norv::Base::Decimal& value);
    const Norv::Base::Decimal& Equity() const { return m_equity; }
    void SetEquity(const Norv::Base::Decimal& value);
    const Norv::Base::Decimal& Margin() const { return m_margin; }
    void SetMargin(const Norv::Base::Decimal& value);
    const Norv::Base::Decimal& FreeMargin() const { return m_freeMargin; }
    void SetFreeMargin(const Norv::Base::Decimal& value);
    const std::optional<Norv::Base::Decimal>& MarginLevel() const { return m_marginLevel; }
    void SetMarginLevel(const std::optional<Norv::Base::Decimal>& value);
    const std::optional<int>& PingMs() const { return m_pingMs; }
    void SetPingMs(const std::optional<int>& value);

    // A QML number is a double, so passing the decimal as text keeps its digits exact.
    QString BalanceText() const { return QString::fromStdString(m_balance.ToString()); }
    QString EquityText() const { return QString::fromStdString(m_equity.ToString()); }
    QString MarginText() const { return QString::fromStdString(m_margin.ToString()); }
    QString FreeMarginText() const { return QString::fromStdString(m_freeMargin.ToString()); }
    QVariant MarginLevelValue() const;
    // No measurement gives an invalid QVariant, which keeps it apart from a measured 0 ms.
    QVariant PingMsValue() const { return m_pingMs ? QVariant(*m_pingMs) : QVariant(); }

    // Derived.
    QString AccountPrimaryDisplay() const;
    QString AccountIdDisplay() const;
    // Forwards to AccountIdDisplay, so a change to that text shows in both properties.
    QString AccountSecondaryDisplay() const { return AccountIdDisplay(); }
    QString AccountPickerDisplay() const;
    QString Initial() const;
    QString LegLabel() const;
    bool IsLegA() const { return m_leg == 1; }
    bool IsLegB() const { return m_leg == 2; }
    bool IsLegC() const { return m_leg == 3; }
    QString PlatformLabel() const { return m_platform.toUpper(); }
    // "#AARRGGBB" at full opacity for QML's color; opaque grey when ColorHex is no colour.
    QString ColorBrush() const;

    // "#FF" + the six digits of "#RRGGBB" (an alpha given as "#AARRGGBB" is dropped), else
    // "#FF808080".
    static QString BrushOf(const QString& colorHex);

signals:
    // The signals carry no value; each name must match the NOTIFY entry of its property, or moc's
    // generated code will not compile.
    void LeverageChanged();
    void ConnChanged();
    void BalanceChanged();
    void EquityChanged();
    void MarginChanged();
    void FreeMarginChanged();
    void MarginLevelChanged();
    void PingMsChanged();

private:
    // T is deduced from both field and value, so their types must match exactly: a plain int
    // offered for the optional m_pingMs does not compile.
    template<class T>
    bool Change(T& field, const T& value, const char* name);

    QString m_accountId;
    std::optional<QString> m_login;
    QString m_brokerName;
    QString m_platform;
    QString m_server;
    QString m_colorHex;
    int m_leg = 1;
    int m_leverage = 0;
    // A new chip reads as Online until SetConn says otherwise, so whoever builds one for a
    // disconnected account has to set it.
    ConnState m_conn = ConnState::Online;
    Norv::Base::Decimal m_balance;
    Norv::Base::Decimal m_equity;
    Norv::Base::Decimal m_margin;
    Norv::Base::Decimal m_freeMargin;
    std::optional<Norv::Base::Decimal> m_marginLevel;
    std::optional<int> m_pingMs;
    // The brush is kept for the text it was built from.
    mutable QString m_brushSource;
    mutable QString m_brush;
    // Tells a brush not yet built from one built for an empty ColorHex, since m_brushSource is
    // empty in both cases.
    mutable bool m_brushBuilt = false;
};

} // namespace Norv::Vorerev::App::Services
