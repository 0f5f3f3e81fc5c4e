#pragma once

#include <optional>
#include <string_view>

namespace VorerevAPI::MT4Server {

// Order type codes as the trade server uses them.
enum class Op { Buy = 0, Sell = 1, BuyLimit = 2, SellLimit = 3, BuyStop = 4, SellStop = 5 };

// The library's name of a type code ("Buy", "SellLimit", ...); a code outside 0-5 prints as its number.
std::string_view ToString(Op op) noexcept;
std::optional<Op> ParseOp(std::string_view name) noexcept;
std::optional<Op> OpFromCode(int code) noexcept;

inline bool IsPending(Op op) noexcept { return static_cast<int>(op) >= 2; }
inline bool IsBuy(Op op) noexcept { return static_cast<int>(op) % 2 == 0; }

} // namespace VorerevAPI::MT4Server
