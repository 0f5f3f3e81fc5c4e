/*
 * Carries out order work against the MT4 library: it lists symbols, checks an order before it is
 * sent, then sends, changes or closes it and turns the answer into the platform's result types.
 * The static rules at the top translate codes and test broker limits without touching a
 * connection; the Impl methods below read live data and feed it to them. Each changing call takes
 * the order connection first, reads what it needs, and only then starts a worker, which it waits
 * for no longer than the caller's time-out. The stamps on sent and closed orders teach a shared
 * broker clock, and the search for an order whose send timed out relies on it. Results keep apart
 * a request that was refused and one whose outcome is unknown, and callers depend on that
 * difference.
 */
#include "AdapterImpl.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/Core/PlatformException.h"

#include "VorerevAPI/MT4Server/ServerTimeoutException.h"
#include "VorerevAPI/MT4Server/VUtf.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Norv::Vorerev::Platforms::Mt4 {

using Abstractions::CloseOrderResult;
using Abstractions::ModifyOrderTpSlResult;
using Abstractions::ModifyOrderTpSlStatus;
using Abstractions::OrderSide;
using Abstractions::OrderType;
using Abstractions::PlatformSymbolInfo;
using Abstractions::PlatformSymbolTradeMode;
using Base::Decimal;
using Base::Instant;
using Base::TimeSpan;
using Core::PlatformException;

namespace {

// Lots are binary doubles, so the listed size of an order may differ from the requested one in the
// last digits. The margin absorbs that yet stays far below a lot step such as 0.01.
constexpr double ReconcileVolumeTolerance = 1e-7;
// Trailing send code: ask the library for progress events of this request.
constexpr int SendFlags = 8;

// Zero, negative, infinite and NaN values count as not given. With a = 0 and b = 0.0001 the answer
// is 0.0001; with neither usable the caller must supply its own default.
std::optional<double> FirstPositive(double a, double b) {
    if (std::isfinite(a) && a > 0) return a;
    if (std::isfinite(b) && b > 0) return b;
    return std::nullopt;
}

// A code outside 0 to 4 becomes Unknown instead of failing, so one odd symbol does not stop the
// listing of the others.
PlatformSymbolTradeMode MapTradeMode(int code) noexcept {
    switch (code) {
    case 0: return PlatformSymbolTradeMode::Disabled;
    case 1: return PlatformSymbolTradeMode::CloseOnly;
    case 2: return PlatformSymbolTradeMode::FullAccess;
    case 3: return PlatformSymbolTradeMode::LongOnly;
    case 4: return PlatformSymbolTradeMode::ShortOnly;
    default: return PlatformSymbolTradeMode::Unknown;
    }
}

bool ContainsIgnoreCase(std::string_view text, std::string_view part) {
    const auto lowerText = Base::ToLowerAscii(text);
    return lowerText.find(Base::ToLowerAscii(part)) != std::string::npos;
}

std::string DoubleText(double value) { return Base::FormatNumber(value, ""); }

// A blank text is replaced, so that a refusal carries a readable reason. The two margin figures
// stay empty when the order is refused before they are known.
Mt4OrderPreflightResult RejectPreflight(const std::string& text, Instant at, std::optional<Decimal> required,
                                        std::optional<Decimal> free) {
    return Mt4OrderPreflightResult{false, Base::IsBlank(text) ? std::string("MT4 order preflight rejected.") : text, at,
                                   required, free};
}

// The result factories refuse a blank text; a failure without one still needs a rejection.
std::string RejectionText(const std::exception_ptr& error) {
    auto text = ExceptionText(error);
    return Base::IsBlank(text) ? std::string("MT4 request failed.") : text;
}

// The name in the extended record wins over the fallback, and both are trimmed. An empty result
// means that no name was found, and GetSymbols leaves such a symbol out.
std::string ResolveSymbolName(const MT::SymbolInfo& info, const std::optional<std::string>& fallback) {
    if (info.Ex) {
        const auto decoded = MT::VUtf::ToString(info.Ex->Name, 0);
        if (!Base::IsBlank(decoded)) {
            return std::string(Base::Trim(decoded));
        }
    }
    return fallback ? std::string(Base::Trim(*fallback)) : std::string();
}

// Failures that say nothing of whether a request that was under way reached the broker.
bool MayHaveLeft(MT::ServerErrorCode code) noexcept {
    // CloseOrder passes any other code on as the broker's own refusal, so adding or removing a
    // code here moves failures between Unknown and Rejected.
    return code == MT::ServerErrorCode::NotConnected || code == MT::ServerErrorCode::Timeout ||
           code == MT::ServerErrorCode::ProtocolError;
}

// The pointer looks into the caller's vector and is good only while that vector lives unchanged,
// which is why the callers copy the order before going on. A ticket that is not listed gives
// nullptr.
const MT::Order* FindOrder(const std::vector<MT::Order>& orders, int ticket) {
    const auto it = std::find_if(orders.begin(), orders.end(), [ticket](const MT::Order& o) { return o.Ticket == ticket; });
    return it == orders.end() ? nullptr : &*it;
}

} // namespace

// ---- rules ----

int Mt4ApiAdapter::MapOrderType(OrderSide side, OrderType type) {
    if (side == OrderSide::Buy || side == OrderSide::Sell) {
        // The codes come in pairs, buy even and sell one higher: a sell limit is 2 + 1 = 3 and a
        // buy stop is 4 + 0 = 4. A side or type outside these pairs falls through to the
        // exception.
        const int sell = side == OrderSide::Sell ? 1 : 0;
        switch (type) {
        case OrderType::Market: return 0 + sell;
        case OrderType::Limit: return 2 + sell;
        case OrderType::Stop: return 4 + sell;
        default: break;
        }
    }
    throw PlatformException("Unsupported MT4 order type '" + Abstractions::ToString(type) + "'.");
}

OrderSide Mt4ApiAdapter::MapOrderSide(int code) noexcept {
    // The sell codes are the odd ones that MapOrderType produces. Every other code, even an
    // unfamiliar one, reads as Buy, since this function has no way to report a failure.
    return code == 1 || code == 3 || code == 5 ? OrderSide::Sell : OrderSide::Buy;
}

OrderType Mt4ApiAdapter::MapSnapshotOrderType(int code) noexcept {
    // The reverse of the pairs in MapOrderType. Codes 2 and 3 are not tested by name: they reach
    // the last line together with any code that is not in the table, and come out as Limit.
    if (code == 0 || code == 1) return OrderType::Market;
    if (code == 4 || code == 5) return OrderType::Stop;
    return OrderType::Limit;
}

// A missing id and one that cannot be parsed both give nullopt. Modify and close answer that with
// OrderNotFound before they ask for the open orders.
std::optional<std::int32_t> Mt4ApiAdapter::TryParseTicket(const std::optional<std::string>& text) noexcept {
    if (!text) {
        return std::nullopt;
    }
    try {
        return ParseInvariantInt32(*text);
    } catch (...) {
        return std::nullopt;
    }
}

Abstractions::OrderCloseReason Mt4ApiAdapter::ParseCloseReason(const std::optional<std::string>& comment) noexcept {
    using Abstractions::OrderCloseReason;
    // A position closed without any comment counts as closed by the user.
    if (Base::IsBlank(comment)) {
        return OrderCloseReason::User;
    }
    // Lowering the text builds a new string and may throw, which would end the program in a
    // noexcept function; the handler lets such a failure end as User.
    try {
        const auto lower = Base::ToLowerAscii(*comment);
        // The tags may stand anywhere in the comment and in any letter case. The first test that
        // matches wins, so a text holding both [so] and [sl] is reported as Liquidation.
        if (lower.find("[so]") != std::string::npos) return OrderCloseReason::Liquidation;
        if (lower.find("[sl]") != std::string::npos) return OrderCloseReason::StopLoss;
        if (lower.find("[tp]") != std::string::npos) return OrderCloseReason::TakeProfit;
        if (lower.find("[expiration]") != std::string::npos) return OrderCloseReason::Expired;
    } catch (...) {
    }
    return OrderCloseReason::User;
}

std::optional<Decimal> Mt4ApiAdapter::ConvertOptionalPrice(double price) {
    // MT4 writes an absent price as 0, so zero means none rather than a price. Negative values are
    // kept. CloseOrder relies on the empty result to fall back to the price it asked for.
    if (!std::isfinite(price) || price == 0) {
        return std::nullopt;
    }
    return ToDecimal(price);
}

std::string Mt4ApiAdapter::ResolveCurrency(std::string_view accountCurrency) {
    // A blank account currency becomes USD, so callers do not have to handle an empty code.
    return Base::IsBlank(accountCurrency) ? std::string("USD") : std::string(Base::Trim(accountCurrency));
}

Decimal Mt4ApiAdapter::CalculatePoint(int digits) {
    // Without usable digits the point is taken as 0.01, that is 1 with a scale of 2.
    if (digits <= 0) {
        return Decimal::FromParts(1, 0, 0, false, 2);
    }
    // Builds 1 with the given number of decimals, so 5 digits give 0.00001 exactly. The cap keeps
    // the scale within what Decimal can hold.
    return Decimal::FromParts(1, 0, 0, false, std::min(digits, Decimal::MaxScale));
}

bool Mt4ApiAdapter::IsVolumeAlignedToStep(const Decimal& volume, const Decimal& step) {
    // A step of zero or less means that there is no step rule, and it also keeps the division
    // below from dividing by zero.
    if (step <= Decimal()) {
        return true;
    }
    // The volume is aligned when the quotient is whole: 0.3 / 0.1 = 3 passes, 0.15 / 0.1 = 1.5
    // does not. Decimal matters here, because in binary doubles 0.3 / 0.1 comes out just under 3.
    // Steps are counted from zero, not from the minimum volume.
    const auto ratio = volume / step;
    return Decimal::Truncate(ratio) == ratio;
}

PlatformSymbolInfo Mt4ApiAdapter::MapSymbolInfo(const std::string& name, const MT::SymbolInfo& info,
                                                const std::optional<MT::ConGroupSec>& group, bool inTradeSession) {
    // The trade mode exists only in the extended record, so a symbol without one cannot be mapped.
    // Callers must be ready for this exception.
    if (!info.Ex) {
        throw Base::InvalidOperationException("MT4 symbol '" + name + "' has no extended symbol record.");
    }
    const auto& ex = *info.Ex;
    PlatformSymbolInfo mapped;
    mapped.Symbol = Core::Symbol(name);
    // Modes 2, 3 and 4 each allow opening in at least one direction; the direction itself is
    // checked in ValidateOrderPreflight. Absent group data does not forbid trading, whereas a
    // group with either flag at zero does.
    mapped.IsTradeAllowed = (ex.TradeMode == 2 || ex.TradeMode == 3 || ex.TradeMode == 4) &&
                            (!group || (group->Show != 0 && group->Trade != 0));
    // The plain record comes first and the extended one fills in. Zero counts as not given, so 0
    // in the first and 5 in the second yields 5.
    mapped.Digits = info.Digits >= 1 ? info.Digits : (ex.Digits >= 1 ? ex.Digits : 0);
    const auto point = FirstPositive(info.Point, ex.Point);
    // Derived from the digits only when neither record has a usable point, so Digits has to be set
    // before this line.
    mapped.Point = point ? ToDecimal(*point) : CalculatePoint(mapped.Digits);
    const auto contractSize = FirstPositive(info.ContractSize, ex.ContractSize);
    mapped.ContractSize = contractSize ? ToDecimal(*contractSize) : Decimal(1);
    const Decimal hundred(100);
    // Group lot limits are stored in hundredths of a lot: LotMin 1 becomes 0.01 and LotMax 5000
    // becomes 50. Dividing as Decimal keeps the step exact for the alignment test. Without group
    // data the limits are 0.01 to 100 lots in steps of 0.01.
    mapped.VolumeMin = group && group->LotMin > 0 ? Decimal(group->LotMin) / hundred : Decimal::Parse("0.01");
    mapped.VolumeMax = group && group->LotMax > 0 ? Decimal(group->LotMax) / hundred : Decimal(100);
    mapped.VolumeStep = group && group->LotStep > 0 ? Decimal(group->LotStep) / hundred : Decimal::Parse("0.01");
    // Both levels are counts of points, not prices; they must be multiplied by Point before use,
    // as ValidateStopsLevel does. Neither record having a value gives 0, which means no limit.
    mapped.StopLevelPoints = info.StopsLevel > 0 ? info.StopsLevel : (ex.StopsLevel >= 1 ? ex.StopsLevel : 0);
    mapped.FreezeLevelPoints = info.FreezeLevel > 0 ? info.FreezeLevel : (ex.FreezeLevel >= 1 ? ex.FreezeLevel : 0);
    if (std::isfinite(ex.MarginFigure) && ex.MarginFigure > 0) {
        mapped.MarginRequired = ToDecimal(ex.MarginFigure);
    }
    mapped.IsInTradeSession = inTradeSession;
    mapped.TradeMode = MapTradeMode(ex.TradeMode);
    mapped.MarginCurrency = std::string(Base::Trim(info.MarginCurrency));
    mapped.ProfitCurrency = std::string(Base::Trim(info.ProfitCurrency));
    return mapped;
}

std::optional<std::string> Mt4ApiAdapter::ValidateOrderPreflight(const PlatformSymbolInfo& info,
                                                                 const std::optional<MT::ConGroupSec>& group,
                                                                 OrderSide side, const Decimal& volume) {
    // The checks run from the broadest cause to the narrowest and the first refusal is returned,
    // so a hidden symbol is reported as hidden even when the volume is wrong too. No value means
    // that the order passed.
    if (group) {
        if (group->Show == 0) return "Symbol is hidden for this account group.";
        if (group->Trade == 0) return "Vorerev is disabled for this account group.";
    }
    // This flag is also true when the session could not be probed, so the refusal appears only
    // after a probe that answered no.
    if (!info.IsInTradeSession) return "Market is closed.";
    switch (info.TradeMode) {
    case PlatformSymbolTradeMode::Disabled: return "Symbol trading is disabled.";
    case PlatformSymbolTradeMode::CloseOnly: return "Symbol is close-only.";
    case PlatformSymbolTradeMode::LongOnly:
        if (side == OrderSide::Sell) return "Symbol only allows buy orders.";
        break;
    case PlatformSymbolTradeMode::ShortOnly:
        if (side == OrderSide::Buy) return "Symbol only allows sell orders.";
        break;
    // FullAccess and Unknown do not refuse by themselves and go on to the volume checks.
    default: break;
    }
    const Decimal zero;
    // A limit of zero or less is treated as not set. The bounds themselves are allowed: with a
    // minimum of 0.01 an order of 0.01 passes and 0.005 is refused.
    if (info.VolumeMin > zero && volume < info.VolumeMin) {
        return "Volume is below broker minimum " + info.VolumeMin.ToString() + ".";
    }
    if (info.VolumeMax > zero && volume > info.VolumeMax) {
        return "Volume is above broker maximum " + info.VolumeMax.ToString() + ".";
    }
    if (info.VolumeStep > zero && !IsVolumeAlignedToStep(volume, info.VolumeStep)) {
        return "Volume must align to broker step " + info.VolumeStep.ToString() + ".";
    }
    return std::nullopt;
}

std::optional<std::string> Mt4ApiAdapter::ValidateStopsLevel(int typeCode, double bid, double ask, int stopsLevelPoints,
                                                             double point, const std::optional<Decimal>& takeProfit,
                                                             const std::optional<Decimal>& stopLoss) {
    // Without a stop level or a point there is no distance to compare with, so nothing is refused.
    if (stopsLevelPoints <= 0 || point <= 0) {
        return std::nullopt;
    }
    const double distance = stopsLevelPoints * point;
    const auto suffix = " (stop level = " + std::to_string(stopsLevelPoints) + " points).";
    // A buy is closed at the bid, so its levels are measured from there. With 20 points of 0.00001
    // the distance is 0.0002: at a bid of 1.10000 a take profit of 1.10010 is only 0.0001 away and
    // is refused. A level on the wrong side gives a negative gap and is refused as well.
    if (typeCode == 0) {
        if (takeProfit && distance > takeProfit->ToDouble() - bid) {
            return "TP " + DoubleText(takeProfit->ToDouble()) + " too close to bid " + DoubleText(bid) + suffix;
        }
        if (stopLoss && distance > bid - stopLoss->ToDouble()) {
            return "SL " + DoubleText(stopLoss->ToDouble()) + " too close to bid " + DoubleText(bid) + suffix;
        }
    } else if (typeCode == 1) {
        // A sell is closed at the ask, so the signs are mirrored: the take profit must lie below
        // the ask and the stop loss above it.
        if (takeProfit && distance > ask - takeProfit->ToDouble()) {
            return "TP " + DoubleText(takeProfit->ToDouble()) + " too close to ask " + DoubleText(ask) + suffix;
        }
        if (stopLoss && distance > stopLoss->ToDouble() - ask) {
            return "SL " + DoubleText(stopLoss->ToDouble()) + " too close to ask " + DoubleText(ask) + suffix;
        }
    }
    // Pending orders, codes 2 to 5, reach this point unchecked, because their levels relate to the
    // entry price, which is not passed in.
    return std::nullopt;
}

// ---- symbols ----

std::optional<MT::ConGroupSec> Mt4ApiAdapter::Impl::TryGetSymbolGroupParams(MT::QuoteClient& client,
                                                                           const std::string& symbol) const {
    // Group data only refines the checks, so a failure to read it is the same as having none:
    // MapSymbolInfo then uses its default volume limits and the group's own refusals are skipped.
    try {
        const auto info = client.GetSymbolInfo(symbol);
        if (!info.Ex) {
            return std::nullopt;
        }
        return client.GetGroupSecurity(info.Ex->SecurityIndex);
    } catch (...) {
        return std::nullopt;
    }
}

bool Mt4ApiAdapter::Impl::TryProbeTradeSession(MT::QuoteClient& client, const std::string& symbol) {
    try {
        // Cancellation has to leave through its own handler; otherwise the general one would turn
        // it into an answer about the session.
        return client.IsTradeSession(symbol);
    } catch (const Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        return AssumeInSession(std::current_exception(), symbol);
    }
}

bool Mt4ApiAdapter::Impl::AssumeInSession(const std::exception_ptr& failure, const std::string& symbol) {
    // A probe that fails says nothing about the market, so it must not block an order.
    // PreflightOrderCore uses the same rule for its combined probe, which keeps the log entry and
    // the answer alike in both places.
    m_logger->LogDebug(AdapterEvents::TradeSessionProbeUnavailable, failure,
                       "MT4 trade session probe is unavailable for symbol '{Symbol}'.", symbol);
    return true;
}

std::vector<PlatformSymbolInfo> Mt4ApiAdapter::Impl::GetSymbols(std::stop_token token) {
    Base::ThrowIfCancellationRequested(token);
    const auto connection = RequireQuoteClient();
    auto& client = *connection->Quote;
    // The keys ignore case, so names that differ only in case share one entry, in which the later
    // record wins. The map also gives the returned list its order by name.
    std::map<std::string, PlatformSymbolInfo, Base::CaseInsensitiveLess> table;

    const auto add = [&](const MT::SymbolInfo& info, const std::optional<std::string>& fallback) {
        const auto name = ResolveSymbolName(info, fallback);
        if (Base::IsBlank(name)) {
            return;
        }
        // Stays empty when the lookup below fails; the symbol is still listed, with the default
        // volume limits.
        std::optional<MT::ConGroupSec> group;
        try {
            // The security index is taken from a fresh lookup by name, not from the record at
            // hand, so a failed lookup costs only the group data and not the symbol.
            const auto lookup = client.GetSymbolInfo(name);
            if (!lookup.Ex) {
                throw Base::InvalidOperationException("MT4 symbol '" + name + "' has no extended symbol record.");
            }
            group = client.GetGroupSecurity(lookup.Ex->SecurityIndex);
        } catch (const Base::OperationCanceledException&) {
            throw;
        } catch (...) {
            m_logger->LogDebug(AdapterEvents::SymbolGroupParamsUnavailable, std::current_exception(),
                               "MT4 group parameters are unavailable for symbol '{Symbol}'.", name);
        }
        const bool inSession = TryProbeTradeSession(client, name);
        table.insert_or_assign(name, Mt4ApiAdapter::MapSymbolInfo(name, info, group, inSession));
    };

    for (const auto& info : client.SymbolsInfo()) {
        Base::ThrowIfCancellationRequested(token);
        add(info, std::nullopt);
    }
    // Asking symbol by symbol is the fallback for a bulk list that gave no usable entry. A single
    // named record in the bulk list is enough to skip it.
    if (table.empty()) {
        for (const auto& name : client.Symbols()) {
            Base::ThrowIfCancellationRequested(token);
            if (Base::IsBlank(name)) {
                continue;
            }
            // A symbol that cannot be read is logged and passed over, so it does not cost the
            // caller the rest of the list.
            try {
                add(client.GetSymbolInfo(name), name);
            } catch (const Base::OperationCanceledException&) {
                throw;
            } catch (...) {
                m_logger->LogDebug(AdapterEvents::SymbolInfoSkipped, std::current_exception(),
                                   "Skipping MT4 symbol '{Symbol}' because symbol info could not be read.", name);
            }
        }
    }
    std::vector<PlatformSymbolInfo> symbols;
    symbols.reserve(table.size());
    for (auto& [name, info] : table) {
        // The records can be moved out because the table is not used again.
        symbols.push_back(std::move(info));
    }
    return symbols;
}

// ---- preflight ----

Mt4OrderPreflightResult Mt4ApiAdapter::Impl::PreflightOrder(const Mt4OrderSubmitRequest& request,
                                                            std::stop_token token) {
    Base::ThrowIfCancellationRequested(token);
    // The connection is fetched once and handed on, so that all the checks question the same
    // client.
    const auto connection = RequireQuoteClient();
    return PreflightOrderCore(connection, request, std::move(token));
}

Mt4OrderPreflightResult Mt4ApiAdapter::Impl::PreflightOrderCore(const std::shared_ptr<AdapterConnection>& connection,
                                                                const Mt4OrderSubmitRequest& request,
                                                                std::stop_token token) {
    // Past this point a failure becomes a refusal with its text; cancellation is the exception the
    // handlers let through. A caller can therefore treat a returned result as a full answer.
    MT::QuoteClient& client = *connection->Quote;
    const auto at = request.RequestedAt;
    const auto symbol = request.Symbol.ToString();
    try {
        if (client.AccountMode() == 1) {
            return RejectPreflight("Account is a read-only (investor) login; it cannot place orders.", at, {}, {});
        }
        // The trading flag is consulted only when the account has a currency. With a blank one the
        // check is skipped instead of refusing the order on it.
        if (!Base::IsBlank(client.AccountCurrency()) && !client.IsTradeAllowed()) {
            return RejectPreflight("Account is disabled for trading at the broker.", at, {}, {});
        }
        if (request.Type != OrderType::Market && !request.Price) {
            return RejectPreflight("MT4 non-market orders require an entry price.", at, {}, {});
        }
        const auto info = client.GetSymbolInfo(symbol);
        const auto group = TryGetSymbolGroupParams(client, symbol);
        // The margin needs the price, so the price comes first; its failure is reported where it
        // would have been, after the symbol's own checks.
        std::optional<double> price;
        std::exception_ptr priceFailure;
        std::exception_ptr marginFailure;
        int code = 0;
        try {
            if (request.Price) {
                price = request.Price->ToDouble();
            } else {
                // A sell is filled at the bid and a buy at the ask, so with 1.1000 / 1.1002 the
                // margin of a buy is asked for at 1.1002. A price in the request is used as it is,
                // even for a market order.
                const auto [bid, ask] = ResolveQuoteSnapshot(client, symbol, false);
                price = request.Side == OrderSide::Sell ? bid : ask;
            }
        } catch (const Base::OperationCanceledException&) {
            throw;
        } catch (...) {
            priceFailure = std::current_exception();
        }
        try {
            // An unsupported type is kept as a margin failure instead of being thrown at once, so
            // that the symbol's own refusals are still reported first.
            code = Mt4ApiAdapter::MapOrderType(request.Side, request.Type);
        } catch (...) {
            marginFailure = std::current_exception();
            price.reset();  // no margin to ask
        }
        // The session and the margin in one round trip, waited for on the program's clock: a link
        // that answers nothing holds the send for the read's time-out, as every other read does.
        MT::QuoteClient::SessionAndMargin probe;
        try {
            probe = AwaitRead<MT::QuoteClient::SessionAndMargin>(
                *m_clock,
                [connection, symbol, lots = request.Volume.ToDouble(), op = static_cast<MT::Op>(code), price] {
                    return connection->Quote->ProbeSessionAndMargin(symbol, lots, op, price);
                },
                client.Timeout(), std::move(token));
        } catch (const Base::OperationCanceledException&) {
            throw;
        } catch (...) {
            // When the whole read fails, both answers are missing. The session is then assumed
            // open, but the margin failure remains, so with a known price the order is refused as
            // having no margin check. Without a price no margin was asked for, and the failure
            // noted earlier stands.
            probe.SessionFailure = std::current_exception();
            if (price) probe.MarginFailure = probe.SessionFailure;
        }
        const bool inSession = probe.SessionFailure ? AssumeInSession(probe.SessionFailure, symbol) : probe.InSession;
        const auto mapped = Mt4ApiAdapter::MapSymbolInfo(symbol, info, group, inSession);
        // Symbol rules are judged before any margin trouble, so a closed market or a wrong volume
        // is named as such.
        if (auto refusal = Mt4ApiAdapter::ValidateOrderPreflight(mapped, group, request.Side, request.Volume)) {
            return RejectPreflight(*refusal, at, {}, {});
        }
        // Goes to the outer handler, which reports the quote's failure text without margin
        // figures.
        if (priceFailure) std::rethrow_exception(priceFailure);
        // A failure noted before the probe is the earlier cause and is kept; the probe's own is
        // used only when there was none.
        if (!marginFailure) marginFailure = probe.MarginFailure;
        const auto freeMargin = ToDecimal(client.AccountFreeMargin());
        try {
            // Thrown again so that a failed probe and a failure in the figures below end in the
            // same handler and get the same wording.
            if (marginFailure) std::rethrow_exception(marginFailure);
            const double required = probe.Margin;
            std::optional<Decimal> requiredMargin;
            // A margin of zero, below zero or not finite is not compared; the order passes and the
            // required figure is left empty.
            if (std::isfinite(required) && required > 0) {
                requiredMargin = ToDecimal(required);
                // Only a real shortfall refuses: 120 required against 100 free is rejected, while
                // 100 against 100 passes.
                if (*requiredMargin > freeMargin) {
                    return RejectPreflight("Free margin is insufficient: required=" + requiredMargin->ToString() +
                                               ", free=" + freeMargin.ToString() + ".",
                                           at, requiredMargin, freeMargin);
                }
            }
            return Mt4OrderPreflightResult{true, std::nullopt, at, requiredMargin, freeMargin};
        } catch (const Base::OperationCanceledException&) {
            throw;
        } catch (...) {
            m_logger->LogDebug(AdapterEvents::MarginPreflightUnavailable, std::current_exception(),
                               "MT4 margin preflight is unavailable for symbol '{Symbol}'.", symbol);
            const auto text = ExceptionText(std::current_exception());
            std::string refusal;
            // The margin request may fail just because the market is closed. It is then given the
            // same wording as the session check, so callers see one text for one cause.
            if (ContainsIgnoreCase(text, "Market is closed")) {
                refusal = "Market is closed.";
            } else if (Base::IsBlank(text)) {
                refusal = "Margin preflight is unavailable.";
            } else {
                refusal = "Margin preflight is unavailable: " + text;
            }
            // Free margin was read before the failure and is still reported; the required amount
            // is unknown.
            return RejectPreflight(refusal, at, std::nullopt, freeMargin);
        }
    } catch (const Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        m_logger->LogWarning(AdapterEvents::OrderPreflightRejected, std::current_exception(),
                             "MT4 order preflight rejected for symbol '{Symbol}'.", symbol);
        return RejectPreflight(ExceptionText(std::current_exception()), at, {}, {});
    }
}

std::optional<Decimal> Mt4ApiAdapter::Impl::CalculateOrderProfit(std::string_view symbol, const Decimal& openPrice,
                                                                 const Decimal& closePrice, const Decimal& volume,
                                                                 OrderSide side) {
    try {
        // This is an estimate, so nothing is thrown: no link, a failed calculation and a figure
        // that is not finite all give no value. A loss is a valid negative result.
        const auto connection = CurrentConnection();
        if (!connection || !connection->Quote || !connection->Quote->Connected()) {
            return std::nullopt;
        }
        const double profit = connection->Quote->CalculateOrderProfit(symbol, openPrice.ToDouble(),
                                                                      closePrice.ToDouble(), volume.ToDouble(),
                                                                      side == OrderSide::Buy);
        if (!std::isfinite(profit)) {
            return std::nullopt;
        }
        return ToDecimal(profit);
    } catch (...) {
        return std::nullopt;
    }
}

// ---- send ----

Mt4OrderSubmitResult Mt4ApiAdapter::Impl::OrderSend(const Mt4OrderSubmitRequest& request, TimeSpan timeout,
                                                    std::stop_token token) {
    // In the results below, the flag after the error text says that the outcome is unknown. It is
    // false when nothing was sent or the broker refused, and true when an order may exist that the
    // caller has not been told of.
    std::shared_ptr<AdapterConnection> connection;
    try {
        connection = RequireOrderClient();
    } catch (const PlatformException& e) {
        // Nothing left for the broker: an answer the caller can act on, not a failure.
        return Mt4OrderSubmitResult{false, std::nullopt, e.Message(), false, m_clock->GetUtcNow()};
    }
    // A request that cannot be expressed in MT4 terms is thrown as an error of the caller, unlike
    // a missing link or quote, which comes back as a result.
    const int code = Mt4ApiAdapter::MapOrderType(request.Side, request.Type);
    const double volume = request.Volume.ToDouble();
    if (request.Type != OrderType::Market && !request.Price) {
        throw PlatformException("MT4 " + Abstractions::ToString(request.Type) + " orders require an entry price.");
    }
    const auto symbol = request.Symbol.ToString();
    double price = 0;
    if (request.Price) {
        price = request.Price->ToDouble();
    } else {
        std::pair<double, double> quote;
        try {
            quote = ResolveQuoteSnapshot(*connection->Quote, symbol, false);
        } catch (const PlatformException& e) {
            // No quote means that no request went out, so the outcome is certain and the flag
            // stays false.
            return Mt4OrderSubmitResult{false, std::nullopt, e.Message(), false, m_clock->GetUtcNow()};
        }
        price = request.Side == OrderSide::Sell ? quote.first : quote.second;
    }
    // A price of 0 tells MT4 that the order has no such level.
    const double stopLoss = request.StopLoss ? request.StopLoss->ToDouble() : 0.0;
    const double takeProfit = request.TakeProfit ? request.TakeProfit->ToDouble() : 0.0;
    // Taken before the worker starts, because the reconcile step measures open times against it.
    // Read later, it could fall after the order's own opening and rule out the very order sought.
    const auto sentAt = m_clock->GetUtcNow();
    const int slippage = request.MaxSlippagePoints.value_or(Mt4ApiAdapter::DefaultSlippagePoints);

    // Last point at which a cancelled call is sure to have sent nothing.
    Base::ThrowIfCancellationRequested(token);
    // The values are copied and the connection is shared into the call, so the request keeps what
    // it needs after the wait is given up.
    auto call = StartWorker<MT::Order>([connection, symbol, code, volume, price, slippage, stopLoss, takeProfit] {
        return connection->Order->OrderSend(symbol, static_cast<MT::Op>(code), volume, price, slippage, stopLoss,
                                            takeProfit, "", 0, Instant(), SendFlags);
    });
    try {
        if (!WaitForWorker(*m_clock, *call, timeout, token)) {
            // The time-out says only that no answer came. The order may have been made, so the
            // open orders are searched before the outcome is called unknown.
            if (const auto adopted = TryReconcileTimedOutOrder(connection, request, code, volume, sentAt, token)) {
                m_logger->LogWarning(AdapterEvents::OrderSendTimeoutReconciled,
                                     "MT4 OrderSend timed out but a matching open order was discovered post-hoc \u2014 "
                                     "adopting ticket {Ticket} for {Symbol} {Side}.",
                                     adopted->Ticket, symbol, Abstractions::ToString(request.Side));
                return Mt4OrderSubmitResult{true,  adopted->Ticket,       std::nullopt,         false,
                                            adopted->OccurredAt, adopted->FilledVolume, adopted->FilledPrice,
                                            adopted->FilledAt};
            }
            // The flag is true here: finding no match does not prove that the order was refused,
            // since it may still be on its way.
            return Mt4OrderSubmitResult{false, std::nullopt, Base::TimeoutException().Message(), true,
                                        m_clock->GetUtcNow()};
        }
        // A failure inside the worker comes out here, within the try, and is sorted by the
        // handlers below.
        const auto order = call->Take();
        const auto now = m_clock->GetUtcNow();
        // Pairs the broker's open stamp with the local time, which is how the broker clock learns
        // the offset that TryReconcileTimedOutOrder needs later.
        m_brokerClock.NoteOrderStamp(ToDateTimeOffset(order.OpenTime), now);
        // Lots and price are those of the broker's order, so a slipped fill shows as it happened.
        // An open time of zero ticks is no stamp, and the local time stands in for it.
        return Mt4OrderSubmitResult{true,
                                    std::to_string(order.Ticket),
                                    std::nullopt,
                                    false,
                                    now,
                                    ToDecimal(order.Lots),
                                    ToDecimal(order.OpenPrice),
                                    order.OpenTime.UtcTicks() == 0 ? now : ToDateTimeOffset(order.OpenTime)};
    } catch (const Base::OperationCanceledException&) {
        throw;
    } catch (const MT::ServerException& e) {
        // Only the broker's own refusal says the order was not made; a link lost or a reply not
        // come while the request was out leaves its outcome open.
        const bool refused = e.Code() != MT::ServerErrorCode::NotConnected && e.Code() != MT::ServerErrorCode::Timeout &&
                             e.Code() != MT::ServerErrorCode::ProtocolError;
        m_logger->LogWarning(Base::EventId{}, std::current_exception(),
                             refused ? "MT4 order send rejected." : "MT4 order send failed; its outcome is unknown.");
        return Mt4OrderSubmitResult{false, std::nullopt, ExceptionText(std::current_exception()), !refused,
                                    m_clock->GetUtcNow()};
    } catch (...) {
        // A failure of another kind gives no proof that the order was not made, so it too is
        // reported as unknown.
        m_logger->LogWarning(Base::EventId{}, std::current_exception(), "MT4 order send failed; its outcome is unknown.");
        return Mt4OrderSubmitResult{false, std::nullopt, ExceptionText(std::current_exception()), true,
                                    m_clock->GetUtcNow()};
    }
}

std::optional<Mt4ApiAdapter::ReconciledOrder> Mt4ApiAdapter::Impl::TryReconcileTimedOutOrder(
    const std::shared_ptr<AdapterConnection>& connection, const Mt4OrderSubmitRequest& request, int code,
    double volume, Instant sentAt, std::stop_token token) {
    const auto symbol = request.Symbol.ToString();
    try {
        // On the program's clock like every read: a link that answers nothing after the send's own
        // time-out holds the send's caller for the read's time-out, not the library's real-time one.
        const auto orders = AwaitRead<std::vector<MT::Order>>(
            *m_clock, [connection] { return connection->Quote->GetOpenedOrders(); }, connection->Quote->Timeout(),
            std::move(token));
        // Open stamps are in the broker's time and sentAt is in local time; MayFollowSend needs
        // these offsets to compare the two.
        const auto brokerAhead = m_brokerClock.Ahead();
        const auto leastAhead = m_brokerClock.LeastAhead();
        const MT::Order* best = nullptr;
        Instant bestOpen;
        for (const auto& order : orders) {
            // Type, symbol and size must all agree. A listed 0.1000000001 matches a request for
            // 0.1, while 0.11 does not. The price is left out, because a market fill may differ
            // from the price asked.
            if (static_cast<int>(order.Type) != code || !Base::EqualsIgnoreCase(order.Symbol, symbol) ||
                std::abs(order.Lots - volume) > ReconcileVolumeTolerance) {
                continue;
            }
            const auto opened = ToDateTimeOffset(order.OpenTime);
            // Keeps out an older position of the same type, symbol and size, which would otherwise
            // be adopted as the order just sent.
            if (!Abstractions::MayFollowSend(opened, brokerAhead, sentAt, leastAhead)) {
                continue;
            }
            // Among several candidates the latest opened one is taken, as the nearest to this
            // send; with equal stamps the first in the list stays.
            if (best == nullptr || opened > bestOpen) {
                best = &order;
                bestOpen = opened;
            }
        }
        if (best == nullptr) {
            return std::nullopt;
        }
        const auto now = m_clock->GetUtcNow();
        return ReconciledOrder{std::to_string(best->Ticket), ToDecimal(best->Lots), ToDecimal(best->OpenPrice),
                               best->OpenTime.UtcTicks() == 0 ? now : bestOpen, now};
    } catch (...) {
        // The failure is only logged: the caller is already handling a time-out and reports an
        // unknown outcome when it gets no match.
        m_logger->LogWarning(Base::EventId{}, std::current_exception(), "MT4 timeout reconcile probe failed for {Symbol}.",
                             symbol);
        return std::nullopt;
    }
}

// ---- modify and close ----

ModifyOrderTpSlResult Mt4ApiAdapter::Impl::ModifyOrderTpSl(const Abstractions::ModifyOrderTpSlRequest& request,
                                                           TimeSpan timeout, std::stop_token token) {
    Base::ThrowIfCancellationRequested(token);
    std::shared_ptr<AdapterConnection> connection;
    try {
        connection = RequireOrderClient();
    } catch (const PlatformException&) {
        return ModifyOrderTpSlResult::Disconnected(m_clock->GetUtcNow());
    }
    try {
        // Order ids are text on the platform side and 32-bit numbers in MT4, so an id that does
        // not parse cannot belong to an order here.
        const auto ticket = Mt4ApiAdapter::TryParseTicket(request.OrderId.Value);
        if (!ticket) {
            return ModifyOrderTpSlResult::OrderNotFound(m_clock->GetUtcNow());
        }
        // Waited for on the program's clock; a link that answers nothing refuses the change.
        const auto orders = AwaitRead<std::vector<MT::Order>>(
            *m_clock, [connection] { return connection->Quote->GetOpenedOrders(); }, connection->Quote->Timeout(),
            token);
        const auto* found = FindOrder(orders, *ticket);
        if (found == nullptr) {
            return ModifyOrderTpSlResult::OrderNotFound(m_clock->GetUtcNow());
        }
        // Copied because the worker needs the order's fields, while found points into a vector
        // that lasts only as long as this call.
        const MT::Order order = *found;
        std::pair<double, double> quote;
        try {
            quote = ResolveQuoteSnapshot(*connection->Quote, order.Symbol, false);
        } catch (const PlatformException& e) {
            return ModifyOrderTpSlResult::Rejected(e.Message(), m_clock->GetUtcNow());
        }
        // The distance check is an early help only. If the symbol data cannot be read it stays
        // empty, the check is skipped and the broker decides.
        std::optional<PlatformSymbolInfo> info;
        try {
            const auto symbolInfo = connection->Quote->GetSymbolInfo(order.Symbol);
            const auto group = TryGetSymbolGroupParams(*connection->Quote, order.Symbol);
            // Only the stop level and the point are used from this record, so the session is given
            // as open instead of being probed.
            info = Mt4ApiAdapter::MapSymbolInfo(order.Symbol, symbolInfo, group, true);
        } catch (const Base::OperationCanceledException&) {
            throw;
        } catch (...) {
            m_logger->LogWarning(Base::EventId{}, std::current_exception(),
                                 "MT4 modify TP/SL: symbol info unavailable for {Symbol}; skipping stops-level "
                                 "pre-check.",
                                 order.Symbol);
        }
        if (info) {
            // Only levels named in the request are tested. One that is kept from the order may by
            // now lie close to the market and must not block a change of the other.
            if (auto violation = Mt4ApiAdapter::ValidateStopsLevel(static_cast<int>(order.Type), quote.first,
                                                                   quote.second, info->StopLevelPoints,
                                                                   info->Point.ToDouble(), request.TakeProfit,
                                                                   request.StopLoss)) {
                return ModifyOrderTpSlResult::StopsLevelViolated(*violation, m_clock->GetUtcNow());
            }
        }
        // The modify call carries both levels, so one that was not asked for must be filled from
        // the order, or it would be removed. With levels 1.0950 and 1.1100 on the order and a new
        // stop loss of 1.0970, the call sends 1.0970 and 1.1100.
        const double stopLoss = request.StopLoss ? request.StopLoss->ToDouble() : order.StopLoss;
        const double takeProfit = request.TakeProfit ? request.TakeProfit->ToDouble() : order.TakeProfit;
        Base::ThrowIfCancellationRequested(token);
        auto call = StartWorker<MT::Order>([connection, order, stopLoss, takeProfit] {
            return connection->Order->OrderModify(order.Ticket, order.Symbol, order.Type, order.OpenPrice, stopLoss,
                                                  takeProfit, Instant(), 0);
        });
        if (!WaitForWorker(*m_clock, *call, timeout, token)) {
            // The change may still be carried out after this answer, so it is reported as a
            // time-out and not as a rejection.
            return ModifyOrderTpSlResult::Timeout(m_clock->GetUtcNow());
        }
        // The returned order is not needed, but the call is: without it a failure in the worker
        // would go unseen and the change would be reported as applied.
        call->Take();
        // Only the requested levels are returned. One that was left as it stood is given as empty,
        // which does not mean that the order has none.
        return ModifyOrderTpSlResult{ModifyOrderTpSlStatus::Applied, m_clock->GetUtcNow(), std::nullopt,
                                     request.TakeProfit, request.StopLoss};
    } catch (const Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        m_logger->LogWarning(Base::EventId{}, std::current_exception(), "MT4 modify TP/SL failed for ticket {Ticket}.",
                             request.OrderId.ToString());
        return ModifyOrderTpSlResult::Rejected(RejectionText(std::current_exception()), m_clock->GetUtcNow());
    }
}

CloseOrderResult Mt4ApiAdapter::Impl::CloseOrder(const Abstractions::CloseOrderRequest& request, TimeSpan timeout,
                                                 std::stop_token token) {
    Base::ThrowIfCancellationRequested(token);
    std::shared_ptr<AdapterConnection> connection;
    try {
        connection = RequireOrderClient();
    } catch (const PlatformException&) {
        return CloseOrderResult::Disconnected(m_clock->GetUtcNow());
    }
    try {
        const auto ticket = Mt4ApiAdapter::TryParseTicket(request.OrderId.Value);
        // No read is made for such an id, so this answer does not depend on the link.
        if (!ticket) {
            return CloseOrderResult::OrderNotFound(m_clock->GetUtcNow());
        }
        std::vector<MT::Order> orders;
        try {
            orders = AwaitRead<std::vector<MT::Order>>(
                *m_clock, [connection] { return connection->Quote->GetOpenedOrders(); },
                connection->Quote->Timeout(), token);
        } catch (const MT::ServerTimeoutException&) {
            // The link answers nothing: the close was never sent, as with no link at all.
            return CloseOrderResult::Disconnected(m_clock->GetUtcNow());
        }
        const auto* found = FindOrder(orders, *ticket);
        if (found == nullptr) {
            return CloseOrderResult::OrderNotFound(m_clock->GetUtcNow());
        }
        const MT::Order order = *found;
        // Codes 0 and 1 are open positions. From 2 on the order is still pending and has nothing
        // to close.
        if (static_cast<int>(order.Type) >= 2) {
            return CloseOrderResult::Rejected("Order " + std::to_string(*ticket) + " is not a live position (type=" +
                                                  std::string(MT::ToString(order.Type)) +
                                                  "); CloseOrder is for open positions only.",
                                              m_clock->GetUtcNow());
        }
        std::pair<double, double> quote;
        try {
            quote = ResolveQuoteSnapshot(*connection->Quote, order.Symbol, request.Market);
        } catch (const PlatformException& e) {
            return CloseOrderResult::Rejected(e.Message(), m_clock->GetUtcNow());
        }
        // Closing trades the opposite way: a buy is sold at the bid and a sell is bought back at
        // the ask. With 1.1000 / 1.1002 a buy closes at 1.1000.
        const double price = order.Type == MT::Op::Buy ? quote.first : quote.second;
        // A request without a volume closes the whole position.
        const double lots = request.Volume ? request.Volume->ToDouble() : order.Lots;
        // A market close uses its own fixed tolerance and ignores the one in the request;
        // otherwise the request's value applies, or the default when there is none.
        const int slippage = request.Market ? Mt4ApiAdapter::MarketCloseSlippagePoints
                                            : request.MaxSlippagePoints.value_or(Mt4ApiAdapter::DefaultSlippagePoints);
        Base::ThrowIfCancellationRequested(token);
        // Noted before the worker starts, so the record is in place by the time the broker can act
        // on the close. It holds the size of the whole position, not the part asked for.
        NoteClosing(*ticket, order.Lots);
        auto call = StartWorker<MT::Order>([connection, symbol = order.Symbol, ticket = *ticket, lots, price, slippage] {
            return connection->Order->OrderClose(symbol, ticket, lots, price, slippage);
        });
        // Once the close is under way only the time-out ends the wait: a close the broker carried
        // out must be reported as such, whatever the caller's token says meanwhile.
        if (!WaitForWorker(*m_clock, *call, timeout, std::stop_token())) {
            // The broker may still complete the close after this, so a time-out must not be read
            // as a position that stayed open.
            return CloseOrderResult::Timeout(m_clock->GetUtcNow());
        }
        // The reply is the closed part as the broker booked it: its lots, price and realised
        // figures are the truth, whatever was asked (a broker may fill only part of a close, and a
        // market close may slip far from the asked price).
        std::optional<MT::Order> reply;
        try {
            reply = call->Take();
        } catch (const MT::ServerException& e) {
            if (!MayHaveLeft(e.Code())) {
                // Leaves the inner handler for the outer one, which reports it as Rejected.
                throw;  // the broker's own refusal
            }
            // The request may have reached the broker and been carried out with its answer lost:
            // only the account's open orders can tell now.
            m_logger->LogWarning(Base::EventId{}, std::current_exception(),
                                 "MT4 close of ticket {Ticket} got no answer; its outcome is unknown.",
                                 request.OrderId.ToString());
            return CloseOrderResult::Unknown(RejectionText(std::current_exception()), m_clock->GetUtcNow());
        }
        const MT::Order part = *reply;
        const auto now = m_clock->GetUtcNow();
        // The close stamp serves the broker clock in the same way as the open stamp after a send.
        m_brokerClock.NoteOrderStamp(ToDateTimeOffset(part.CloseTime), now);
        // A reply without a usable size falls back to the lots asked for, so the result does not
        // report a close of nothing.
        const double closedLots = std::isfinite(part.Lots) && part.Lots > 0 ? part.Lots : lots;
        // A close price of 0 means that the reply had none, and the asked price takes its place.
        const auto closePrice = Mt4ApiAdapter::ConvertOptionalPrice(part.ClosePrice).value_or(ToDecimal(price));
        const Decimal closedVolume = ToDecimal(closedLots);
        // Compared with the position's size before the close, not with the volume asked for:
        // closing 0.40 of 1.00 is partial even when all of the 0.40 was filled, since 0.60 stays
        // open.
        if (closedVolume < ToDecimal(order.Lots)) {
            return CloseOrderResult::PartiallyClosed(closedVolume, closePrice, ToDecimal(part.Profit), now,
                                                     ToDecimal(part.Commission), ToDecimal(part.Swap));
        }
        return CloseOrderResult::Closed(closedVolume, closePrice, ToDecimal(part.Profit), now,
                                        ToDecimal(part.Commission), ToDecimal(part.Swap));
    } catch (const Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        m_logger->LogWarning(Base::EventId{}, std::current_exception(), "MT4 close order failed for ticket {Ticket}.",
                             request.OrderId.ToString());
        // Covers the broker's refusal as well as failures before the close was sent. RejectionText
        // supplies a text when the failure has none, because the factory does not accept a blank
        // one.
        return CloseOrderResult::Rejected(RejectionText(std::current_exception()), m_clock->GetUtcNow());
    }
}

} // namespace Norv::Vorerev::Platforms::Mt4
