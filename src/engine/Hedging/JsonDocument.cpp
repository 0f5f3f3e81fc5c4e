/*
 * Turns JSON text into a JsonNode tree through nlohmann's SAX interface, whose float event hands
 * over the number's source text. ParseJson drives a NodeBuilder: a container is pushed on a stack
 * when it opens, and a finished value goes through Add into the container on top, or becomes the
 * root when the stack is empty. An event that returns false stops the parse, and ParseJson then
 * throws a ConfigJsonException with the message the builder kept.
 */
#include "Hedging/JsonDocument.h"

#include "Norv/Vorerev/Engine/Hedging/ConfigJsonException.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace Norv::Vorerev::Engine::Detail {

JsonNode::JsonNode() = default;
JsonNode::JsonNode(const JsonNode&) = default;
JsonNode::JsonNode(JsonNode&&) noexcept = default;
JsonNode& JsonNode::operator=(const JsonNode&) = default;
JsonNode& JsonNode::operator=(JsonNode&&) noexcept = default;
JsonNode::~JsonNode() = default;

namespace {

using Json = nlohmann::json;

// Builds JsonNode values from the parser's events; numbers arrive with their own text.
class NodeBuilder {
public:
    bool null() { return Add(JsonNode{}); }

    bool boolean(bool value) {
        JsonNode node;
        node.Type = JsonNode::Kind::Boolean;
        node.Boolean = value;
        return Add(std::move(node));
    }

    // Integers that fit 64 bits arrive as values; their decimal form is exactly the token.
    bool number_integer(Json::number_integer_t value) { return AddNumber(JsonNode::Kind::Integer, std::to_string(value)); }
    bool number_unsigned(Json::number_unsigned_t value) {
        return AddNumber(JsonNode::Kind::Integer, std::to_string(value));
    }
    // The double is left unused because it may already be rounded. "1.10" keeps its trailing zero
    // as a Float, while 18446744073709551616, one past the unsigned 64-bit range, has no '.', 'e'
    // or 'E' and becomes an Integer.
    bool number_float(Json::number_float_t, const Json::string_t& text) {
        // Integers too large for 64 bits come here too; the token tells them apart.
        const bool integral = text.find_first_of(".eE") == std::string::npos;
        return AddNumber(integral ? JsonNode::Kind::Integer : JsonNode::Kind::Float, text);
    }

    bool string(Json::string_t& value) {
        JsonNode node;
        node.Type = JsonNode::Kind::String;
        node.Text = std::move(value);
        return Add(std::move(node));
    }

    bool binary(Json::binary_t&) { return Fail("binary values are not JSON text"); }

    bool start_object(std::size_t) { return Open(JsonNode::Kind::Object); }
    // The name waits in the open object's frame until its value is complete. A nested container
    // gets a frame of its own, so inner keys cannot overwrite it.
    bool key(Json::string_t& name) {
        m_stack.back().PendingKey = std::move(name);
        return true;
    }
    bool end_object() { return Close(); }

    bool start_array(std::size_t) { return Open(JsonNode::Kind::Array); }
    bool end_array() { return Close(); }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        std::string_view detail = ex.what();
        // The library's messages start with a tag such as "[json.exception.parse_error.101] ".
        // Cutting through the "] " leaves the description alone.
        if (const auto tag = detail.find("] "); detail.starts_with("[json.exception") && tag != std::string_view::npos) {
            detail.remove_prefix(tag + 2);
        }
        m_error = "the JSON text is not well-formed at byte " + std::to_string(position) + ": " + std::string(detail);
        return false;
    }

    // Valid once, after a parse that returned true: before that m_root may be empty, and
    // afterwards the tree has been moved out.
    JsonNode TakeRoot() { return std::move(*m_root); }
    const std::string& Error() const noexcept { return m_error; }

private:
    // A container still being filled. PendingKey matters for objects; arrays leave it empty.
    struct Frame {
        JsonNode Node;
        std::string PendingKey;
    };

    bool Fail(std::string message) {
        m_error = std::move(message);
        return false;
    }

    bool AddNumber(JsonNode::Kind kind, std::string text) {
        JsonNode node;
        node.Type = kind;
        node.Text = std::move(text);
        return Add(std::move(node));
    }

    bool Add(JsonNode node) {
        if (m_stack.empty()) {
            m_root = std::move(node);
        } else if (auto& top = m_stack.back(); top.Node.Type == JsonNode::Kind::Array) {
            top.Node.Items.push_back(std::move(node));
        } else {
            // No search for an equal name, which is how duplicates survive: {"a":1,"a":2} gives
            // two members in that order.
            top.Node.Members.emplace_back(std::move(top.PendingKey), std::move(node));
        }
        return true;
    }

    bool Open(JsonNode::Kind kind) {
        // Tested before the push, so 64 nested containers are accepted and the 65th fails. The
        // limit also bounds the recursion when the finished tree is copied or destroyed.
        if (m_stack.size() >= MaxJsonDepth) {
            return Fail("the JSON text nests deeper than " + std::to_string(MaxJsonDepth) + " levels");
        }
        Frame frame;
        frame.Node.Type = kind;
        m_stack.push_back(std::move(frame));
        return true;
    }

    bool Close() {
        // The order matters: the node is moved out before pop_back destroys its frame, and the
        // frame is gone before Add runs, so that Add sees the parent on top, or an empty stack for
        // the root.
        JsonNode node = std::move(m_stack.back().Node);
        m_stack.pop_back();
        return Add(std::move(node));
    }

    std::vector<Frame> m_stack;
    std::optional<JsonNode> m_root;
    std::string m_error;
};

} // namespace

JsonNode ParseJson(std::string_view text) {
    NodeBuilder builder;
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                    /*strict*/ true, /*ignore_comments*/ false);
    if (!ok) {
        // Parse errors carry their byte position inside the message; the path given to the
        // exception is the root, as no member path is tracked here.
        const std::string what = builder.Error().empty() ? "the JSON text is not well-formed" : builder.Error();
        throw ConfigJsonException("Cannot read '$': " + what + ".", "$");
    }
    return builder.TakeRoot();
}

const char* KindName(JsonNode::Kind kind) noexcept {
    switch (kind) {
    case JsonNode::Kind::Null: return "null";
    case JsonNode::Kind::Boolean: return "a boolean";
    case JsonNode::Kind::Integer: return "an integer";
    case JsonNode::Kind::Float: return "a number with a fraction or exponent";
    case JsonNode::Kind::String: return "a string";
    case JsonNode::Kind::Array: return "an array";
    case JsonNode::Kind::Object: return "an object";
    }
    // Reached just for a value outside the enumerators. The switch has no default, so compilers
    // can warn when a new Kind lacks a case.
    return "an unknown value";
}

} // namespace Norv::Vorerev::Engine::Detail
