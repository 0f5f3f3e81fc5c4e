#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Norv::Base {

// Read-only configuration tree with case-insensitive keys addressed by "Section:Key" paths
// ("Platforms:Mt4:ConnectTimeout"). Values are the text of the source: JSON numbers keep their
// exact text ("0.10"), booleans read "True"/"False", null reads "". Array elements are keys
// "0", "1", ... A missing section is an empty view (Exists() false), never an error.
// Cheap to copy; immutable, so any thread may read it.
class Configuration {
public:
    struct Node;

    Configuration();  // empty root

    // A tree from flat "A:B:C" = value pairs, as an in-memory source (tests, defaults).
    static Configuration FromValues(std::initializer_list<std::pair<std::string_view, std::string_view>> values);
    static Configuration FromValues(const std::vector<std::pair<std::string, std::string>>& values);

    // The section at a path below this one (keys separated by ':').
    Configuration GetSection(std::string_view path) const;
    Configuration operator[](std::string_view path) const { return GetSection(path); }

    // The value at a path below this one; absent when there is none.
    std::optional<std::string> GetValue(std::string_view path) const;
    // This section's own value.
    std::optional<std::string> Value() const;

    // True when the section has a value or children.
    bool Exists() const noexcept;

    // Direct children ordered like the platform does: numeric keys first in numeric order,
    // then the others ordinally without regard to case.
    std::vector<Configuration> GetChildren() const;

    // Last key of the path ("Mt4"), and the full path ("Platforms:Mt4"); both "" for the root.
    const std::string& Key() const noexcept { return m_key; }
    const std::string& Path() const noexcept { return m_path; }

    // Every value below this section as full path = value, in child order (diagnostics, tests).
    std::vector<std::pair<std::string, std::string>> Flatten() const;

    explicit Configuration(std::shared_ptr<const Node> node, std::string key = {}, std::string path = {});

private:
    std::shared_ptr<const Node> m_node;  // null for a missing section
    std::string m_key;
    std::string m_path;
};

} // namespace Norv::Base
