/*
 * Turns JSON objects received from the server into the API's order, symbol and group records. Each
 * reader is a free function that fills a fresh local record from fixed keys and returns it by
 * value, with no shared state and no dependence on call order. Field access goes through the
 * Protocol helpers, so the key strings here must match the wire names exactly.
 */
#include "WireRecords.h"

#include "VorerevAPI/MT4Server/ServerException.h"
#include "VorerevAPI/MT4Server/VUtf.h"

namespace VorerevAPI::MT4Server::Wire {

using namespace Protocol;

Order ReadOrder(const Json& json) {
    Order order;
    order.Ticket = ReadInt(json, "ticket");
    // The wire carries the order type as a number; OpFromCode yields an empty result for a code it
    // does not know, and that case is rejected before the value is dereferenced below.
    const auto type = OpFromCode(ReadInt(json, "type"));
    if (!type) {
        // Throwing abandons the whole order, so a caller never receives one with a made-up type.
        throw ServerException("Protocol error: unknown order type.", ServerErrorCode::ProtocolError);
    }
    order.Type = *type;
    order.Symbol = ReadString(json, "symbol");
    order.Lots = ReadDouble(Member(json, "lots"));
    order.OpenPrice = ReadDouble(Member(json, "openPrice"));
    order.OpenTime = ReadTime(Member(json, "openTime"));
    order.ClosePrice = ReadDouble(Member(json, "closePrice"));
    order.CloseTime = ReadTime(Member(json, "closeTime"));
    order.StopLoss = ReadDouble(Member(json, "sl"));
    order.TakeProfit = ReadDouble(Member(json, "tp"));
    order.Swap = ReadDouble(Member(json, "swap"));
    order.Commission = ReadDouble(Member(json, "commission"));
    order.Profit = ReadDouble(Member(json, "profit"));
    order.Comment = ReadString(json, "comment");
    order.MagicNumber = ReadInt(json, "magic");
    order.Expiration = ReadTime(Member(json, "expiration"));
    return order;
}

SymbolInfo ReadSymbol(const Json& json) {
    SymbolInfo info;
    info.Name = ReadString(json, "name");
    info.MarginCurrency = ReadString(json, "marginCurrency");
    info.ProfitCurrency = ReadString(json, "profitCurrency");
    info.Point = ReadDouble(Member(json, "point"));
    info.ContractSize = ReadDouble(Member(json, "contractSize"));
    info.StopsLevel = ReadInt(json, "stopsLevel");
    info.Digits = ReadInt(json, "digits");
    info.FreezeLevel = ReadInt(json, "freezeLevel");
    // The extended block is optional: when the key is absent or holds null, the basic fields are
    // still returned and Ex stays as SymbolInfo initialises it.
    auto ex = json.find("ex");
    if (ex != json.end() && !ex->is_null()) {
        SymbolInfoEx record;
        // This name is stored in the byte form produced by VUtf::ToBytes, unlike info.Name above,
        // which keeps the string as read.
        record.Name = VUtf::ToBytes(ReadString(*ex, "name"));
        record.Digits = ReadInt(*ex, "digits");
        record.Point = ReadDouble(Member(*ex, "point"));
        record.ContractSize = ReadDouble(Member(*ex, "contractSize"));
        record.MarginFigure = ReadDouble(Member(*ex, "marginFigure"));
        record.TradeMode = ReadInt(*ex, "tradeMode");
        // Read from the nested object independently of the outer stopsLevel; nothing here checks
        // that the two agree.
        record.StopsLevel = ReadInt(*ex, "stopsLevel");
        record.FreezeLevel = ReadInt(*ex, "freezeLevel");
        record.SecurityIndex = ReadInt(*ex, "securityIndex");
        info.Ex = std::move(record);
    }
    return info;
}

// The lot limits are read as integers and no scaling is applied here, whereas Order.Lots is a
// double. A lotMin of 10 on the wire is stored as 10, so do not compare these fields with order
// lots without settling the unit first.
ConGroupSec ReadGroupSec(const Json& json) {
    ConGroupSec sec;
    sec.Show = ReadInt(json, "show");
    sec.Trade = ReadInt(json, "trade");
    sec.LotMin = ReadInt(json, "lotMin");
    sec.LotMax = ReadInt(json, "lotMax");
    sec.LotStep = ReadInt(json, "lotStep");
    return sec;
}

} // namespace VorerevAPI::MT4Server::Wire
