#pragma once

#include <compare>
#include <ostream>
#include <string>
#include <string_view>

namespace Norv::Vorerev::Core {

// The ticket's text with the blanks around it dropped and, when what is left is a whole number,
// its leading zeros too ("0" for zeros only); any other text stays as it is.
std::string CanonicalTicket(std::string_view ticket);

// Two tickets of one account name the same order: equal as numbers when both are whole numbers,
// else equal as text once the blanks around them are dropped.
bool SameTicket(std::string_view a, std::string_view b);

// One broker order told apart from every other. Each broker numbers its orders on its own, so two
// accounts can hold the same ticket: only the pair names one order. The ticket is kept in its
// canonical form, so "000123" and "123" of one account meet under one key.
struct AccountTicket {
    std::string AccountId;
    std::string Ticket;

    AccountTicket() = default;
    AccountTicket(std::string_view accountId, std::string_view ticket)
        : AccountId(accountId), Ticket(CanonicalTicket(ticket)) {}

    // "<account> #<ticket>".
    std::string ToString() const { return AccountId + " #" + Ticket; }

    friend bool operator==(const AccountTicket&, const AccountTicket&) = default;
    friend std::strong_ordering operator<=>(const AccountTicket&, const AccountTicket&) = default;
    friend std::ostream& operator<<(std::ostream& out, const AccountTicket& key) { return out << key.ToString(); }
};

} // namespace Norv::Vorerev::Core
