#include "Norv/Vorerev/App/Services/Symbols/SymbolProductNormalizer.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace Norv::Vorerev::App::Services {
namespace {

struct Case {
    std::optional<std::string> Symbol;
    std::string Product;
};

TEST(SymbolProductNormalizerTests, Examples) {
    const Case cases[] = {
        // Suffixes: separator, case break, trailing digits.
        {"XAUUSD.m", "XAUUSD"},
        {"XAUUSD.pro", "XAUUSD"},
        {"XAUUSDm", "XAUUSD"},
        {"EURUSD123", "EURUSD"},
        {"xauusd", "XAUUSD"},
        {"  XAUUSD  ", "XAUUSD"},
        {"US30", "US30"},
        {"US30.cash", "US30"},
        {"EURUSD_i", "EURUSD"},
        {"EURUSD-ecn", "EURUSD"},
        {"EURUSD#", "EURUSD"},
        {"EURUSD x", "EURUSD"},
        // Trade names through their aliases.
        {"GOLD", "XAUUSD"},
        {"GOLDMICRO", "XAUUSD"},
        {"GOLD.micro", "XAUUSD"},
        {"GOLDUSD", "XAUUSD"},
        {"SILVER", "XAGUSD"},
        {"GER30", "GER40"},
        {"DAX40", "GER40"},
        {"SPX500", "SPX500"},
        {"USDJPY", "USDJPY"},
        {"DOWJONES30", "US30"},
        {"NATGAS", "NGAS"},
        {"ETHEREUM", "ETHUSD"},
        // Canonical prefix, and nothing at all.
        {"EURUSDX", "EURUSD"},
        {"Gold", "G"},
        {"#XAUUSD", "#XAUUSD"},
        {"XAU/USD", "XAU"},
        {"abc/def", "ABC/DEF"},
        {"WHEAT", "WHEAT"},
        // Upper case without the full mappings: "ß" stays one character.
        {"straße", "STRAßE"},
        // Blank and absent.
        {"", ""},
        {"   ", ""},
        {"\t\u3000", ""},
        {std::nullopt, ""},
        // The product quoted in another currency is another instrument.
        {"GOLDEUR", "GOLDEUR"},
        {"GOLDMICROEUR", "GOLDMICROEUR"},
        {"GOLDEUR.m", "GOLDEUR"},
        {"SILVERAUD", "SILVERAUD"},
        {"DOGEEUR", "DOGEEUR"},
        {"ETHERBTC", "ETHERBTC"},
        {"BITCOINJPY", "BITCOINJPY"},
        // A remainder that is not a three-letter quote keeps the alias.
        {"GOLDEURO", "XAUUSD"},
        {"GOLD1", "XAUUSD"},
        {"GOLDMICROX", "XAUUSD"},
    };
    for (const auto& c : cases) {
        const auto symbol = c.Symbol ? std::optional<std::string_view>(*c.Symbol) : std::nullopt;
        EXPECT_EQ(SymbolProductNormalizer::Normalize(symbol), c.Product) << c.Symbol.value_or("(absent)");
    }
}

TEST(SymbolProductNormalizerTests, StripBrokerSuffixRules) {
    const std::pair<QString, QString> cases[] = {
        {"XAUUSD.m", "XAUUSD"},   {".XAUUSD", ".XAUUSD"},   {"XAUUSDm", "XAUUSD"},   {"xauusd", "xauusd"},
        {"EURUSD123", "EURUSD"},  {"EURUS123", "EURUS123"}, {"EURUSD", "EURUSD"},     {"ÄBCDEF12", "ÄBCDEF12"},
        {"ÄBCDEFg", "ÄBCDEF"},    {"EUR٣", "EUR٣"},          {"US30", "US30"},        {"XAU/USD", "XAU"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(SymbolProductNormalizer::StripBrokerSuffix(in), out) << in.toStdString();
    }
    EXPECT_TRUE(SymbolProductNormalizer::IsUpperAsciiLetters(u""));
    EXPECT_FALSE(SymbolProductNormalizer::IsUpperAsciiLetters(u"ABc"));
}

TEST(SymbolProductNormalizerTests, TablesHoldTheirEntriesInCheckingOrder) {
    EXPECT_EQ(SymbolProductNormalizer::Aliases().size(), 61u);
    EXPECT_EQ(SymbolProductNormalizer::CanonicalProducts().size(), 34u);
    const auto separators = SymbolProductNormalizer::Separators();
    EXPECT_EQ(std::u16string(separators.begin(), separators.end()), u".#_- ");

    // Prefix matching: no alias may be shadowed by an earlier one that begins it.
    const auto aliases = SymbolProductNormalizer::Aliases();
    for (std::size_t later = 0; later < aliases.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            EXPECT_FALSE(aliases[later].first.starts_with(aliases[earlier].first))
                << "alias " << later << " is hidden by alias " << earlier;
        }
    }
    // Each product's aliases stand together, and every product is canonical.
    std::set<std::u16string_view> finished;
    std::u16string_view current;
    const auto canonical = SymbolProductNormalizer::CanonicalProducts();
    for (const auto& [alias, product] : aliases) {
        if (product != current) {
            EXPECT_TRUE(finished.insert(product).second) << "aliases of one product are split";
            current = product;
        }
        EXPECT_NE(std::find(canonical.begin(), canonical.end(), product), canonical.end());
    }
    // Every alias maps the way the table says; the order decides the longer ones.
    for (const auto& [alias, product] : aliases) {
        const std::string text = QString::fromUtf16(alias.data(), static_cast<qsizetype>(alias.size())).toStdString();
        const std::string expected =
            QString::fromUtf16(product.data(), static_cast<qsizetype>(product.size())).toStdString();
        EXPECT_EQ(SymbolProductNormalizer::Normalize(text), expected) << text;
    }
}

} // namespace
} // namespace Norv::Vorerev::App::Services
