#pragma once

#include <string_view>

namespace Norv::Base {

// What a write does when the channel is full.
enum class BoundedChannelFullMode {
    Wait,        // Write waits for room; TryWrite returns false
    DropOldest,  // the oldest queued item is dropped, the write succeeds
    DropNewest,  // the newest queued item is dropped, the write succeeds
    DropWrite,   // the item being written is dropped, the write reports success
};

std::string_view ToString(BoundedChannelFullMode mode) noexcept;

} // namespace Norv::Base
