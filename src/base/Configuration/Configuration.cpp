/*
 * Holds configuration as a tree of nodes reached by colon-separated paths. FromValues builds the
 * tree and GetSection walks it one segment at a time. Sections share ownership of their node, so a
 * section stays usable after the Configuration it came from is gone. A missing path still gives a
 * section, with a null node, which reads as no value and no children.
 */
#include "Norv/Base/Configuration.h"

#include "Norv/Base/ConfigurationNode.h"

namespace Norv::Base {

namespace {

// One shared empty node serves default-constructed configurations; a null node is kept for missing
// sections.
const std::shared_ptr<const Configuration::Node>& EmptyRoot() {
    static const std::shared_ptr<const Configuration::Node> root = std::make_shared<Configuration::Node>();
    return root;
}

std::string JoinPath(const std::string& parent, std::string_view key) {
    if (parent.empty()) {
        return std::string(key);
    }
    std::string path = parent;
    path += ':';
    path += key;
    return path;
}

// Goes depth first, a node's own value before its children's, and writes full paths from the root
// even when started at a subsection.
void FlattenInto(const Configuration& section, std::vector<std::pair<std::string, std::string>>& out) {
    if (auto value = section.Value()) {
        out.emplace_back(section.Path(), *value);
    }
    for (const auto& child : section.GetChildren()) {
        FlattenInto(child, out);
    }
}

} // namespace

// Puts whole-number keys first, by value, then the others ignoring case. Thus 2 comes before 10,
// which text order would reverse. A map using this order treats Port and port, or 1 and 01, as one
// key.
bool ConfigurationKeyLess::operator()(std::string_view a, std::string_view b) const noexcept {
    auto asIndex = [](std::string_view key, unsigned long long& value) {
        // Eighteen digits fit in an unsigned long long; longer digit strings are compared as text.
        if (key.empty() || key.size() > 18) {
            return false;
        }
        value = 0;
        for (char c : key) {
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + static_cast<unsigned long long>(c - '0');
        }
        return true;
    };
    unsigned long long x = 0;
    unsigned long long y = 0;
    const bool xIsIndex = asIndex(a, x);
    const bool yIsIndex = asIndex(b, y);
    if (xIsIndex && yIsIndex) {
        return x < y;
    }
    if (xIsIndex != yIsIndex) {
        return xIsIndex;
    }
    return CompareIgnoreCase(a, b) < 0;
}

// An existing child keeps the spelling it was first added with.
Configuration::Node& Configuration::Node::GetOrAddChild(std::string_view key) {
    auto it = Children.find(key);
    if (it == Children.end()) {
        it = Children.emplace(std::string(key), std::make_shared<Node>()).first;
    }
    return *it->second;
}

const Configuration::Node* Configuration::Node::FindChild(std::string_view key) const {
    auto it = Children.find(key);
    return it == Children.end() ? nullptr : it->second.get();
}

Configuration::Configuration() : m_node(EmptyRoot()) {}

Configuration::Configuration(std::shared_ptr<const Node> node, std::string key, std::string path)
    : m_node(std::move(node)), m_key(std::move(key)), m_path(std::move(path)) {}

Configuration Configuration::FromValues(std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    std::vector<std::pair<std::string, std::string>> copy;
    for (const auto& [path, value] : values) {
        copy.emplace_back(std::string(path), std::string(value));
    }
    return FromValues(copy);
}

Configuration Configuration::FromValues(const std::vector<std::pair<std::string, std::string>>& values) {
    auto root = std::make_shared<Node>();
    for (const auto& [path, value] : values) {
        Node* node = root.get();
        std::string_view rest = path;
        // Each pass enters one segment, creating it when absent: a:b:c makes or reuses a, then b,
        // then c, and the value goes on c alone.
        while (true) {
            const std::size_t colon = rest.find(':');
            node = &node->GetOrAddChild(rest.substr(0, colon));
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
        node->Value = value;  // a later pair for the same path wins
    }
    return Configuration(std::move(root));
}

// An empty path is looked up as a child with an empty key; it does not return this section itself.
Configuration Configuration::GetSection(std::string_view path) const {
    std::shared_ptr<const Node> node = m_node;
    std::string fullPath = m_path;
    std::string key = m_key;
    std::string_view rest = path;
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view segment = rest.substr(0, colon);
        // Once a segment is missing, node stays null for the rest of the walk, yet key and path
        // are still built, so the section can report the path asked for.
        const Node* child = node ? node->FindChild(segment) : nullptr;
        // Keep the key's spelling from the source when the section exists.
        if (child != nullptr) {
            auto it = node->Children.find(segment);
            key = it->first;
            node = it->second;
        } else {
            key = std::string(segment);
            node = nullptr;
        }
        fullPath = JoinPath(fullPath, key);
        if (colon == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(colon + 1);
    }
    return Configuration(std::move(node), std::move(key), std::move(fullPath));
}

std::optional<std::string> Configuration::GetValue(std::string_view path) const {
    return GetSection(path).Value();
}

std::optional<std::string> Configuration::Value() const {
    if (!m_node) {
        return std::nullopt;
    }
    return m_node->Value;
}

// A node with neither a value nor children, such as the one an empty JSON object leaves, counts as
// not existing.
bool Configuration::Exists() const noexcept {
    return m_node && (m_node->Value.has_value() || !m_node->Children.empty());
}

std::vector<Configuration> Configuration::GetChildren() const {
    std::vector<Configuration> children;
    if (!m_node) {
        return children;
    }
    children.reserve(m_node->Children.size());
    for (const auto& [key, node] : m_node->Children) {
        children.emplace_back(node, key, JoinPath(m_path, key));
    }
    return children;
}

std::vector<std::pair<std::string, std::string>> Configuration::Flatten() const {
    std::vector<std::pair<std::string, std::string>> out;
    FlattenInto(*this, out);
    return out;
}

} // namespace Norv::Base
