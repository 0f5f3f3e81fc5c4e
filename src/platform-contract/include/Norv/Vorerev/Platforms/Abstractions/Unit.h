#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// The empty value, element of signal streams. All values are equal and hash to 0.
struct Unit {
    std::string ToString() const { return "Unit { }"; }
    std::size_t Hash() const noexcept { return 0; }

    friend constexpr bool operator==(Unit, Unit) noexcept { return true; }
    friend std::ostream& operator<<(std::ostream& out, Unit value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Platforms::Abstractions

template<>
struct std::hash<Norv::Vorerev::Platforms::Abstractions::Unit> {
    std::size_t operator()(Norv::Vorerev::Platforms::Abstractions::Unit) const noexcept { return 0; }
};
