/*
 * Checks the bilingual text table in two ways: directly, row by row through its shared instance,
 * and through AppSettingsViewModel, whose Translate gives the text in the language set before it.
 * The early tests hold the row counts, the lookup and the agreement of English and Chinese
 * placeholders. The later ones follow a text to its use: CountKey picks the key, Translate turns
 * it into a text and Norv::Base::Format fills it in, so SetLanguage has to come before Translate.
 */
#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CountTexts.h"
#include "Norv/Vorerev/App/LanguageTable.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <string>

namespace Norv::Vorerev::App {
namespace {

const LanguageTable& Table() { return LanguageTable::Instance(); }

TEST(LanguageTableTests, HoldsEveryKeyOnceWithItsKind) {
    ASSERT_EQ(Table().Count(), 1436);
    QSet<QString> keys;
    int properties = 0, translated = 0, unused = 0;
    for (int row = 0; row < Table().Count(); ++row) {
        keys.insert(Table().Key(row));
        // A key must lead back to the row it was read from. If two rows shared a key, the lookup
        // could return only one of them and the other would fail here.
        EXPECT_EQ(Table().IndexOf(Table().Key(row)), row);
        switch (Table().Kind(row)) {
        case LanguageTableKind::Property: ++properties; break;
        case LanguageTableKind::Translate: ++translated; break;
        case LanguageTableKind::Unused: ++unused; break;
        }
    }
    // The set drops repeats, so 1436 entries from 1436 rows mean that no key occurs twice. The
    // three kinds below add up to the same number, 708 + 331 + 397, so a new key changes the total
    // and one of the kind counts.
    EXPECT_EQ(keys.size(), 1436);
    // 707 properties named as their key, and LanguageLabel for the key "Language".
    EXPECT_EQ(properties, 708);
    EXPECT_EQ(translated, 331);
    EXPECT_EQ(unused, 397);
    EXPECT_EQ(Table().PropertyName(Table().IndexOf("Language")), "LanguageLabel");
    EXPECT_EQ(Table().PropertyName(Table().IndexOf("ChooseBroker")), "ChooseBroker");
    EXPECT_TRUE(Table().PropertyName(Table().IndexOf("ToggleLanguage")).isEmpty());
}

TEST(LanguageTableTests, LookupIsOrdinalAndCaseSensitive) {
    EXPECT_GE(Table().IndexOf("WindowTitle"), 0);
    // A miss is -1. Lower case, a trailing blank and a null string all miss, as the lookup neither
    // folds case nor trims.
    EXPECT_EQ(Table().IndexOf("windowtitle"), -1);
    EXPECT_EQ(Table().IndexOf("WindowTitle "), -1);
    EXPECT_EQ(Table().IndexOf(QString()), -1);
}

// The caller fills the placeholders of one key in either language, so both texts must name the
// same ones; the given texts are held to it now, the texts still to be written once they are.
TEST(LanguageTableTests, BothLanguagesOfAKeyHoldTheSamePlaceholders) {
    // Group 1 is the index, then come an optional alignment and an optional format, as in
    // "{0,-8:F2}". The name in "{appName}" is not a number, so that token is not counted here.
    static const QRegularExpression placeholder(QStringLiteral(R"(\{(\d+)(?:,-?\d+)?(?::[^}]*)?\})"));
    const auto placeholders = [](const QString& text) {
        QMap<QString, int> found; // "{1:F2}" counts apart from "{1}"
        for (auto match = placeholder.globalMatch(text); match.hasNext();) {
            // operator[] starts a new entry at 0, so the map holds how often each placeholder
            // occurs. Order does not matter, but "{0} {0}" differs from "{0}".
            ++found[match.next().captured(0)];
        }
        return found;
    };
    for (int row = 0; row < Table().Count(); ++row) {
        const QString& english = Table().English(row);
        const QString& chinese = Table().Chinese(row);
        if (english.isEmpty() || chinese.isEmpty()) {
            continue;
        }
        EXPECT_EQ(placeholders(english), placeholders(chinese)) << Table().Key(row).toStdString();
    }
}

// "1 legs": a text that counts things reads its singular for one. Every such text is in
// the count list, and the list's singular keys exist and say it in English only.
TEST(LanguageTableTests, EveryCountTextHasASingularReadForACountOfOne) {
    // Matches "{0} legs" and "{0} / {1} sets": a numbered placeholder, perhaps a second one after
    // a slash, a blank and one of the six plural nouns. The last part turns away a noun with a
    // slash right behind it, as in "{0} orders/min".
    static const QRegularExpression counted(
        QStringLiteral(R"(\{\d[^}]*\}(?: / \{\d\})? (legs|sets|orders|accounts|instances|positions)\b(?!/))"),
        QRegularExpression::CaseInsensitiveOption);
    // The first loop goes from the table to the list, the second from the list back to the table,
    // so neither can gain an entry that the other lacks.
    QSet<QString> listed;
    for (const CountTextKeys& keys : CountTexts) listed.insert(keys.Many.toString());
    for (int row = 0; row < Table().Count(); ++row) {
        if (Table().Kind(row) == LanguageTableKind::Unused) continue;
        if (!counted.match(Table().English(row)).hasMatch()) continue;
        EXPECT_TRUE(listed.contains(Table().Key(row))) << Table().Key(row).toStdString() << " counts without a singular";
    }
    for (const CountTextKeys& keys : CountTexts) {
        const int many = Table().IndexOf(keys.Many.toString());
        const int one = Table().IndexOf(keys.One.toString());
        // ASSERT, because both rows are used as indexes below and -1 is not a row.
        ASSERT_GE(many, 0) << keys.Many.toString().toStdString();
        ASSERT_GE(one, 0) << keys.One.toString().toStdString();
        EXPECT_FALSE(counted.match(Table().English(one)).hasMatch()) << keys.One.toString().toStdString();
        EXPECT_NE(Table().English(one), Table().English(many)) << keys.One.toString().toStdString();
        // Chinese has one form: the singular repeats it where it keeps the placeholder.
        if (Table().Chinese(one).contains(u"{0}")) {
            EXPECT_EQ(Table().Chinese(one), Table().Chinese(many)) << keys.One.toString().toStdString();
        }
    }
}

TEST(LanguageTableTests, ACountOfExactlyOneReadsTheSingularKey) {
    struct Case {
        const char* key;
        long long count;
        const char* expected;
    };
    // Only a count of exactly 1 changes the key; 0, 2, -1 and 11 keep the plural. The singular key
    // is not simply the plural with "One" added, as RunCadenceFixedFmt shows.
    const Case cases[] = {
        {"ExecLogAccountLegsFmt", 1, "ExecLogAccountLegsFmtOne"},
        {"ExecLogAccountLegsFmt", 0, "ExecLogAccountLegsFmt"},
        {"ExecLogAccountLegsFmt", 2, "ExecLogAccountLegsFmt"},
        {"ExecLogAccountLegsFmt", -1, "ExecLogAccountLegsFmt"},
        {"RunCadenceFixedFmt", 1, "RunCadenceFixedOne"},
        {"TerminalSetsPillFmt", 11, "TerminalSetsPillFmt"},
        {"ExecLogColLatency", 1, "ExecLogColLatency"},  // not a count text: read as it is
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountKey(QString::fromLatin1(c.key), c.count), QString::fromLatin1(c.expected))
            << c.key << " " << c.count;
    }
    // Translate returns the singular text with "{0}" still in it, so the caller fills in the
    // number for one as for any other count.
    AppSettingsViewModel settings;
    settings.SetLanguage(AppLanguage::English);
    EXPECT_EQ(settings.Translate(CountKey(u"TerminalOrdersPillFmt", 1)), QStringLiteral("{0} order"));
}

// A malformed text ("{0" or a stray brace) would throw out of a view model's formatting.
TEST(LanguageTableTests, EveryTextIsAWellFormedCompositeFormat) {
    AppSettingsViewModel settings;
    for (const AppLanguage language : {AppLanguage::English, AppLanguage::SimplifiedChinese}) {
        settings.SetLanguage(language);
        for (int row = 0; row < Table().Count(); ++row) {
            // Translate has already put the product title in place of "{appName}", so only
            // numbered placeholders reach Format. The seven arguments cover the indexes 0 to 6.
            const std::string text = settings.Translate(Table().Key(row)).toStdString();
            EXPECT_NO_THROW(Norv::Base::Format(text, "a", "b", "c", "d", "e", "f", "g"))
                << Table().Key(row).toStdString() << ": " << text;
        }
    }
}

TEST(LanguageTableTests, DetailsAuthRequiredIsFoundWithTheEmptyText) {
    AppSettingsViewModel settings;
    for (const AppLanguage language : {AppLanguage::English, AppLanguage::SimplifiedChinese}) {
        settings.SetLanguage(language);
        // A key that exists with an empty text must give that empty text. Only a key the table
        // lacks comes back as itself.
        const QString text = settings.Translate("DetailsAuthRequired");
        EXPECT_TRUE(text.isEmpty()); // not the key
    }
}

TEST(LanguageTableTests, ReorderedPlaceholdersLandWhereEachLanguagePutsThem) {
    AppSettingsViewModel settings;
    const auto format = [&](AppLanguage language) {
        settings.SetLanguage(language);
        return Norv::Base::Format(settings.Translate("WzPreviewSummaryFmt").toStdString(), "P0", "P1", "P2", "P3", "P4");
    };
    // English takes the values in the order 0, 1, 2, 3, 4 and Chinese in the order 0, 1, 3, 4, 2,
    // so the same argument list serves both.
    EXPECT_EQ(format(AppLanguage::English), "When P0 spread between A and B is between P1, open P2 at P3 / P4 lot.");
    EXPECT_EQ(format(AppLanguage::SimplifiedChinese), "当 P0 在 A 与 B 之间的点差落在 P1 时，以 P3 / P4 手开 P2。");
}

TEST(LanguageTableTests, AccountCheckBodyPutsTheIssueListOnItsOwnLine) {
    AppSettingsViewModel settings;
    for (const AppLanguage language : {AppLanguage::English, AppLanguage::SimplifiedChinese}) {
        settings.SetLanguage(language);
        const std::string body = Norv::Base::Format(
            settings.Translate("WzAccountCheckFailedBodyFmt").toStdString(), "Leg A: issue\nLeg B: issue");
        // The sample list has a line break of its own, so the first break found must be the one
        // the text puts before the list.
        const auto lineBreak = body.find('\n');
        ASSERT_NE(lineBreak, std::string::npos);
        EXPECT_EQ(body.substr(lineBreak + 1), "Leg A: issue\nLeg B: issue");
        EXPECT_TRUE(body.substr(0, lineBreak).ends_with("：") || body.substr(0, lineBreak).ends_with(":"));
    }
}

} // namespace
} // namespace Norv::Vorerev::App
