/*
 * Sorts the failure of a ledger write into a few causes, so that a caller can tell whether trying
 * again may help. LedgerRefusal::Of rethrows the captured exception to learn its type, sends
 * SQLite failures through CauseOfCode and keeps the message; IsTransient then judges the cause.
 * One table serves both directions of the text form.
 */
#include "Norv/Vorerev/State/LedgerRefusal.h"

#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Vorerev/State/Repositories/RecordNotFoundException.h"

#include <sqlite3.h>

#include <array>
#include <utility>

namespace Norv::Vorerev::State {

namespace {

// A new cause needs a row here and a larger count, else ToString reports it as "Other" and its
// name does not parse.
constexpr std::array<std::pair<LedgerRefusalCause, std::string_view>, 7> CauseNames{{
    {LedgerRefusalCause::Busy, "Busy"},
    {LedgerRefusalCause::DiskFull, "DiskFull"},
    {LedgerRefusalCause::IoError, "IoError"},
    {LedgerRefusalCause::Damaged, "Damaged"},
    {LedgerRefusalCause::Constraint, "Constraint"},
    {LedgerRefusalCause::Schema, "Schema"},
    {LedgerRefusalCause::Other, "Other"},
}};

// Expects the primary code: SQLITE_IOERR_WRITE (778) would match no case, while 778 & 0xFF is 10,
// SQLITE_IOERR.
LedgerRefusalCause CauseOfCode(int primaryCode) noexcept {
    switch (primaryCode) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return LedgerRefusalCause::Busy;
    case SQLITE_FULL:
        return LedgerRefusalCause::DiskFull;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_READONLY:
    case SQLITE_NOLFS:
        return LedgerRefusalCause::IoError;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return LedgerRefusalCause::Damaged;
    case SQLITE_CONSTRAINT:
        return LedgerRefusalCause::Constraint;
    case SQLITE_ERROR:
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
    case SQLITE_RANGE:
    case SQLITE_TOOBIG:
        return LedgerRefusalCause::Schema;
    default:
        // SQLite's result codes are plain integers, not an enumeration of ours.
        return LedgerRefusalCause::Other;
    }
}

} // namespace

std::string_view ToString(LedgerRefusalCause cause) noexcept {
    for (const auto& [value, name] : CauseNames) {
        if (value == cause) return name;
    }
    return "Other";
}

// The match is case-sensitive: "Busy" parses, "busy" gives nullopt.
std::optional<LedgerRefusalCause> ParseLedgerRefusalCause(std::string_view text) noexcept {
    for (const auto& [value, name] : CauseNames) {
        if (name == text) return value;
    }
    return std::nullopt;
}

bool IsTransient(LedgerRefusalCause cause) noexcept {
    switch (cause) {
    case LedgerRefusalCause::Busy:
    case LedgerRefusalCause::DiskFull:
    case LedgerRefusalCause::IoError:
    case LedgerRefusalCause::Other:
        return true;
    case LedgerRefusalCause::Damaged:
    case LedgerRefusalCause::Constraint:
    case LedgerRefusalCause::Schema:
        return false;
    }
    // Reached only by a value without a case above, which counts as transient, like Other.
    return true;
}

std::string LedgerRefusal::ToString() const {
    // State:: is needed because the member ToString hides the free function.
    return "LedgerRefusal { Cause = " + std::string(State::ToString(Cause)) + ", Message = " + Message + " }";
}

LedgerRefusal LedgerRefusal::Of(std::exception_ptr failure) {
    // Rethrowing a null pointer is undefined, so it must be caught here.
    if (!failure) return {};
    try {
        // Handlers are tried in order, so the specific types must stay ahead of std::exception.
        std::rethrow_exception(failure);
    } catch (const Norv::Sqlite::SqliteException& e) {
        return {CauseOfCode(e.ResultCode()), e.what()};
    } catch (const Repositories::RecordNotFoundException& e) {
        // The write's row is missing: refused every time, as a constraint is.
        return {LedgerRefusalCause::Constraint, e.what()};
    } catch (const std::exception& e) {
        return {LedgerRefusalCause::Other, e.what()};
    } catch (...) {
        return {LedgerRefusalCause::Other, "unknown failure"};
    }
}

} // namespace Norv::Vorerev::State
