/*
 * Checks the generator that turns the JSON language table into C++ source. ReadLanguageTable
 * parses and validates the text and either returns the entries in their order or throws a
 * LanguageTableError. EmitTextPropertiesHeader and EmitTableData then write source text from those
 * entries. The tests build small tables with Entry and Table and search the error or the output
 * for the part that matters, so wording around it may change freely.
 */
#include "LanguageTableSource.h"

#include <gtest/gtest.h>

#include <string>

namespace Norv::Vorerev::App::Generator {
namespace {

// Returns an empty text when the table is accepted. An expected message is never found in that, so
// a bad table that slips through fails its case. Exceptions of other types are not caught.
std::string ErrorOf(const std::string& json) {
    try {
        ReadLanguageTable(json);
    } catch (const LanguageTableError& error) {
        return error.what();
    }
    return {};
}

// The parts are pasted in without escaping, so they must already be valid inside a JSON string.
// Text in extra goes in just before the closing brace and must start with its own comma.
std::string Entry(const std::string& key, const std::string& kind = "property", const std::string& extra = {}) {
    return R"({ "key": ")" + key + R"(", "en": "e", "zh": "z", "kind": ")" + kind + "\"" + extra + " }";
}

std::string Table(const std::string& entries) { return R"({ "entries": [ )" + entries + " ] }"; }

struct BadTable {
    const char* Name;
    std::string Json;
    const char* Message; // a part of the error text
};

TEST(LanguageTableGeneratorTests, RefusesEveryMalformedTableWithItsReason) {
    // Each table has a single flaw, so the message can be tied to it. Entries are counted from 1
    // in messages. A key must be unique whatever its kind: the second Brand is a translate entry
    // and is still refused. Names can also clash indirectly, since the property Foo brings the
    // signal FooChanged, and a second entry of that name would collide with it.
    const BadTable cases[] = {
        {"truncated JSON", R"({ "entries": [ )", "not valid JSON"},
        {"root is a list", "[]", "the root must be an object"},
        {"unknown root member", R"({ "entries": [], "extra": 1 })", "unknown root member \"extra\""},
        {"no entries", "{}", "\"entries\" array"},
        {"duplicate key", Table(Entry("Brand") + ", " + Entry("Brand", "translate")),
         "entry 2 (\"Brand\"): duplicate key, first in entry 1"},
        {"missing English", Table(R"({ "key": "Brand", "zh": "z", "kind": "property" })"),
         "missing language \"en\""},
        {"missing Chinese", Table(R"({ "key": "Brand", "en": "e", "kind": "property" })"),
         "missing language \"zh\""},
        {"language not a text", Table(R"({ "key": "Brand", "en": "e", "zh": 1, "kind": "property" })"),
         "\"zh\" must be a text"},
        {"member given twice", Table(R"({ "key": "Brand", "en": "e", "en": "f", "zh": "z", "kind": "property" })"),
         "member \"en\" appears twice"},
        {"unknown member", Table(Entry("Brand", "property", R"(, "ZH": "z")")), "unknown member \"ZH\""},
        {"unknown kind", Table(Entry("Brand", "prop")), "kind \"prop\" is none of"},
        {"key not a name", Table(Entry("Bad Key", "translate")), "the key must be a name"},
        {"property in lower case", Table(Entry("brand")), "must start with a capital letter"},
        {"property named on a translate entry", Table(Entry("Language", "translate", R"(, "property": "LanguageLabel")")),
         "only a \"property\" entry names a property"},
        {"property repeating its key", Table(Entry("Brand", "property", R"(, "property": "Brand")")),
         "repeats the key"},
        {"two entries, one property name",
         Table(Entry("Language", "property", R"(, "property": "LanguageLabel")") + ", " + Entry("LanguageLabel")),
         "name clash: \"LanguageLabel\" is already the text property of entry 1 (\"Language\")"},
        {"property named as another's change signal", Table(Entry("Foo") + ", " + Entry("FooChanged")),
         "name clash: \"FooChanged\""},
        {"property named as a member of the settings object", Table(Entry("Culture")),
         "name clash: \"Culture\" is already a member of the settings object"},
        {"property named as an announced name", Table(Entry("SelectedLanguageIndex")), "name clash"},
    };
    for (const auto& bad : cases) {
        // Only a part of the message is compared; on failure the whole text is printed.
        EXPECT_NE(ErrorOf(bad.Json).find(bad.Message), std::string::npos)
            << bad.Name << ": got \"" << ErrorOf(bad.Json) << "\"";
    }
}

TEST(LanguageTableGeneratorTests, MemberNamesAreFreeForKeysThatAreNoProperties) {
    // Culture is refused above as a property because the settings object already has that member.
    // A translate or unused entry creates no member, so the same name is allowed and its Property
    // stays empty.
    const auto entries = ReadLanguageTable(Table(Entry("Culture", "translate") + ", " + Entry("ToggleLanguage", "unused")));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Kind, EntryKind::Translate);
    EXPECT_TRUE(entries[0].Property.empty());
}

TEST(LanguageTableGeneratorTests, HeaderHasOneReadOnlyNotifyingPropertyPerTextEntryReadingItsRow) {
    // The three entries take rows 0, 1 and 2, but only the first and the last become properties.
    // Hidden still takes up row 1, which is what makes row number and property position differ.
    const auto entries = ReadLanguageTable(Table(Entry("Brand") + ", " + Entry("Hidden", "translate") + ", " +
                                                 Entry("Language", "property", R"(, "property": "LanguageLabel")")));
    const std::string header = EmitTextPropertiesHeader(entries);
    EXPECT_NE(header.find("Q_PROPERTY(QString Brand READ Brand NOTIFY BrandChanged)"), std::string::npos);
    EXPECT_NE(header.find("Q_PROPERTY(QString LanguageLabel READ LanguageLabel NOTIFY LanguageLabelChanged)"),
              std::string::npos);
    // The property reads the row of its key, 2 here, not its position among the properties.
    EXPECT_NE(header.find("QString LanguageLabel() const { return TextAt(2); }"), std::string::npos);
    // Counts the properties, not the three rows of the table.
    EXPECT_NE(header.find("TextPropertyCount = 2;"), std::string::npos);
    EXPECT_EQ(header.find("Hidden"), std::string::npos);
}

TEST(LanguageTableGeneratorTests, DataLiteralsAreAsciiWithLengthsInUtf16Units) {
    // The JSON escapes are decoded first, so the English text holds real quotes, one backslash and
    // a line break, 19 units in all.
    const std::string json = Table(R"({ "key": "K", "en": "say \"hi\" \\ now\nnext", "zh": "语言😀", "kind": "unused" })");
    const std::string data = EmitTableData(ReadLanguageTable(json));
    EXPECT_NE(data.find(R"({u"say \"hi\" \\ now\u000Anext", 19})"), std::string::npos) << data;
    // One character beyond the basic plane counts two units.
    EXPECT_NE(data.find(R"({u"\u8BED\u8A00\U0001F600", 4})"), std::string::npos) << data;
    EXPECT_NE(data.find("LanguageTableKind::Unused"), std::string::npos);
    EXPECT_NE(data.find("LanguageTableRowCount = 1;"), std::string::npos);
}

} // namespace
} // namespace Norv::Vorerev::App::Generator
