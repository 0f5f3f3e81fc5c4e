/*
 * Checks the wording held in the language table: rows are unique and filled in, placeholders agree
 * between the languages and can be formatted, and punctuation, blanks and the product token keep
 * to fixed rules. Small helpers turn a key into a row, a text into a sorted list of placeholders
 * and a format with its arguments into a filled string. Tests read the raw rows where the stored
 * wording counts, and go through AppSettingsViewModel::Translate where token replacement, culture
 * or the fallback to the key matters.
 */
#include "LanguageTextsFixedTexts.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Culture.h"
#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/LanguageTable.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace Norv::Vorerev::App {
namespace {

using Testing::FixedTexts;

const LanguageTable& Table() { return LanguageTable::Instance(); }

// Reports a missing key but still returns the negative row, since EXPECT does not leave the
// function and ASSERT cannot be used in one that returns a value. Callers must check the result
// before they index the table with it.
int Row(const char* key) {
    const int row = Table().IndexOf(QString::fromUtf8(key));
    EXPECT_GE(row, 0) << key;
    return row;
}

// "{0}", "{1:F2}", "{appName}"; sorted, so a reordered Chinese sentence still compares equal.
QStringList Placeholders(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(R"(\{(?:\d+(?::[^{}]*)?|appName)\})"));
    // A list and not a set, so a placeholder used twice in one language must be used twice in the
    // other.
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        found << it.next().captured(0);
    }
    found.sort();
    return found;
}

std::string Utf8(const QString& text) { return text.toStdString(); }

std::string FormatWith(const QString& format, const Base::Culture& culture,
                       std::initializer_list<Base::FormatArg> args) {
    // The span only views the caller's braced list, whose array lives until the end of the full
    // call expression. That is long enough here, because the result is a string of its own.
    return Base::FormatComposite(Utf8(format), std::span<const Base::FormatArg>(args.begin(), args.size()),
                                 culture);
}

TEST(LanguageTexts, BothLanguagesHoldTheSameKeysOnceEach) {
    ASSERT_EQ(Table().Count(), 1436);
    QSet<QString> keys;
    int unused = 0;
    for (int row = 0; row < Table().Count(); ++row) {
        const QString& key = Table().Key(row);
        // Checked before the insert, so the message names the key that repeats.
        EXPECT_FALSE(keys.contains(key)) << Utf8(key) << " repeats";
        keys.insert(key);
        EXPECT_EQ(Table().IndexOf(key), row) << Utf8(key);
        if (Table().Kind(row) == LanguageTableKind::Unused) {
            ++unused;
        }
    }
    EXPECT_EQ(unused, 397);
}

TEST(LanguageTexts, EveryTextIsFilledInExceptTheEmptyAuthDetail) {
    for (int row = 0; row < Table().Count(); ++row) {
        const QString& key = Table().Key(row);
        // The one key that must be empty in both languages. It leaves the loop here, before the
        // checks that every other row has to pass.
        if (key == u"DetailsAuthRequired") {
            EXPECT_TRUE(Table().English(row).isEmpty());
            EXPECT_TRUE(Table().Chinese(row).isEmpty());
            continue;
        }
        // Trimmed first, so a text made of blanks alone counts as missing.
        EXPECT_FALSE(Table().English(row).trimmed().isEmpty()) << Utf8(key) << " has no English text";
        EXPECT_FALSE(Table().Chinese(row).trimmed().isEmpty()) << Utf8(key) << " has no Chinese text";
    }

    // A new view model starts in Chinese, so the read before SetLanguage covers that language and
    // the one after it covers English.
    AppSettingsViewModel settings;
    EXPECT_EQ(settings.Translate(QStringLiteral("DetailsAuthRequired")), QString());
    settings.SetLanguage(AppLanguage::English);
    EXPECT_EQ(settings.Translate(QStringLiteral("DetailsAuthRequired")), QString());
}

TEST(LanguageTexts, EachKeyHasTheSamePlaceholdersInBothLanguages) {
    static const QRegularExpression formatted(QStringLiteral(R"(\{(\d+)(?::([^{}]*))?\})"));
    // The null string stands for a placeholder without a format, for which group 2 captures
    // nothing.
    static const QSet<QString> knownFormats{QString(), "N0", "N1", "N2", "F0", "F2", "00"};
    for (int row = 0; row < Table().Count(); ++row) {
        const std::string key = Utf8(Table().Key(row));
        const QString& english = Table().English(row);
        const QString& chinese = Table().Chinese(row);
        EXPECT_EQ(Placeholders(english), Placeholders(chinese)) << key;
        // Walking the English side is enough, as the comparison above holds the Chinese text to
        // the same placeholders, formats included.
        for (auto it = formatted.globalMatch(english); it.hasNext();) {
            const auto match = it.next();
            // Index 6 is the last one that the seven arguments of the formatting test can fill.
            EXPECT_LE(match.captured(1).toInt(), 6) << key;
            EXPECT_TRUE(knownFormats.contains(match.captured(2))) << key << " uses format " << Utf8(match.captured(2));
        }
    }
}

TEST(LanguageTexts, EveryCompositeTextFormatsInItsOwnCulture) {
    // Seven decimal values satisfy every placeholder and format the table uses; a stray brace
    // or a placeholder beyond them would throw.
    const Base::Decimal value = Base::Decimal::Parse("1234.5");
    AppSettingsViewModel settings;
    for (const bool chinese : {false, true}) {
        // Comes before both Translate and Culture(), since the text and the culture it is
        // formatted with must belong to the same language.
        settings.SetLanguage(chinese ? AppLanguage::SimplifiedChinese : AppLanguage::English);
        for (int row = 0; row < Table().Count(); ++row) {
            const QString& key = Table().Key(row);
            const QString text = settings.Translate(key);
            // Translate has already replaced "{appName}", so only numbered placeholders are found
            // here. A text with none is not used as a format and is skipped.
            if (Placeholders(text).isEmpty()) {
                continue;
            }
            EXPECT_NO_THROW(FormatWith(text, settings.Culture(), {value, value, value, value, value, value, value}))
                << Utf8(key) << (chinese ? " (zh)" : " (en)");
        }
    }
}

TEST(LanguageTexts, FixedTextsAreKeptCharacterForCharacter) {
    for (const auto& fixed : FixedTexts) {
        const int row = Row(fixed.Key);
        // Row has already reported the failure. Going on to the next entry keeps the negative row
        // away from the table and still checks the remaining texts.
        if (row < 0) {
            continue;
        }
        EXPECT_EQ(Table().English(row), QString::fromUtf8(fixed.English)) << fixed.Key;
        // A null pointer means that only the English wording is fixed for this key.
        if (fixed.Chinese != nullptr) {
            EXPECT_EQ(Table().Chinese(row), QString::fromUtf8(fixed.Chinese)) << fixed.Key;
        }
    }
}

TEST(LanguageTexts, ChineseSentencesUseFullWidthPunctuation) {
    // A half-width mark right after a Han character; "/", "·" and "…" are shared by both languages.
    static const QRegularExpression halfWidth(QStringLiteral(R"([\x{3400}-\x{4DBF}\x{4E00}-\x{9FFF}][,.:;!?()])"));
    for (int row = 0; row < Table().Count(); ++row) {
        // For example "步:" matches and fails, while "步：" passes, and so does "NORV:", where the
        // mark does not follow a Han character.
        const auto match = halfWidth.match(Table().Chinese(row));
        EXPECT_FALSE(match.hasMatch()) << Utf8(Table().Key(row)) << ": \"" << Utf8(match.captured(0)) << "\"";
    }
}

// The callers append a value to the six prefixes; the Chinese "下一步：" needs no blank after its colon.
TEST(LanguageTexts, OnlyTheSixPrefixesEndWithABlankAndOnlyFourTextsNameTheProduct) {
    static const QSet<QString> prefixes{"WzNextPrefix",   "InRuntimePrefix",         "InStartedPrefix",
                                        "InEndedPrefix",  "RvWillBeCreatedAsPrefix", "ExecLogTicketLabel"};
    static const QSet<QString> productTexts{"WindowTitle", "FooterCopyright", "LoginHeading", "LoginCopyrightLine"};
    for (int row = 0; row < Table().Count(); ++row) {
        const QString& key = Table().Key(row);
        // Pointers, so that the address comparison below can tell which of the two languages is
        // being looked at.
        for (const QString* text : {&Table().English(row), &Table().Chinese(row)}) {
            if (text->isEmpty()) {
                continue;
            }
            // English is held to the rule both ways: a prefix ends with a blank and no other text
            // does. Chinese is checked only for keys outside the set, so a Chinese prefix may end
            // with or without one.
            if (text == &Table().English(row) || !prefixes.contains(key)) {
                EXPECT_EQ(text->endsWith(u' '), prefixes.contains(key)) << Utf8(key);
            }
            EXPECT_FALSE(text->endsWith(QStringLiteral("  "))) << Utf8(key);
            EXPECT_FALSE(text->startsWith(u' ')) << Utf8(key);
            // Comparing two truth values checks both directions: the four product texts must hold
            // the token and no other text may.
            EXPECT_EQ(text->contains(QStringLiteral("{appName}")), productTexts.contains(key)) << Utf8(key);
        }
    }
}

TEST(LanguageTexts, ProductTitleReplacesTheTokenInBothLanguages) {
    AppSettingsViewModel settings;
    for (const auto language : {AppLanguage::SimplifiedChinese, AppLanguage::English}) {
        settings.SetLanguage(language);
        EXPECT_EQ(settings.Translate(QStringLiteral("WindowTitle")), QStringLiteral("NORV Vorerev"));
        const QString heading = settings.Translate(QStringLiteral("LoginHeading"));
        EXPECT_TRUE(heading.contains(QStringLiteral("NORV Vorerev"))) << Utf8(heading);
        EXPECT_FALSE(heading.contains(u'{')) << Utf8(heading);

        // The copyright line still takes the year after the token is gone.
        const std::string copyright =
            FormatWith(settings.Translate(QStringLiteral("LoginCopyrightLine")), settings.Culture(), {2026});
        // The search also requires the year without a group separator, as "2,026" would not match.
        EXPECT_NE(copyright.find("2026"), std::string::npos) << copyright;
        EXPECT_NE(copyright.find("NORV Vorerev"), std::string::npos) << copyright;
    }
}

TEST(LanguageTexts, PreviewSummaryPlacesFiveValuesDifferentlyPerLanguage) {
    // No value is contained in another, so a search for one cannot hit part of a different one.
    const std::array<std::string, 5> values{"XAUUSD", "30–80 points", "A long · B short", "0.10", "0.20"};
    const auto positions = [&](const QString& format, const Base::Culture& culture) {
        const std::string text =
            FormatWith(format, culture, {values[0], values[1], values[2], values[3], values[4]});
        std::array<std::size_t, 5> at{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            at[i] = text.find(values[i]);
            EXPECT_NE(at[i], std::string::npos) << values[i] << " missing from " << text;
            // A second search from just past the first hit must find nothing; otherwise the
            // position kept in the array would not be the only one.
            EXPECT_EQ(text.find(values[i], at[i] + 1), std::string::npos) << values[i] << " twice in " << text;
        }
        return at;
    };
    const int row = Row("WzPreviewSummaryFmt");
    ASSERT_GE(row, 0);
    const auto english = positions(Table().English(row), Base::Culture::EnUs());
    const auto chinese = positions(Table().Chinese(row), Base::Culture::ZhCn());
    // English names the side before the lots; the Chinese sentence puts the lots first.
    EXPECT_LT(english[2], english[3]);
    // Index 2 is the side and index 3 the first lot size. A greater position means that the side
    // comes later in the sentence.
    EXPECT_GT(chinese[2], chinese[3]);
}

TEST(LanguageTexts, AccountCheckBodyShowsTheIssueListOnItsOwnLine) {
    const std::string issues = "Leg A account '1001' is disabled for trading at the broker.\n"
                               "Leg B symbol is not available on account '2002'.";
    const int row = Row("WzAccountCheckFailedBodyFmt");
    ASSERT_GE(row, 0);
    for (const QString* format : {&Table().English(row), &Table().Chinese(row)}) {
        const std::string text = FormatWith(*format, Base::Culture::Invariant(), {issues});
        // Makes sure there is a message and a line break in front of the list. It is an ASSERT
        // because the sizes are unsigned and the subtractions below would wrap round for a shorter
        // text.
        ASSERT_GT(text.size(), issues.size() + 1) << text;
        EXPECT_EQ(text.substr(text.size() - issues.size()), issues) << text;
        EXPECT_EQ(text[text.size() - issues.size() - 1], '\n') << text;
        // With a message of 30 bytes and a list of 100, the text has 131 and its first break must
        // be at 131 - 100 - 1 = 30.
        EXPECT_EQ(text.find('\n'), text.size() - issues.size() - 1) << "the message itself is one line";
    }
}

TEST(LanguageTexts, LookupIsCaseSensitiveInBothLanguages) {
    AppSettingsViewModel settings;
    for (const auto language : {AppLanguage::SimplifiedChinese, AppLanguage::English}) {
        settings.SetLanguage(language);
        // Translate returns a key it cannot find unchanged, so a key in the wrong case comes back
        // as itself.
        EXPECT_EQ(settings.Translate(QStringLiteral("windowtitle")), QStringLiteral("windowtitle"));
        EXPECT_EQ(settings.Translate(QStringLiteral("EXECLOGTABSETS")), QStringLiteral("EXECLOGTABSETS"));
        // Without this check, a Translate that merely returned its argument would pass the two
        // above.
        EXPECT_NE(settings.Translate(QStringLiteral("ExecLogTabSets")), QStringLiteral("ExecLogTabSets"));
    }
}

} // namespace
} // namespace Norv::Vorerev::App
