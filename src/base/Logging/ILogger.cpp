/*
 * Opens a log scope by pushing it onto the calling thread's current scope chain.
 */
#include "Norv/Base/ILogger.h"

#include "Norv/Base/LogScopeContext.h"

namespace Norv::Base {

LogScope ILogger::BeginScope(std::string_view messageTemplate, std::span<const FormatArg> args) {
    return LogScopeContext::Push(messageTemplate, args);
}

} // namespace Norv::Base
