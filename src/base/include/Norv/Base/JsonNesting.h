#pragma once

#include <cstddef>
#include <string_view>

namespace Norv::Base {

// How deep arrays and objects may nest in JSON that comes from outside. No message of ours needs
// more than a handful of levels; far deeper input is hostile, and a tree that deep would be
// copied, printed and freed by recursion.
inline constexpr std::size_t MaxJsonNesting = 64;

// False when an array or object in the text opens more than `limit` levels deep. Brackets inside
// strings do not count. The scan does not check the text otherwise: malformed text that stays
// within the limit is the parser's to refuse.
bool JsonNestingWithin(std::string_view text, std::size_t limit = MaxJsonNesting) noexcept;

} // namespace Norv::Base
