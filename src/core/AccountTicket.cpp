/*
 * Reduces ticket text to one canonical form, so that different spellings of the same number
 * compare equal.
 */
#include "Norv/Vorerev/Core/AccountTicket.h"

#include <algorithm>

namespace Norv::Vorerev::Core {

namespace {

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

} // namespace

// Works on characters, so long numbers cannot overflow: " 007 " gives "7". Text with a non-digit
// is just trimmed: " A07 " gives "A07".
std::string CanonicalTicket(std::string_view ticket) {
    while (!ticket.empty() && IsBlank(ticket.front())) ticket.remove_prefix(1);
    while (!ticket.empty() && IsBlank(ticket.back())) ticket.remove_suffix(1);
    // Empty needs its own test: all_of holds for an empty range, and blank text would otherwise
    // come out as "0".
    if (ticket.empty() || !std::all_of(ticket.begin(), ticket.end(), IsDigit)) return std::string(ticket);
    // Digits only: the number, of any length, without its leading zeros.
    const auto first = ticket.find_first_not_of('0');
    // All zeros, such as "000", keep a single "0".
    return first == std::string_view::npos ? std::string("0") : std::string(ticket.substr(first));
}

bool SameTicket(std::string_view a, std::string_view b) { return CanonicalTicket(a) == CanonicalTicket(b); }

} // namespace Norv::Vorerev::Core
