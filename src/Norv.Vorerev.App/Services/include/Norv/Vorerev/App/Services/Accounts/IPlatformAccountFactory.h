#pragma once

#include "Norv/Vorerev/Core/AccountConfig.h"
#include "Norv/Vorerev/Platforms/Abstractions/IPlatformApi.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountRecord.h"

#include <memory>
#include <string>
#include <string_view>

namespace Norv::Vorerev::App::Services {

// The one place where platform objects of bound accounts are made. Every object comes back
// disconnected; nothing connects before its Connect.
class IPlatformAccountFactory {
public:
    virtual ~IPlatformAccountFactory() = default;

    // The platform object of a bound account; it reads the account's password from the vault
    // when it connects.
    virtual std::shared_ptr<Platforms::Abstractions::IPlatformApi>
    Create(const State::Repositories::BrokerAccountRecord& record) = 0;

    // A throw-away platform object for an unsaved form, whose password is only the typed one.
    virtual std::shared_ptr<Platforms::Abstractions::IPlatformApi>
    CreatePreview(const std::string& previewId, const Core::AccountConfig& config, std::string_view password) = 0;
};

} // namespace Norv::Vorerev::App::Services
