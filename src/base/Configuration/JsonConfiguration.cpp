/*
 * Reads JSON text or an optional file into a configuration tree. LoadJsonConfigurationFile reads
 * the bytes and passes them to ParseJsonConfiguration, which runs the parser with TreeBuilder as
 * its event handler. Read and parse failures come back in the result's Error rather than as
 * exceptions. The tree is moved into Config after the whole text has been accepted, so a
 * half-built tree is not handed out.
 */
#include "Norv/Base/ConfigurationLoadResult.h"
#include "Norv/Base/ConfigurationNode.h"
#include "Norv/Base/JsonNesting.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace Norv::Base {

namespace {

// Builds the tree straight from the parser's events, so numbers keep their source text.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
public:
    // The root's frame is pushed here and Close leaves it in place, so m_stack.back() is valid
    // throughout.
    explicit TreeBuilder(Configuration::Node& root) { m_stack.push_back(Frame{&root, false, 0, {}, {}}); }

    // Null becomes an empty value rather than no value, so a later duplicate of the key is still
    // caught.
    bool null() override { return Scalar(""); }
    bool boolean(bool value) override { return Scalar(value ? "True" : "False"); }
    bool number_integer(number_integer_t value) override { return Scalar(std::to_string(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Scalar(std::to_string(value)); }
    bool number_float(number_float_t, const string_t& text) override { return Scalar(text); }
    bool string(string_t& value) override { return Scalar(value); }
    bool binary(binary_t&) override { return Fail("binary values are not supported"); }

    bool start_object(std::size_t) override {
        if (TooDeep()) {
            return false;
        }
        if (m_depth++ == 0) {
            m_sawRoot = true;
            return true;  // the root object is the tree's root
        }
        return Open(false);
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override {
        if (TooDeep()) {
            return false;
        }
        if (m_depth++ == 0) {
            return Fail("the top-level JSON element must be an object");
        }
        return Open(true);
    }
    bool end_array() override { return Close(); }

    bool key(string_t& name) override {
        m_stack.back().PendingKey = name;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        if (m_error.empty()) {
            m_error = "malformed JSON at byte " + std::to_string(position) + ": " + ex.what();
        }
        return false;
    }

    const std::string& Error() const noexcept { return m_error; }
    bool SawRoot() const noexcept { return m_sawRoot; }

private:
    // One open container. PendingKey is the last member name read in an object; NextIndex supplies
    // the keys 0, 1, 2 in an array.
    struct Frame {
        Configuration::Node* Node;
        bool IsArray;
        std::size_t NextIndex;
        std::string PendingKey;
        std::string Key;  // this frame's own key in its parent
    };

    // Advances the index in arrays, so it must be called once per element.
    std::string NextKey() {
        Frame& frame = m_stack.back();
        if (frame.IsArray) {
            return std::to_string(frame.NextIndex++);
        }
        return frame.PendingKey;
    }

    // Frame 0 is the root and has no key, so the path starts at frame 1: for x inside the second
    // element of a, it gives a:1:x.
    std::string PathOf(const std::string& key) const {
        std::string path;
        for (std::size_t i = 1; i < m_stack.size(); ++i) {
            path += m_stack[i].Key;
            path += ':';
        }
        return path + key;
    }

    bool Scalar(std::string value) {
        if (m_depth == 0) {
            return Fail("the top-level JSON element must be an object");
        }
        const std::string key = NextKey();
        Configuration::Node& node = m_stack.back().Node->GetOrAddChild(key);
        // A scalar repeated on the same path is refused, while repeated objects merge, since Open
        // reuses the node: a second a may add y, but repeating x fails at a:x.
        if (node.Value.has_value()) {
            return Fail("a duplicate key '" + PathOf(key) + "' was found");
        }
        node.Value = std::move(value);
        return true;
    }

    bool Open(bool isArray) {
        const std::string key = NextKey();
        Configuration::Node& node = m_stack.back().Node->GetOrAddChild(key);
        Frame frame{&node, isArray, 0, {}, key};
        m_stack.push_back(std::move(frame));
        return true;
    }

    bool Close() {
        --m_depth;
        if (m_stack.size() > 1) {
            m_stack.pop_back();
        }
        return true;
    }

    // The tree is freed by recursion: a hostile file must not be able to nest without bound.
    bool TooDeep() {
        // Tested before m_depth grows, so exactly MaxJsonNesting levels are accepted.
        if (static_cast<std::size_t>(m_depth) < MaxJsonNesting) {
            return false;
        }
        Fail("the JSON nests deeper than " + std::to_string(MaxJsonNesting) + " levels");
        return true;
    }

    // Keeps the first message and returns false, which tells the parser to stop.
    bool Fail(std::string message) {
        if (m_error.empty()) {
            m_error = std::move(message);
        }
        return false;
    }

    std::vector<Frame> m_stack;
    // Counts open containers, including the root object, for which start_object pushes no frame; 0
    // means the parser is outside the root.
    int m_depth = 0;
    bool m_sawRoot = false;
    std::string m_error;
};

} // namespace

ConfigurationLoadResult ParseJsonConfiguration(std::string_view json, std::string_view sourceName) {
    ConfigurationLoadResult result;
    result.FileFound = true;
    // The byte order mark is cut off first, so byte positions in error messages count from the
    // character after it.
    if (json.size() >= 3 && json.substr(0, 3) == "\xEF\xBB\xBF") {
        json.remove_prefix(3);
    }
    try {
        auto root = std::make_shared<Configuration::Node>();
        TreeBuilder builder(*root);
        const bool ok = nlohmann::json::sax_parse(json, &builder, nlohmann::json::input_format_t::json,
                                                  /*strict=*/true, /*ignore_comments=*/true);
        if (!ok || !builder.Error().empty()) {
            result.Error = "Could not read the configuration from '" + std::string(sourceName) + "': " +
                           (builder.Error().empty() ? std::string("malformed JSON") : builder.Error()) + ".";
            return result;
        }
        if (!builder.SawRoot()) {
            result.Error = "Could not read the configuration from '" + std::string(sourceName) +
                           "': the top-level JSON element must be an object.";
            return result;
        }
        result.Config = Configuration(std::move(root));
    } catch (const std::exception& e) {
        result.Config = Configuration();
        result.Error = "Could not read the configuration from '" + std::string(sourceName) + "': " + e.what() + ".";
    }
    return result;
}

// A missing file is not an error: the result returns with neither FileFound nor Error set here. An
// existing file that cannot be read sets both.
ConfigurationLoadResult LoadJsonConfigurationFile(const std::filesystem::path& path) {
    ConfigurationLoadResult result;
    try {
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        // The type is tested before ec, because status can report a missing path through ec as
        // well.
        if (status.type() == std::filesystem::file_type::not_found) {
            return result;  // the file is optional
        }
        result.FileFound = true;
        if (ec) {
            result.Error = "Could not read the configuration file '" + path.string() + "': " + ec.message() + ".";
            return result;
        }
        if (!std::filesystem::is_regular_file(status)) {
            result.Error = "Could not read the configuration file '" + path.string() + "': not a regular file.";
            return result;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            result.Error = "Could not read the configuration file '" + path.string() + "': it cannot be opened.";
            return result;
        }
        std::ostringstream text;
        // For an empty file this sets the fail flag on text, not on in; the empty text then fails
        // as malformed JSON.
        text << in.rdbuf();
        if (in.bad()) {
            result.Error = "Could not read the configuration file '" + path.string() + "': read failed.";
            return result;
        }
        return ParseJsonConfiguration(text.str(), path.string());
    } catch (const std::exception& e) {
        result.Config = Configuration();
        result.Error = "Could not read the configuration file '" + path.string() + "': " + e.what() + ".";
        return result;
    }
}

} // namespace Norv::Base
