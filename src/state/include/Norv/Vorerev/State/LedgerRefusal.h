#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace Norv::Vorerev::State {

// Why the ledger refused a write, as the user is told it and as the retry rule reads it.
enum class LedgerRefusalCause {
    Busy,        // another connection holds the file's lock
    DiskFull,    // the file could not grow
    IoError,     // the disk or the file system failed the read or write
    Damaged,     // the file is not a sound database
    Constraint,  // the rows break one of the ledger's own rules (a unique index, a foreign key)
    Schema,      // the statement does not fit the file's tables
    Other,
};

std::string_view ToString(LedgerRefusalCause cause) noexcept;
std::optional<LedgerRefusalCause> ParseLedgerRefusalCause(std::string_view text) noexcept;

// The one rule for whether a refused write is offered again by itself: a busy, full or failing
// disk may take it later; a rule the rows break, a damaged file or a statement that does not fit
// the schema refuses it every time, so it is kept for the user and the next start instead.
bool IsTransient(LedgerRefusalCause cause) noexcept;

struct LedgerRefusal {
    LedgerRefusalCause Cause = LedgerRefusalCause::Other;
    std::string Message;

    bool operator==(const LedgerRefusal&) const = default;
    std::string ToString() const;

    // Reads a store failure; an empty pointer reads as Other with no message.
    static LedgerRefusal Of(std::exception_ptr failure);
};

} // namespace Norv::Vorerev::State
