#pragma once

#include "Norv/Base/JsonNesting.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Norv::Testing {

// JSON texts a hostile or broken peer may send, for every reader of outside input. Each case is
// one object at the top (the shape every reader expects), so that only the named fault matters.
struct HostileJsonCase {
    const char* Name;
    std::string Text;
    bool Readable;  // within the limits and well formed: the reader must take it
    bool TooDeep = false;  // refused for its nesting, whatever else is wrong with it
};

// {"v": + `levels` nested arrays + }: the object counts as one level.
inline std::string NestedArrays(std::size_t levels, bool closed = true) {
    const std::size_t inner = levels - 1;
    std::string text = "{\"v\":";
    text.append(inner, '[');
    if (closed) {
        text.append(inner, ']');
        text += '}';
    }
    return text;
}

inline std::string NestedObjects(std::size_t levels) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) {
        text += "{\"v\":";
    }
    text += '1';
    text.append(levels, '}');
    return text;
}

// `members` small members: a large message of ordinary shape.
inline std::string WideObject(std::size_t members) {
    std::string text = "{\"v\":[";
    for (std::size_t i = 0; i < members; ++i) {
        if (i > 0) {
            text += ',';
        }
        text += "{\"n\":" + std::to_string(i) + "}";
    }
    return text + "]}";
}

inline std::vector<HostileJsonCase> HostileJsonCases() {
    constexpr std::size_t Limit = Norv::Base::MaxJsonNesting;
    return {
        {"arrays at the nesting limit", NestedArrays(Limit), true},
        {"objects at the nesting limit", NestedObjects(Limit), true},
        {"arrays one level past the limit", NestedArrays(Limit + 1), false, true},
        {"objects one level past the limit", NestedObjects(Limit + 1), false, true},
        {"100000 nested arrays", NestedArrays(100000), false, true},
        {"100000 nested objects", NestedObjects(100000), false, true},
        {"100000 arrays that never close", NestedArrays(100000, false), false, true},
        {"brackets inside a string do not nest", "{\"v\":\"" + std::string(100000, '[') + "\"}", true},
        {"a huge string", "{\"v\":\"" + std::string(900 * 1024, 'x') + "\"}", true},
        {"a huge flat list", WideObject(50000), true},
        {"truncated", "{\"v\":[1,2", false},
        {"trailing garbage", "{\"v\":1} x", false},
        {"an unterminated string", "{\"v\":\"abc", false},
        {"an invalid escape", "{\"v\":\"\\q\"}", false},
        {"invalid UTF-8", "{\"v\":\"\xC3\x28\"}", false},
        {"a bare word", "{\"v\":nope}", false},
        {"empty", "", false},
    };
}

} // namespace Norv::Testing
