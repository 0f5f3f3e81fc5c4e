/*
 * Scans JSON text once, without parsing or recursion, to tell whether its brackets nest deeper
 * than a limit.
 */
#include "Norv/Base/JsonNesting.h"

namespace Norv::Base {

bool JsonNestingWithin(std::string_view text, std::size_t limit) noexcept {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so \" does not end the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > limit) {
                return false;
            }
            break;
        case ']':
        case '}':
            // A stray closer must not wrap the unsigned depth around.
            if (depth > 0) {
                --depth;
            }
            break;
        default: break;
        }
    }
    return true;
}

} // namespace Norv::Base
