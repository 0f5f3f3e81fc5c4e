/*
 * Splits an envelope body into its header and items, and looks items up by type. Parse moves one
 * view, rest, forward over the body: TakeLine cuts off a line, ParseHeader checks it, and the
 * payload follows by length or by line. Payloads are copied, so the result does not depend on the
 * body's storage. Find and All return pointers into Items, valid only while that vector is
 * unchanged.
 */
#include "Norv/Testing/EnvelopeReader.h"

#include <stdexcept>

namespace Norv::Testing {

namespace {

// Without a line break the whole rest is the line: "a\nb" gives "a" and leaves "b", then gives "b"
// and leaves nothing.
std::string_view TakeLine(std::string_view& rest) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

nlohmann::json ParseHeader(std::string_view line, const char* what) {
    // The false turns off parse exceptions; bad text comes back as a discarded value, so the error
    // below can quote the line.
    auto value = nlohmann::json::parse(line, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        throw std::runtime_error(std::string("envelope: ") + what + " is not a JSON object: " + std::string(line));
    }
    return value;
}

} // namespace

nlohmann::json EnvelopeItem::Json() const {
    auto value = nlohmann::json::parse(Payload, nullptr, false);
    if (value.is_discarded()) {
        throw std::runtime_error("envelope: the " + Type() + " item is not JSON");
    }
    return value;
}

const EnvelopeItem* Envelope::Find(std::string_view type) const {
    for (const auto& item : Items) {
        if (item.Type() == type) {
            return &item;
        }
    }
    return nullptr;
}

std::vector<const EnvelopeItem*> Envelope::All(std::string_view type) const {
    std::vector<const EnvelopeItem*> found;
    for (const auto& item : Items) {
        if (item.Type() == type) {
            found.push_back(&item);
        }
    }
    return found;
}

Envelope Envelope::Parse(std::string_view body) {
    Envelope envelope;
    std::string_view rest = body;
    envelope.Header = ParseHeader(TakeLine(rest), "the header");
    // One line break at the very end is accepted, but a further blank line is read as an item
    // header and throws.
    while (!rest.empty()) {
        EnvelopeItem item;
        item.Header = ParseHeader(TakeLine(rest), "an item header");
        if (item.Header.contains("length")) {
            const auto length = item.Header["length"].get<std::size_t>();
            // Must come before the cut: substr would silently shorten the payload, and
            // remove_prefix past the end is undefined.
            if (length > rest.size()) {
                throw std::runtime_error("envelope: an item is shorter than its length");
            }
            item.Payload = std::string(rest.substr(0, length));
            rest.remove_prefix(length);
            // With length 5 and "hello\n{", the payload is "hello" and the break is dropped; the
            // last item may end without one.
            if (!rest.empty()) {
                if (rest.front() != '\n') {
                    throw std::runtime_error("envelope: an item's payload is longer than its length");
                }
                rest.remove_prefix(1);
            }
        } else {
            item.Payload = std::string(TakeLine(rest));
        }
        envelope.Items.push_back(std::move(item));
    }
    return envelope;
}

} // namespace Norv::Testing
