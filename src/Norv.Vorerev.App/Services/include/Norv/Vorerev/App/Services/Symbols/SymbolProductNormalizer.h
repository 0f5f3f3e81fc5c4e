#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace Norv::Vorerev::App::Services {

// Maps a broker's symbol ("XAUUSD.m", "GOLD", "EURUSD123") to one canonical product name, so
// that two legs on two brokers are recognised as the same product by comparing the results
// ordinally. Pure; the tables are constant.
class SymbolProductNormalizer {
public:
    SymbolProductNormalizer() = delete;

    // The canonical product, else the trimmed, stripped, upper-cased symbol; "" for an
    // absent or blank one. Text is UTF-8.
    static std::string Normalize(std::optional<std::string_view> symbol);
    static QString Normalize(QStringView symbol);

    // The symbol without a broker's account-type suffix, in its own letter case.
    static QString StripBrokerSuffix(QStringView symbol);

    // Every character is one of "A" to "Z" (true for an empty run).
    static bool IsUpperAsciiLetters(QStringView characters) noexcept;

    // The tables, in the order they are checked.
    static std::span<const char16_t> Separators() noexcept;
    static std::span<const std::u16string_view> CanonicalProducts() noexcept;
    static std::span<const std::pair<std::u16string_view, std::u16string_view>> Aliases() noexcept;
};

} // namespace Norv::Vorerev::App::Services
