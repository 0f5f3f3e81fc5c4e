/*
 * Translates between the numeric codes of the trade server and printable names, and between
 * zero-terminated byte buffers and text. Order kinds live in a table of pairs that is searched in
 * both directions, while actions, progress states and error codes are looked up by position, so
 * the order of those arrays must follow the numbering of their enums. A value outside a table
 * gives "Unknown" or an empty optional instead of an exception.
 */
#include "VorerevAPI/MT4Server/Op.h"
#include "VorerevAPI/MT4Server/ProgressType.h"
#include "VorerevAPI/MT4Server/ServerErrorCode.h"
#include "VorerevAPI/MT4Server/UpdateAction.h"
#include "VorerevAPI/MT4Server/VUtf.h"

#include <array>
#include <utility>

namespace VorerevAPI::MT4Server {

namespace {

// Value and name are paired, so one table serves both ToString and ParseOp and does not depend on
// the enum's numbering.
constexpr std::array<std::pair<Op, std::string_view>, 6> OpNames{{
    {Op::Buy, "Buy"}, {Op::Sell, "Sell"}, {Op::BuyLimit, "BuyLimit"},
    {Op::SellLimit, "SellLimit"}, {Op::BuyStop, "BuyStop"}, {Op::SellStop, "SellStop"},
}};

constexpr std::array<std::string_view, 8> ActionNames{
    "PositionOpen", "PositionClose", "PositionModify", "PendingOpen",
    "PendingDelete", "PendingModify", "PendingFill", "Balance"};

constexpr std::array<std::string_view, 12> ProgressNames{
    "Rejected", "Accepted", "InProcess", "Opened", "Closed", "Modified",
    "PendingDeleted", "ClosedBy", "MultipleClosedBy", "Timeout", "Price", "Cancelled"};

constexpr std::array<std::string_view, 17> ErrorNames{
    "Common", "NotConnected", "InvalidAccount", "UnsupportedVersion", "ProtocolError", "Timeout",
    "TradeDisabled", "MarketClosed", "InvalidVolume", "InvalidPrice", "InvalidStops", "Requote",
    "NotEnoughMoney", "OrderNotFound", "UnknownSymbol", "OffQuotes", "InvalidRequest"};

} // namespace

std::string_view ToString(Op op) noexcept {
    for (const auto& [value, name] : OpNames) {
        if (value == op) {
            return name;
        }
    }
    return "Unknown";
}

// The match is exact and case-sensitive: "BuyLimit" is found, "buylimit" gives nullopt.
std::optional<Op> ParseOp(std::string_view name) noexcept {
    for (const auto& [value, text] : OpNames) {
        if (text == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<Op> OpFromCode(int code) noexcept {
    // The range is checked before the cast, so -1 or 6 never becomes an Op.
    if (code < 0 || code > 5) {
        return std::nullopt;
    }
    return static_cast<Op>(code);
}

std::string_view ToString(UpdateAction action) noexcept {
    // A negative value turns into a huge size_t here, so the single upper-bound test covers both
    // ends.
    const auto index = static_cast<std::size_t>(action);
    return index < ActionNames.size() ? ActionNames[index] : "Unknown";
}

std::string_view ToString(ProgressType type) noexcept {
    const auto index = static_cast<std::size_t>(type);
    return index < ProgressNames.size() ? ProgressNames[index] : "Unknown";
}

std::string_view ToString(ServerErrorCode code) noexcept {
    // Error codes count from 1: code 1 reads entry 0, "Common", and 17 reads entry 16,
    // "InvalidRequest". Code 0 wraps to the largest size_t and fails the bound test.
    const auto index = static_cast<std::size_t>(code) - 1;
    return index < ErrorNames.size() ? ErrorNames[index] : "Unknown";
}

std::string VUtf::ToString(const std::vector<std::uint8_t>& bytes, int offset) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size()) {
        return {};
    }
    std::string text;
    // Stops at the first zero byte or at the end of the buffer, so an unterminated field is still
    // read within bounds.
    for (auto i = static_cast<std::size_t>(offset); i < bytes.size() && bytes[i] != 0; ++i) {
        text.push_back(static_cast<char>(bytes[i]));
    }
    return text;
}

std::vector<std::uint8_t> VUtf::ToBytes(std::string_view text, std::size_t minLength) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // One zero byte at least follows the text, which is never cut: "abc" gives 4 bytes with
    // minLength 2 and 8 bytes with minLength 8.
    bytes.resize(std::max(minLength, text.size() + 1), 0);
    return bytes;
}

} // namespace VorerevAPI::MT4Server
