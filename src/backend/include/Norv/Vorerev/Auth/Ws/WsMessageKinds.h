/*
 * Gives the envelope kinds one shared spelling as compile-time views of literals, which stay valid
 * for the whole run.
 */
#pragma once

#include <string_view>

namespace Norv::Vorerev::Auth::Ws::WsMessageKinds {

// Message kinds, compared exactly.
inline constexpr std::string_view ConnectionAccepted = "CONNECTION_ACCEPTED";
inline constexpr std::string_view DesktopHello = "DESKTOP_HELLO";
inline constexpr std::string_view HelloAck = "HELLO_ACK";
// Case counts: an Envelope::Type of "ping" does not match, and an absent Type equals none of
// these.
inline constexpr std::string_view Ping = "PING";
inline constexpr std::string_view Pong = "PONG";
inline constexpr std::string_view CreditUpdated = "CREDIT_UPDATED";
inline constexpr std::string_view SessionKicked = "SESSION_KICKED";
inline constexpr std::string_view SessionRevoked = "SESSION_REVOKED";
inline constexpr std::string_view BrokerSearchRequest = "BROKER_SEARCH_REQUEST";
inline constexpr std::string_view BrokerSearchResponse = "BROKER_SEARCH_RESPONSE";

} // namespace Norv::Vorerev::Auth::Ws::WsMessageKinds
