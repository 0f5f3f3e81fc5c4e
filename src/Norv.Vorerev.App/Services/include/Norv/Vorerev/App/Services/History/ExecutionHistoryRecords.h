#pragma once

#include <QObject>
#include <QString>

// moc reads the two value types' properties only; the rest stays out of its way.
#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/Figure.h"
#include "Norv/Vorerev/Core/EnumNames.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>
#endif

namespace Norv::Vorerev::App::Services {

// The records of the execution history read model: plain values, built by the reader and
// never changed afterwards.

enum class ExecSide : std::int32_t { Buy = 0, Sell = 1 };
enum class ExecSetStatus : std::int32_t { Completed = 0, Running = 1, Partial = 2, Failed = 3 };

#ifndef Q_MOC_RUN
constexpr auto NameTable(ExecSide) {
    return Core::MakeEnumNames<ExecSide>({{ExecSide::Buy, "Buy"}, {ExecSide::Sell, "Sell"}});
}
constexpr auto NameTable(ExecSetStatus) {
    return Core::MakeEnumNames<ExecSetStatus>({{ExecSetStatus::Completed, "Completed"},
        {ExecSetStatus::Running, "Running"}, {ExecSetStatus::Partial, "Partial"}, {ExecSetStatus::Failed, "Failed"}});
}
#endif

// One broker account as the history shows it. Equality and hash cover the six members only;
// the derived texts follow from them. A value type in QML too (the account chips of a set).
struct ExecAccountRef {
    Q_GADGET
    Q_PROPERTY(QString ColorBrush READ ColorBrushText)
    Q_PROPERTY(QString AccountPrimaryDisplay READ AccountPrimaryDisplayText)
    Q_PROPERTY(QString Initial READ InitialText)

public:
    std::string Id;
    std::string Broker;    // company name, or the account id when the account has no stored record
    std::string Platform;  // upper case, may be empty
    std::string ColorHex;  // "#" and six hexadecimal digits
    std::string Login;
    std::string Server;
    // Still bound: the stored account is enabled, not removed. Not part of the identity.
    bool Bound = false;

    // Server, or Broker when Server is blank.
    std::string AccountPrimaryDisplay() const;
    // Login when Broker is blank or equals the primary display; Broker when Login is blank;
    // else Login + " · " + Broker.
    std::string AccountSubtitle() const;
    // The first character (code point) of the primary display; "?" when that is empty.
    std::string Initial() const;
    // The colour as "#AARRGGBB" text with full opacity; grey when ColorHex is not a colour.
    std::string ColorBrush() const;

    QString ColorBrushText() const { return QString::fromStdString(ColorBrush()); }
    QString AccountPrimaryDisplayText() const { return QString::fromStdString(AccountPrimaryDisplay()); }
    QString InitialText() const { return QString::fromStdString(Initial()); }

    // The members, then the derived texts.
    std::string ToString() const;

    friend bool operator==(const ExecAccountRef& a, const ExecAccountRef& b) noexcept {
        return a.Id == b.Id && a.Broker == b.Broker && a.Platform == b.Platform && a.ColorHex == b.ColorHex &&
               a.Login == b.Login && a.Server == b.Server;
    }
    friend std::ostream& operator<<(std::ostream& out, const ExecAccountRef& r) { return out << r.ToString(); }
};

// One strategy instance as the history shows it. In QML its Id is a plain store: written once
// when the record is made, never announced.
struct ExecStrategyRef {
    Q_GADGET
    Q_PROPERTY(QString Id READ IdText WRITE SetIdText)

public:
    std::string Id;
    std::string Name;
    std::string Kind;  // the type code, "Strategy" when the instance has none

    QString IdText() const { return QString::fromStdString(Id); }
    void SetIdText(const QString& id) { Id = id.toStdString(); }

    std::string ToString() const;

    friend bool operator==(const ExecStrategyRef&, const ExecStrategyRef&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ExecStrategyRef& r) { return out << r.ToString(); }
};

// One order (leg) of an execution set.
struct ExecOrderDto {
    std::string Ticket;   // the broker ticket; empty when the broker gave none (a refused open)
    std::string OrderId;  // the ledger id: with the set, the leg's identity
    std::string AccountId;
    std::string Broker;
    std::string Platform;
    std::string Login;
    std::string Server;
    std::string ColorHex;
    LegRole Role = LegRole::None;
    std::string Symbol;
    ExecSide Side = ExecSide::Buy;
    Norv::Base::Decimal Lot;
    Norv::Base::Decimal Px;  // fill price, else requested price, else 0
    std::int32_t ReqMs = 0;
    // From the order's creation to its confirmed open; not read while no open is confirmed.
    std::optional<std::int32_t> FillMs;
    Norv::Base::Decimal Slip;  // positive: filled worse than requested
    bool HasSlippage = false;
    // The broker's realised profit, rounded to cents; not read when none is stored.
    Figure Pnl;
    Norv::Base::Decimal Commission;
    Norv::Base::Decimal Swap;
    bool HasFeeBreakdown = false;
    // The leg's status as the ledger holds it; what a screen calls it is LegStatus's to say.
    Engine::OrderStatus Status = Engine::OrderStatus::Pending;
    // The ledger holds the leg's fill price. False for a leg that never filled (refused, or still
    // on its way), whose Px is only the requested price and is never shown as a fill.
    bool HasFillPrice = true;
    // The broker's refusal as the order's row keeps it: its kind and the broker's own text.
    std::optional<std::string> FailureCode;
    std::optional<std::string> FailureMessage;
    // Booked closed because its broker no longer lists it: no close price, no profit.
    bool ClosedAtBroker = false;
    std::string SetId;
    ExecStrategyRef Strategy;
    Norv::Base::Instant Created;
    std::string Route = "—";
    std::string OrderType = "market";
    std::string TimeInForce = "IOC";
    std::string Comment;
    std::optional<Norv::Base::Decimal> PointSize;
    std::optional<Norv::Base::Decimal> RequestedPrice;
    std::optional<Norv::Base::Decimal> ClosePrice;
    std::optional<Norv::Base::Instant> OpenSubmittedAt;
    std::optional<Norv::Base::Instant> OpenConfirmedAt;
    std::optional<Norv::Base::Instant> CloseSubmittedAt;
    std::optional<Norv::Base::Instant> CloseConfirmedAt;

    // The leg's account members, taken from the account as the history shows it.
    void SetAccount(const ExecAccountRef& account) {
        AccountId = account.Id;
        Broker = account.Broker;
        Platform = account.Platform;
        Login = account.Login;
        Server = account.Server;
        ColorHex = account.ColorHex;
    }

    std::string ToString() const;

    friend bool operator==(const ExecOrderDto&, const ExecOrderDto&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ExecOrderDto& r) { return out << r.ToString(); }
};

// One execution set with its legs.
struct ExecSetDto {
    std::string Id;
    ExecStrategyRef Strategy;
    Norv::Base::Instant Created;
    std::vector<std::string> Symbols;
    std::vector<ExecAccountRef> Accounts;
    std::vector<ExecOrderDto> Legs;
    Norv::Base::Decimal Volume;  // notional of the legs, never money
    // Realized: the closed legs' profit, commission and swap; not read while a leg may be open
    // or a closed one lacks its profit.
    Figure Pnl;
    // The slowest confirmed open of a leg; not read while no leg's open is confirmed.
    std::optional<std::int32_t> LatencyMs;
    ExecSetStatus Status = ExecSetStatus::Running;
    std::optional<Norv::Base::Decimal> CandidateBasisPoints;
    std::optional<Norv::Base::Decimal> EntryBasisPoints;
    std::optional<Norv::Base::Decimal> ExitBasisPoints;
    std::optional<Norv::Base::Instant> OpenSubmittedAt;
    std::optional<Norv::Base::Instant> OpenConfirmedAt;
    std::optional<Norv::Base::Instant> CloseSubmittedAt;
    std::optional<Norv::Base::Instant> CloseConfirmedAt;
    std::string LedgerStatus = {};  // the set's status as stored
    // A leg of the set was closed by its broker without figures: the set says so too.
    bool ClosedAtBroker = false;

    std::string ToString() const;

    friend bool operator==(const ExecSetDto&, const ExecSetDto&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ExecSetDto& r) { return out << r.ToString(); }
};

// What one load asks for. MaxSets 0 or below returns no set.
struct ExecutionLogQuery {
    std::optional<Norv::Base::Instant> Since;  // sets before it are left out; equal is kept
    std::int32_t MaxSets = 0;
    std::optional<std::string> AccountId;      // empty or absent: every account
    std::optional<std::string> InstanceId = std::nullopt;  // set: only this instance's sets, however old

    std::string ToString() const;

    friend bool operator==(const ExecutionLogQuery&, const ExecutionLogQuery&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ExecutionLogQuery& r) { return out << r.ToString(); }
};

struct ExecutionLogSnapshot {
    std::vector<ExecAccountRef> Accounts;
    std::vector<ExecStrategyRef> Strategies;
    std::vector<ExecSetDto> Sets;
    std::vector<ExecOrderDto> Orders;  // newest first across every set

    std::string ToString() const;

    friend bool operator==(const ExecutionLogSnapshot&, const ExecutionLogSnapshot&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ExecutionLogSnapshot& r) { return out << r.ToString(); }
};

} // namespace Norv::Vorerev::App::Services

#ifndef Q_MOC_RUN
template<>
struct std::hash<Norv::Vorerev::App::Services::ExecAccountRef> {
    std::size_t operator()(const Norv::Vorerev::App::Services::ExecAccountRef& r) const noexcept;
};
#endif
