#pragma once

#include "Norv/Vorerev/Platforms/Abstractions/BrokerInfo.h"
#include "Norv/Vorerev/Platforms/Abstractions/IAsyncReader.h"

#include <memory>
#include <stop_token>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// Broker search for the bind-account dialog.
class IBrokerDirectory {
public:
    virtual ~IBrokerDirectory() = default;
    // The brokers matching the query, pulled one by one from the returned reader; the token
    // cancels the whole search.
    virtual std::unique_ptr<IAsyncReader<BrokerInfo>> SearchBrokers(std::string query, std::stop_token token) = 0;
};

} // namespace Norv::Vorerev::Platforms::Abstractions
