#pragma once

#include "Norv/Base/FormatArg.h"

#include <memory>
#include <string>
#include <vector>

namespace Norv::Base {

// One open logging scope. Frames are immutable and chained to the scope that was current
// when they were opened, so a chain can be shared with another thread without copying.
struct LogScopeFrame {
    std::string Template;
    std::vector<FormatArg> Args;
    std::string Text;  // the rendered template
    std::shared_ptr<const LogScopeFrame> Parent;
};

} // namespace Norv::Base
