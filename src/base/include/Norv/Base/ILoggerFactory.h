#pragma once

#include "Norv/Base/ILogger.h"

#include <memory>
#include <string_view>

namespace Norv::Base {

class ILoggerFactory {
public:
    virtual ~ILoggerFactory() = default;
    // Category: the full type name of the component ("Norv.Vorerev.Engine.StrategyHost").
    virtual std::shared_ptr<ILogger> CreateLogger(std::string_view category) = 0;
};

} // namespace Norv::Base
