#pragma once

#include "Norv/Base/Configuration.h"
#include "Norv/Base/Text.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Norv::Base {

// Order of configuration keys: numeric keys first in numeric order, then ordinal ignoring case.
struct ConfigurationKeyLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};

// One node of the configuration tree (used by the readers that build trees).
struct Configuration::Node {
    std::optional<std::string> Value;
    std::map<std::string, std::shared_ptr<Node>, ConfigurationKeyLess> Children;

    Node& GetOrAddChild(std::string_view key);
    const Node* FindChild(std::string_view key) const;
};

} // namespace Norv::Base
