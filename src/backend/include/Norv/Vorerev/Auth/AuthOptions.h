#pragma once

#include "Norv/Base/Configuration.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Core/AbsoluteUri.h"

#include <string>

namespace Norv::Vorerev::Auth {

// Settings of the backend client and the live session. Only the two addresses come from
// configuration; the shell sets AppVersion and ClientName; the rest keep their defaults.
class AuthOptions {
public:
    Norv::Vorerev::Core::AbsoluteUri PublicApiBaseUri = DefaultPublicApiBaseUri();
    Norv::Vorerev::Core::AbsoluteUri WsBaseUri = DefaultWsBaseUri();
    std::string AppVersion = "0.1.0";
    std::string ClientName = "NORV Vorerev Desktop";
    std::string TokenVaultKey = "auth.tokens";
    int OutboxCapacity = 256;
    int MissedPongCloseAfter = 2;
    int ReconnectStormThreshold = 10;
    Norv::Base::TimeSpan HttpTimeout = Norv::Base::TimeSpan::FromSeconds(30);
    Norv::Base::TimeSpan ReconnectMinDelay = Norv::Base::TimeSpan::FromSeconds(1);
    Norv::Base::TimeSpan ReconnectMaxDelay = Norv::Base::TimeSpan::FromSeconds(30);
    Norv::Base::TimeSpan LockAfterReconnecting = Norv::Base::TimeSpan::FromSeconds(180);
    Norv::Base::TimeSpan HeartbeatInterval = Norv::Base::TimeSpan::FromSeconds(15);

    static Norv::Vorerev::Core::AbsoluteUri DefaultPublicApiBaseUri();  // http://127.0.0.1:8081/
    static Norv::Vorerev::Core::AbsoluteUri DefaultWsBaseUri();         // ws://127.0.0.1:8082/ws/desktop

    // Reads "PublicApiBaseUri" and "WsBaseUri" of the "Auth" section. A value is taken only when
    // it is an absolute address that keeps tokens safe (https/wss, or http/ws to a loopback
    // host); anything else leaves the member as it is. Never throws.
    void Bind(const Norv::Base::Configuration& authSection);
};

} // namespace Norv::Vorerev::Auth
