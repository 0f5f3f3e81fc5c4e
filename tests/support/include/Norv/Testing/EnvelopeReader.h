#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Testing {

// One crash-report envelope as sent: a JSON header line, then items, each a JSON header line and
// a payload of exactly the header's "length" bytes (or up to the next line break without one).
struct EnvelopeItem {
    nlohmann::json Header;
    std::string Payload;

    std::string Type() const { return Header.value("type", std::string()); }
    // The payload as JSON; a failure names the item.
    nlohmann::json Json() const;
};

struct Envelope {
    nlohmann::json Header;
    std::vector<EnvelopeItem> Items;

    // The first item of that type, if any.
    const EnvelopeItem* Find(std::string_view type) const;
    std::vector<const EnvelopeItem*> All(std::string_view type) const;

    // Throws std::runtime_error on a body that does not follow the layout.
    static Envelope Parse(std::string_view body);
};

} // namespace Norv::Testing
