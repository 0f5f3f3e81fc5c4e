#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ILoggerFactory.h"

#include <memory>

namespace Norv::Base {

// A shared logger that accepts nothing.
std::shared_ptr<ILogger> NullLogger();

// A shared factory whose loggers accept nothing.
std::shared_ptr<ILoggerFactory> NullLoggerFactory();

} // namespace Norv::Base
