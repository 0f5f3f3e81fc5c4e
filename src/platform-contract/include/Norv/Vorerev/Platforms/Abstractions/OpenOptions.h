#pragma once


#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// Extra open options of an order request; nothing in the program builds one yet.
struct OpenOptions {
    std::optional<std::int32_t> MaxSlippagePoints{};
    std::optional<std::string> ClientOrderId{};

    std::string ToString() const;

    friend bool operator==(const OpenOptions&, const OpenOptions&) = default;
    friend std::ostream& operator<<(std::ostream& out, const OpenOptions& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Platforms::Abstractions
