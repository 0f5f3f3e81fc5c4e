#include "Norv/Vorerev/App/Services/Symbols/SymbolProductNormalizer.h"

#include <QChar>

#include <algorithm>
#include <array>

namespace Norv::Vorerev::App::Services {

namespace {

using namespace std::string_view_literals;

constexpr std::array<char16_t, 5> SeparatorTable = {u'.', u'#', u'_', u'-', u' '};

constexpr std::array<std::u16string_view, 34> CanonicalTable = {
    u"NAS100"sv, u"SPX500"sv, u"EURUSD"sv, u"GBPUSD"sv,  u"USDJPY"sv, u"AUDUSD"sv, u"USDCAD"sv,
    u"NZDUSD"sv, u"USDCHF"sv, u"EURJPY"sv, u"GBPJPY"sv,  u"EURGBP"sv, u"AUDJPY"sv, u"CHFJPY"sv,
    u"XAUUSD"sv, u"XAGUSD"sv, u"XPTUSD"sv, u"XPDUSD"sv,  u"BTCUSD"sv, u"ETHUSD"sv, u"LTCUSD"sv,
    u"XRPUSD"sv, u"DOGEUSD"sv, u"GER40"sv, u"UK100"sv,   u"JPN225"sv, u"FRA40"sv,  u"EUSTX50"sv,
    u"AUS200"sv, u"HK50"sv,   u"US30"sv,   u"USOIL"sv,  u"UKOIL"sv,  u"NGAS"sv,
};

// Matched by prefix, first to last: a longer alias stands before a shorter one it begins with.
constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 61> AliasTable = {{
    {u"GOLDMICRO"sv, u"XAUUSD"sv}, {u"GOLD"sv, u"XAUUSD"sv},
    {u"SILVER"sv, u"XAGUSD"sv},
    {u"PLATINUM"sv, u"XPTUSD"sv},
    {u"PALLADIUM"sv, u"XPDUSD"sv},
    {u"BITCOIN"sv, u"BTCUSD"sv},
    {u"ETHEREUM"sv, u"ETHUSD"sv}, {u"ETHER"sv, u"ETHUSD"sv},
    {u"LITECOIN"sv, u"LTCUSD"sv},
    {u"RIPPLE"sv, u"XRPUSD"sv},
    {u"DOGECOIN"sv, u"DOGEUSD"sv}, {u"DOGE"sv, u"DOGEUSD"sv},
    {u"DOWJONES"sv, u"US30"sv}, {u"DJIA"sv, u"US30"sv}, {u"WS30"sv, u"US30"sv}, {u"DJ30"sv, u"US30"sv},
    {u"DOW"sv, u"US30"sv},
    {u"USA500"sv, u"SPX500"sv}, {u"US500"sv, u"SPX500"sv}, {u"SP500"sv, u"SPX500"sv}, {u"SPX"sv, u"SPX500"sv},
    {u"NASDAQ"sv, u"NAS100"sv}, {u"USTECH"sv, u"NAS100"sv}, {u"USTEC"sv, u"NAS100"sv}, {u"US100"sv, u"NAS100"sv},
    {u"NDX"sv, u"NAS100"sv},
    {u"GERMANY"sv, u"GER40"sv}, {u"DAX40"sv, u"GER40"sv}, {u"DAX30"sv, u"GER40"sv}, {u"DEU40"sv, u"GER40"sv},
    {u"DE40"sv, u"GER40"sv}, {u"GER30"sv, u"GER40"sv}, {u"DAX"sv, u"GER40"sv},
    {u"UK100CASH"sv, u"UK100"sv}, {u"FTSE100"sv, u"UK100"sv}, {u"GB100"sv, u"UK100"sv}, {u"FTSE"sv, u"UK100"sv},
    {u"CAC40"sv, u"FRA40"sv}, {u"CAC"sv, u"FRA40"sv}, {u"FR40"sv, u"FRA40"sv},
    {u"STOXX50"sv, u"EUSTX50"sv}, {u"EUSTX"sv, u"EUSTX50"sv}, {u"EU50"sv, u"EUSTX50"sv},
    {u"JAPAN225"sv, u"JPN225"sv}, {u"NIKKEI"sv, u"JPN225"sv}, {u"JP225"sv, u"JPN225"sv}, {u"N225"sv, u"JPN225"sv},
    {u"ASX200"sv, u"AUS200"sv}, {u"AU200"sv, u"AUS200"sv}, {u"ASX"sv, u"AUS200"sv},
    {u"HONGKONG"sv, u"HK50"sv}, {u"HKG50"sv, u"HK50"sv}, {u"HKG33"sv, u"HK50"sv}, {u"HK33"sv, u"HK50"sv},
    {u"HKHI"sv, u"HK50"sv}, {u"HSI"sv, u"HK50"sv},
    {u"USCRUDE"sv, u"USOIL"sv}, {u"WTI"sv, u"USOIL"sv},
    {u"UKCRUDE"sv, u"UKOIL"sv}, {u"BRENT"sv, u"UKOIL"sv},
    {u"NATGAS"sv, u"NGAS"sv},
}};

// Products quoted in US dollars whose trade names brokers also quote in other currencies
// ("GOLDEUR"): such a name is a different instrument, never the dollar product.
constexpr std::array<std::u16string_view, 9> DollarQuotedProducts = {
    u"XAUUSD"sv, u"XAGUSD"sv, u"XPTUSD"sv, u"XPDUSD"sv, u"BTCUSD"sv,
    u"ETHUSD"sv, u"LTCUSD"sv, u"XRPUSD"sv, u"DOGEUSD"sv,
};

QStringView View(std::u16string_view text) {
    return QStringView(text.data(), static_cast<qsizetype>(text.size()));
}

bool IsDollarQuoted(std::u16string_view product) {
    return std::find(DollarQuotedProducts.begin(), DollarQuotedProducts.end(), product) != DollarQuotedProducts.end();
}

// Simple (one code point to one) upper-case mapping, independent of the culture: "ß" stays.
QString ToUpperInvariant(QStringView text) {
    QString upper;
    upper.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t mapped = QChar::toUpper(QChar::surrogateToUcs4(unit, text[i + 1]));
            upper.append(QString::fromUcs4(&mapped, 1));
            ++i;
        } else {
            upper.append(unit.toUpper());
        }
    }
    return upper;
}

} // namespace

std::span<const char16_t> SymbolProductNormalizer::Separators() noexcept {
    return SeparatorTable;
}

std::span<const std::u16string_view> SymbolProductNormalizer::CanonicalProducts() noexcept {
    return CanonicalTable;
}

std::span<const std::pair<std::u16string_view, std::u16string_view>> SymbolProductNormalizer::Aliases() noexcept {
    return AliasTable;
}

std::string SymbolProductNormalizer::Normalize(std::optional<std::string_view> symbol) {
    if (!symbol) {
        return {};
    }
    const QString text = QString::fromUtf8(symbol->data(), static_cast<qsizetype>(symbol->size()));
    return Normalize(QStringView(text)).toStdString();
}

QString SymbolProductNormalizer::Normalize(QStringView symbol) {
    const QStringView trimmed = symbol.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    const QString upper = ToUpperInvariant(StripBrokerSuffix(trimmed));

    std::u16string_view excluded;
    for (const auto& [alias, product] : AliasTable) {
        if (product == excluded || !upper.startsWith(View(alias))) {
            continue;
        }
        const QStringView rest = QStringView(upper).mid(static_cast<qsizetype>(alias.size()));
        if (IsDollarQuoted(product) && rest.size() == 3 && IsUpperAsciiLetters(rest) && rest != u"USD") {
            // The product in another quote currency: none of its aliases applies. Its aliases
            // stand together, so remembering the last excluded product is enough.
            excluded = product;
            continue;
        }
        return View(product).toString();
    }
    for (const auto product : CanonicalTable) {
        if (upper.startsWith(View(product))) {
            return View(product).toString();
        }
    }
    return upper;
}

QString SymbolProductNormalizer::StripBrokerSuffix(QStringView s) {
    // A separator after the first character ends the symbol.
    qsizetype separator = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (std::find(SeparatorTable.begin(), SeparatorTable.end(), s[i].unicode()) != SeparatorTable.end()) {
            separator = i;
            break;
        }
    }
    if (separator > 0) {
        return s.left(separator).toString();
    }
    // A lower-case letter or a character that is neither a letter nor a decimal digit ends the
    // symbol; at the first character it leaves the symbol as it is.
    qsizetype stop = 0;
    while (stop < s.size()) {
        const QChar c = s[stop];
        if (c.isLower() || !(c.isLetter() || c.isDigit())) {
            break;
        }
        ++stop;
    }
    if (stop < s.size()) {
        return stop > 0 ? s.left(stop).toString() : s.toString();
    }
    // Trailing digits after a stem of at least six letters A to Z ("EURUSD123").
    qsizetype stemLength = s.size();
    while (stemLength > 0 && s[stemLength - 1].isDigit()) {
        --stemLength;
    }
    const QStringView stem = s.left(stemLength);
    if (stem.size() >= 6 && stemLength < s.size() && IsUpperAsciiLetters(stem)) {
        return stem.toString();
    }
    return s.toString();
}

bool SymbolProductNormalizer::IsUpperAsciiLetters(QStringView characters) noexcept {
    return std::all_of(characters.begin(), characters.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
}

} // namespace Norv::Vorerev::App::Services
