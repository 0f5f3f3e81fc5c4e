/*
 * Fixes the number of each failure; error replies send it as an integer, so both ends must agree
 * on the values.
 */
#pragma once

#include <string_view>

namespace VorerevAPI::MT4Server {

// Failure codes carried by error replies and ServerException.
enum class ServerErrorCode {
    // ServerException falls back to this when its thrower gives no code.
    Common = 1,
    NotConnected = 2,
    InvalidAccount = 3,
    UnsupportedVersion = 4,
    ProtocolError = 5,
    Timeout = 6,
    TradeDisabled = 7,
    MarketClosed = 8,
    InvalidVolume = 9,
    InvalidPrice = 10,
    InvalidStops = 11,
    Requote = 12,
    NotEnoughMoney = 13,
    OrderNotFound = 14,
    UnknownSymbol = 15,
    OffQuotes = 16,
    InvalidRequest = 17,
};

std::string_view ToString(ServerErrorCode code) noexcept;

} // namespace VorerevAPI::MT4Server
