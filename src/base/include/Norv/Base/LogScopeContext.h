#pragma once

#include "Norv/Base/FormatArg.h"
#include "Norv/Base/LogScope.h"
#include "Norv/Base/LogScopeFrame.h"

#include <memory>
#include <span>
#include <string_view>

namespace Norv::Base {

// The scope chain of the calling thread, shared by every logger: a scope follows the logical
// operation, not the logger that opened it. LogScopeSnapshot carries it across threads.
class LogScopeContext {
public:
    LogScopeContext() = delete;

    // Opens a scope whose parent is the current one and makes it current.
    static LogScope Push(std::string_view messageTemplate, std::span<const FormatArg> args);

    static std::shared_ptr<const LogScopeFrame> Current() noexcept;

    // Makes frame current and returns the previous chain.
    static std::shared_ptr<const LogScopeFrame> Exchange(std::shared_ptr<const LogScopeFrame> frame) noexcept;
};

} // namespace Norv::Base
