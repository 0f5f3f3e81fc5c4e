#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Norv::Vorerev::Engine::Detail {

// A parsed JSON value that keeps every number as the text it was written with, so decimals
// never pass through binary floating point. Object members keep document order and
// duplicates.
struct JsonNode {
    enum class Kind { Null, Boolean, Integer, Float, String, Array, Object };

    Kind Type = Kind::Null;
    bool Boolean = false;
    std::string Text;  // the number as written, or the decoded string
    std::vector<JsonNode> Items;
    std::vector<std::pair<std::string, JsonNode>> Members;

    // Out of line: an inline implicit destructor over a vector of pairs holding this type is
    // instantiated by some compilers while the pair is still incomplete.
    JsonNode();
    JsonNode(const JsonNode&);
    JsonNode(JsonNode&&) noexcept;
    JsonNode& operator=(const JsonNode&);
    JsonNode& operator=(JsonNode&&) noexcept;
    ~JsonNode();
};

// Nesting deeper than this fails the parse, as the stored documents are shallow.
inline constexpr std::size_t MaxJsonDepth = 64;

// One strict JSON value (no comments, no trailing commas, nothing after it).
// ConfigJsonException for malformed text.
JsonNode ParseJson(std::string_view text);

const char* KindName(JsonNode::Kind kind) noexcept;

} // namespace Norv::Vorerev::Engine::Detail
