#pragma once

// The trade-server wire protocol, spoken by QuoteClient/OrderClient and by the simulated trade server.
//
// Transport: one TCP connection per client. Every message is a frame: a 4-byte unsigned big-endian
// length N, then N bytes of UTF-8 JSON holding one object. N must be 1..MaxFrameBytes; a larger or
// zero length, malformed JSON or a non-object closes the connection at once (the reader never
// allocates more than MaxFrameBytes for one frame).
//
// Values: prices, lots and money are JSON strings of invariant decimal text ("1.10512"), never binary
// floating point; logins, tickets, ids and codes are JSON integers; times are JSON integers of 100-ns
// ticks since 0001-01-01T00:00:00Z (0 = none).
//
// Greeting and login (challenge-response; the password never crosses the wire):
//   S->C {"type":"hello","protocol":"vorerev-mt4","version":1,"nonce":"<64 hex>"}
//   C->S {"type":"request","id":1,"op":"login","version":1,"login":<int>}
//   S->C reply result {"salt":"<hex>"}   (a version the server does not speak: error UnsupportedVersion, closed)
//   C->S {"type":"request","id":2,"op":"auth","proof":"<hex>"}
//        proof = HMAC-SHA-256(key, "vorerev-mt4-auth|" + login + "|" + nonce), key = SHA-256(salt || password)
//   S->C reply result {"mode":0|1,"account":{...},"symbols":[...],"group":[...]}
//        mode 1 = investor (read-only) login; a wrong proof: error InvalidAccount, then closed.
//   The server stores only salt and key for the master and the investor password (both use one salt).
//   Any other request before a successful auth is answered with ProtocolError and the link is closed.
//
// Requests and replies: C->S {"type":"request","id":<int>,"op":"<name>",...arguments}
//   S->C {"type":"reply","id":<same>,"ok":true,"result":<value>}
//   S->C {"type":"reply","id":<same>,"ok":false,"error":{"code":<ServerErrorCode>,"message":"<text>"}}
//   ops: ping; logout; subscribe/unsubscribe {"symbols":[..]}; quote {"symbol"} -> quote or null;
//        orders -> [order...]; history {"ticket"} -> [order...] (the closes of that closed order, one per
//        part, oldest first; empty when the server holds none); session {"symbol"} -> bool; margin {"symbol","lots","orderType","price"} -> "<money>";
//        send {"symbol","orderType","lots","price","slippage","sl","tp","comment","magic","expiration","flags"} -> order;
//        modify {"ticket","symbol","orderType","price","sl","tp","expiration"} -> order;
//        close {"symbol","ticket","lots","price","slippage"} -> order (the closed part).
//
// Server pushes (no id):
//   {"type":"quote","symbol","bid","ask","time"}      only for symbols this connection subscribed
//   {"type":"account","account":{...}}               after every change of the account's figures
//   {"type":"order","action":<UpdateAction>,"order":{...}}
//   {"type":"progress","requestId":<id>,"progress":<ProgressType>,"order":{...}?,"error":{...}?}
//        only for trade requests sent with SendFlagReportProgress
//
// Records: account {"login","name","currency","leverage","tradeAllowed","balance","credit","profit",
//   "equity","margin","freeMargin"}; order {"ticket","type","symbol","lots","openPrice","openTime",
//   "closePrice","closeTime","sl","tp","swap","commission","profit","comment","magic","expiration"};
//   symbol {"name","marginCurrency","profitCurrency","point","contractSize","stopsLevel","digits",
//   "freezeLevel","ex":{"name","digits","point","contractSize","marginFigure","tradeMode","stopsLevel",
//   "freezeLevel","securityIndex"}?}; group entry {"show","trade","lotMin","lotMax","lotStep"}.
//
// Keep-alive: the client sends ping every KeepAliveInterval; a link that delivered no frame for
// DeadLinkAfter is treated as dead (Connected turns false and OnDisconnect fires).

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VorerevAPI::MT4Server::Protocol {

inline constexpr std::string_view Name = "vorerev-mt4";
inline constexpr int Version = 1;
inline constexpr std::size_t HeaderBytes = 4;
inline constexpr std::size_t MaxFrameBytes = 1u << 20;
inline constexpr std::string_view AuthContext = "vorerev-mt4-auth|";
// Trailing send code: ask the server for progress pushes of this request.
inline constexpr int SendFlagReportProgress = 8;
inline const Norv::Base::TimeSpan KeepAliveInterval = Norv::Base::TimeSpan::FromSeconds(5);
inline const Norv::Base::TimeSpan DeadLinkAfter = Norv::Base::TimeSpan::FromSeconds(15);

using Json = nlohmann::json;

std::string ToHex(const std::vector<std::uint8_t>& bytes);
std::string ToHex(const std::uint8_t* data, std::size_t size);
std::optional<std::vector<std::uint8_t>> FromHex(std::string_view hex);
std::vector<std::uint8_t> RandomBytes(std::size_t count);

// key = SHA-256(salt || password)
std::vector<std::uint8_t> DeriveKey(const std::vector<std::uint8_t>& salt, std::string_view password);
// hex HMAC-SHA-256(key, AuthContext + login + "|" + nonce)
std::string ComputeProof(const std::vector<std::uint8_t>& key, int login, std::string_view nonceHex);
// Constant-time comparison of two hex proofs.
bool ProofsEqual(std::string_view a, std::string_view b) noexcept;

// The frame bytes (header + body) of one message.
std::string EncodeFrame(const Json& message);
// Parses one frame body; numbers with a fraction or exponent are kept as their source text (strings),
// so no decimal passes through double. Throws ServerException(ProtocolError) unless it is one object.
Json ParseBody(std::string_view body);

std::string DecimalText(const Norv::Base::Decimal& value);
// A decimal from a string or an integer member; ServerException(ProtocolError) otherwise.
Norv::Base::Decimal ReadDecimal(const Json& value);
double ReadDouble(const Json& value);
// The double's value as invariant decimal text (15 significant digits).
std::string DoubleText(double value);
std::int64_t TimeValue(const Norv::Base::Instant& time);
Norv::Base::Instant ReadTime(const Json& value);

// Members with checks; ServerException(ProtocolError) when missing or of the wrong kind.
const Json& Member(const Json& object, std::string_view name);
int ReadInt(const Json& object, std::string_view name);
std::string ReadString(const Json& object, std::string_view name);

} // namespace VorerevAPI::MT4Server::Protocol
