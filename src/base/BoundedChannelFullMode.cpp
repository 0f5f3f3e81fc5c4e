/*
 * Turns a channel's full-mode value into its enumerator name; a value outside the enumeration,
 * such as one made by a cast, gives "Unknown".
 */
#include "Norv/Base/BoundedChannelFullMode.h"

namespace Norv::Base {

std::string_view ToString(BoundedChannelFullMode mode) noexcept {
    switch (mode) {
    case BoundedChannelFullMode::Wait:
        return "Wait";
    case BoundedChannelFullMode::DropOldest:
        return "DropOldest";
    case BoundedChannelFullMode::DropNewest:
        return "DropNewest";
    case BoundedChannelFullMode::DropWrite:
        return "DropWrite";
    }
    return "Unknown";
}

} // namespace Norv::Base
