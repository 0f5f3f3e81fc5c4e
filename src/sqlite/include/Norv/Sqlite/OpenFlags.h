/*
 * Typed bit flags for opening a database: the operators combine and mask them without casts at the
 * call site, and HasFlag tests the result.
 */
#pragma once

namespace Norv::Sqlite {

// The subset of sqlite3_open_v2 flags the program uses; values match the C API.
enum class OpenFlags : int {
    ReadOnly = 0x00000001,
    ReadWrite = 0x00000002,
    Create = 0x00000004,
    Uri = 0x00000040,
    Memory = 0x00000080,
    NoMutex = 0x00008000,
    FullMutex = 0x00010000,
    PrivateCache = 0x00040000,
    NoFollow = 0x01000000,
};

constexpr OpenFlags operator|(OpenFlags a, OpenFlags b) noexcept {
    return static_cast<OpenFlags>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr OpenFlags operator&(OpenFlags a, OpenFlags b) noexcept {
    return static_cast<OpenFlags>(static_cast<int>(a) & static_cast<int>(b));
}
// Every bit of flag must be set: ReadWrite (0x2) does not contain ReadWrite | Create (0x6).
constexpr bool HasFlag(OpenFlags flags, OpenFlags flag) noexcept {
    return (static_cast<int>(flags) & static_cast<int>(flag)) == static_cast<int>(flag);
}

} // namespace Norv::Sqlite
