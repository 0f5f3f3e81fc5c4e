/*
 * Checks how a view's own style sheets combine with the application's sheets. A StyleScope is
 * built from local sheets, a StyleQuery describes one element and may be given a scope or a host,
 * and each read colour is compared with a literal, a theme key or what a resolver without local
 * sheets gives. The cases cover precedence between rows, the search for a scope along the host
 * chain, the signals raised when a scope or the theme changes, and a scope destroyed before its
 * query. The signal tests that expect value changes read the query first, because an unread query
 * has no earlier value to compare.
 */
#include "StyleQuery.h"
#include "StyleScope.h"

#include "Norv/Vorerev/App/Styles/StyleResolver.h"
#include "Norv/Vorerev/App/Styles/StyleSheets.h"
#include "Norv/Vorerev/App/Styles/ThemeStyleSource.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QObject>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::App;
using P = StyleProperty;

// The selector text is parsed on each call and Parse throws on text it does not understand, so a
// typo here fails the test that builds the sheet instead of leaving a row that matches nothing.
StyleRow Row(const char* selector, std::initializer_list<StyleSetter> setters) {
    return StyleRow{StyleSelector::Parse(selector), std::vector<StyleSetter>(setters)};
}
// The two overloads choose the kind of value by argument: a QRgb constant becomes a literal colour
// that is the same in both variants, a string becomes a theme key looked up per variant. fromRgba
// keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
StyleSetter Set(P property, QRgb argb) { return StyleSetter{property, StyleValue{QColor::fromRgba(argb)}}; }
StyleSetter Set(P property, const char* key) { return StyleSetter{property, ThemeKeyRef{QString::fromLatin1(key)}}; }

// The six colours must stay different from each other, since a test tells which row supplied a
// value by its colour alone. They are written alpha first, so 0xFF112233 is opaque with red 0x11,
// green 0x22 and blue 0x33.
constexpr QRgb FirstRow = 0xFF112233U;
constexpr QRgb LaterRow = 0xFF445566U;
constexpr QRgb LocalPrimary = 0xFF778899U;
constexpr QRgb LocalBorder = 0xFFAABBCCU;
constexpr QRgb LocalRowText = 0xFFDDEEFFU;
constexpr QRgb OtherViewText = 0xFF010203U;

// A view's sheet: its own class twice (the later row wins), an application class restyled at
// equal standing, every button by type, and the texts inside its own rows.
StyleSheet ViewSheet() {
    // The row order is part of the test: the second Button.viewRow must follow the first to win
    // the background, and the origin check below expects it in second place. The first row's
    // foreground is not repeated in the second, which shows that rows merge setter by setter.
    return StyleSheet{QStringLiteral("View"),
                      {Row("Button.viewRow", {Set(P::Background, FirstRow), Set(P::Foreground, "NorvAccentBrush")}),
                       Row("Button.viewRow", {Set(P::Background, LaterRow)}),
                       Row("Button.primary", {Set(P::Background, LocalPrimary)}),
                       Row("Button", {Set(P::BorderBrush, LocalBorder)}),
                       Row("Button.viewRow TextBlock", {Set(P::Foreground, LocalRowText)})}};
}

// Another view's sheet, which styles texts in its own way.
StyleSheet OtherSheet() {
    // The selector is a bare type, so this row matches a text in any host; it can only stay out of
    // a query's result by the query not using this scope.
    return StyleSheet{QStringLiteral("Other"), {Row("TextBlock", {Set(P::Foreground, OtherViewText)})}};
}

QColor Literal(QRgb argb) { return QColor::fromRgba(argb); }

// An undefined key, or one whose value is not a plain colour, gives an invalid QColor, which
// equals none of the literal colours above.
QColor KeyColor(const char* key, bool dark) {
    const auto value = ThemeStyleSource().ValueOf(QString::fromLatin1(key), dark ? ThemeVariant::Dark : ThemeVariant::Light);
    return value && std::holds_alternative<QColor>(*value) ? std::get<QColor>(*value) : QColor();
}

// What the application's sheets alone give the element (inside its host, if any).
QColor AppColor(P property, const StyleQuery& query) {
    // The request copies the query's element, states and template part but not its scope, so the
    // result is independent of the local sheets even when the query has some.
    StyleRequest request{query.ElementState(), query.Part(), {}};
    // Ancestors are listed nearest first: for a text in a Border in a Button the list is Border,
    // then Button.
    for (const StyleQuery* host = query.Host(); host; host = host->Host()) request.Ancestors.push_back(host->ElementState());
    // A new resolver for each call shares no cached result with the queries under test.
    StyleResolver app(std::make_shared<ThemeStyleSource>());
    const auto style = app.Resolve(request, query.Dark() ? ThemeVariant::Dark : ThemeVariant::Light);
    const auto color = style->Get<QColor>(property);
    return color ? *color : QColor();
}

QColor Color(const QVariant& value) { return value.value<QColor>(); }
// Reading by property name lets one helper serve every case in the table. The name is a
// string_view, which need not end in a null character, so its length is passed along.
QColor ColorOf(const StyleQuery& query, P property) {
    const std::string_view name = StylePropertyName(property);
    return Color(query.value(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))));
}

// Leaves scope and host unset. Tests that count signals attach their Spy after this call, so the
// three setters here are not counted.
void Make(StyleQuery& query, const char* element, QStringList classes, bool dark = false) {
    query.SetElement(QString::fromLatin1(element));
    query.SetClasses(std::move(classes));
    query.SetDark(dark);
}

TEST(StyleScopeTests, LocalRowsJoinTheApplicationSheetsAfterThemAndReachOnlyTheirQueries) {
    // The scopes are declared before the queries that point at them and so are destroyed after
    // them.
    StyleScope scope({ViewSheet()});
    StyleScope other({OtherSheet()});
    // The index a local sheet gets when it is placed behind the application's: with five
    // application sheets numbered 0 to 4, the first local one is 5.
    const int localSheet = static_cast<int>(StyleSheets::All().size());

    struct Case {
        std::string Name;
        const char* Element;
        QStringList Classes;
        bool Dark;
        P Property;
        QColor Expected;
        // The value is a local row's, so the application's differs.
        bool Local;
    };
    const std::vector<Case> cases = {
        {"the later of two equal local rows wins", "Button", {"viewRow"}, false, P::Background, Literal(LaterRow), true},
        {"an earlier local row still gives what the later one leaves", "Button", {"viewRow"}, false, P::Foreground,
         KeyColor("NorvAccentBrush", false), true},
        {"a local theme key reads the dark variant", "Button", {"viewRow"}, true, P::Foreground,
         KeyColor("NorvAccentBrush", true), true},
        {"a local row beats the application's at equal standing", "Button", {"primary"}, false, P::Background,
         Literal(LocalPrimary), true},
        {"the application's row keeps what the local one does not set", "Button", {"primary"}, false, P::Foreground,
         KeyColor("NorvPrimaryFgBrush", false), false},
        {"a local type row beats the application's type row", "Button", {}, false, P::BorderBrush, Literal(LocalBorder),
         true},
        {"an application class row beats a local type row", "Button", {"primary"}, false, P::BorderBrush,
         KeyColor("NorvAccentStrongBrush", false), false},
    };
    // Every case runs through three queries that differ only in their scope: the view's, none, and
    // another view's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        StyleQuery query;
        Make(query, c.Element, c.Classes, c.Dark);
        query.SetScope(&scope);
        EXPECT_EQ(ColorOf(query, c.Property), c.Expected);

        // The same element outside the view, and in another view, sees none of these rows.
        StyleQuery outside;
        Make(outside, c.Element, c.Classes, c.Dark);
        StyleQuery elsewhere;
        Make(elsewhere, c.Element, c.Classes, c.Dark);
        elsewhere.SetScope(&other);
        const QColor app = AppColor(c.Property, outside);
        // For a local value this guards against an empty success: if the application happened to
        // give the same colour, the check above would pass even with the scope ignored.
        if (c.Local) {
            EXPECT_NE(app, c.Expected);
        } else {
            // For a value the local sheet leaves alone, the application's sheets must give the
            // very colour read inside the scope.
            EXPECT_EQ(app, c.Expected);
        }
        EXPECT_EQ(ColorOf(outside, c.Property), app);
        // The other view's sheet has only a TextBlock row, so a Button there must look the same as
        // one with no scope.
        EXPECT_EQ(ColorOf(elsewhere, c.Property), app);
    }

    // Local rows are counted after every application sheet.
    const auto origin = scope.Resolver()
                            .Resolve(StyleRequest{StyleElementState{QStringLiteral("Button"), {QStringLiteral("viewRow")}, 0}, {}, {}},
                                     ThemeVariant::Light)
                            ->Origin(P::Background);
    // Stops here when no row set the background, because the next line dereferences the optional.
    ASSERT_TRUE(origin.has_value());
    // Sheets count from zero and rows from one: the row number 2 is the later Button.viewRow, the
    // second row of the view's sheet.
    EXPECT_EQ(*origin, (StyleOrigin{localSheet, 2}));
    // Both calls must return the same object, so queries in one scope share a resolver instead of
    // each call building its own.
    EXPECT_EQ(&scope.Resolver(), &scope.Resolver());
}

TEST(StyleScopeTests, TextsTakeTheNearestScopeOfTheirHosts) {
    StyleScope scope({ViewSheet()});
    StyleScope other({OtherSheet()});

    StyleQuery row;
    Make(row, "Button", {"viewRow"});
    row.SetScope(&scope);
    StyleQuery cell;
    Make(cell, "Border", {});
    // The cell stands between row and text and has no scope, so the search must pass through it
    // rather than stop at the first host.
    cell.SetHost(&row);
    StyleQuery text;
    Make(text, "TextBlock", {});
    text.SetHost(&cell);

    // No scope of its own: the row's, two hosts up, applies.
    EXPECT_EQ(text.EffectiveScope(), &scope);
    // The row's selector is "Button.viewRow TextBlock", and it matches although a Border lies
    // between the two, so it means any depth and not only a direct child.
    EXPECT_EQ(Color(text.Foreground()), Literal(LocalRowText));

    // Its own scope wins over its hosts'.
    text.SetScope(&other);
    // The hosts are unchanged and the view's descendant selector would still match, yet its colour
    // is gone: the nearest scope replaces the outer one, and their sheets are not added together.
    EXPECT_EQ(Color(text.Foreground()), Literal(OtherViewText));

    // A text in a row outside the view is the application's.
    StyleQuery plainRow;
    Make(plainRow, "Button", {"viewRow"});
    StyleQuery plainText;
    Make(plainText, "TextBlock", {});
    plainText.SetHost(&plainRow);
    // When the host chain ends without a scope the answer is null, and the application's sheets
    // alone decide.
    EXPECT_EQ(plainText.EffectiveScope(), nullptr);
    EXPECT_EQ(Color(plainText.Foreground()), AppColor(P::Foreground, plainText));
    EXPECT_NE(Color(plainText.Foreground()), Literal(LocalRowText));
}

// Counts of the signals a query raised.
struct Spy {
    // The connections capture this object's address and have no receiver that would end them, so a
    // Spy must stay alive and in place for as long as the query can emit. The tests declare it
    // after the query and let the query emit nothing once it is gone.
    explicit Spy(StyleQuery& query) {
        QObject::connect(&query, &StyleQuery::inputChanged, [this] { ++Inputs; });
        QObject::connect(&query, &StyleQuery::resolvedChanged, [this] { ++Resolved; });
        QObject::connect(&query, &StyleQuery::backgroundChanged, [this] { ++Backgrounds; });
        QObject::connect(&query, &StyleQuery::foregroundChanged, [this] { ++Foregrounds; });
        QObject::connect(&query, &StyleQuery::borderBrushChanged, [this] { ++Borders; });
        QObject::connect(&query, &StyleQuery::cornerRadiusChanged, [this] { ++Radii; });
        QObject::connect(&query, &StyleQuery::paddingChanged, [this] { ++Paddings; });
    }
    // The counters only ever go up, so later expectations in a test are running totals.
    int Inputs = 0;
    int Resolved = 0;
    int Backgrounds = 0;
    int Foregrounds = 0;
    int Borders = 0;
    int Radii = 0;
    int Paddings = 0;
};

TEST(StyleScopeTests, GivingOrTakingAScopeAnnouncesOnlyTheValuesThatMoved) {
    StyleScope scope({ViewSheet()});
    StyleQuery query;
    Make(query, "Button", {"viewRow"});
    // This read does more than save the colour: it makes the query resolve once, and without it
    // setting the scope would raise inputChanged alone.
    const QColor appBackground = Color(query.Background());
    Spy spy(query);

    query.SetScope(&scope);
    EXPECT_EQ(spy.Inputs, 1);
    // One scope change gives one resolvedChanged, however many values moved with it.
    EXPECT_EQ(spy.Resolved, 1);
    EXPECT_EQ(spy.Backgrounds, 1);
    EXPECT_EQ(spy.Foregrounds, 1);
    // The border moves through the view's plain Button row, which reaches this element by type and
    // not by its class.
    EXPECT_EQ(spy.Borders, 1);
    // No local row sets these.
    EXPECT_EQ(spy.Radii, 0);
    EXPECT_EQ(spy.Paddings, 0);
    EXPECT_EQ(Color(query.Background()), Literal(LaterRow));

    // A copy holds the numbers only; the connections go on counting in the original.
    const Spy before = spy;
    // Setting the same scope again must raise nothing, not even inputChanged.
    query.SetScope(&scope);
    EXPECT_EQ(spy.Inputs, before.Inputs);
    EXPECT_EQ(spy.Resolved, before.Resolved);

    query.SetScope(nullptr);
    // Totals since the Spy was attached: one change for giving the scope and one for taking it
    // away.
    EXPECT_EQ(spy.Inputs, 2);
    EXPECT_EQ(spy.Resolved, 2);
    EXPECT_EQ(spy.Backgrounds, 2);
    EXPECT_EQ(Color(query.Background()), appBackground);
}

TEST(StyleScopeTests, AnUnreadQueryResolvesItsScopeOnTheFirstRead) {
    StyleScope scope({ViewSheet()});
    StyleQuery query;
    Make(query, "Button", {"viewRow"});
    Spy spy(query);

    query.SetScope(&scope);
    // The input change is announced at once, but nothing is resolved until someone reads, so no
    // value signal can follow yet.
    EXPECT_EQ(spy.Inputs, 1);
    EXPECT_EQ(spy.Resolved, 0);
    EXPECT_EQ(spy.Backgrounds, 0);
    EXPECT_EQ(Color(query.Background()), Literal(LaterRow));
}

TEST(StyleScopeTests, AHostGivenAScopeRestylesTheTextsInside) {
    StyleScope scope({ViewSheet()});
    StyleQuery row;
    Make(row, "Button", {"viewRow"});
    StyleQuery text;
    Make(text, "TextBlock", {});
    text.SetHost(&row);
    // Reads the text once before the Spy is attached, so that it holds a resolved value which the
    // host's change can then move.
    const QColor appText = Color(text.Foreground());
    Spy spy(text);

    // The scope is set on the row while the Spy listens to the text: the change has to travel from
    // host to hosted query.
    row.SetScope(&scope);
    EXPECT_EQ(spy.Resolved, 1);
    EXPECT_EQ(spy.Foregrounds, 1);
    EXPECT_EQ(Color(text.Foreground()), Literal(LocalRowText));

    row.SetScope(nullptr);
    EXPECT_EQ(spy.Foregrounds, 2);
    EXPECT_EQ(Color(text.Foreground()), appText);
}

TEST(StyleScopeTests, AThemeSwitchInAScopeAnnouncesTheThemedValuesAlone) {
    StyleScope scope({ViewSheet()});
    StyleQuery query;
    Make(query, "Button", {"viewRow"});
    query.SetScope(&scope);
    // Besides checking the start value, this read resolves the query, so the theme switch has
    // something to compare with.
    ASSERT_EQ(Color(query.Foreground()), KeyColor("NorvAccentBrush", false));
    // A precondition: if the key had one colour for both variants, no foreground signal could be
    // expected below.
    ASSERT_NE(KeyColor("NorvAccentBrush", false), KeyColor("NorvAccentBrush", true));
    Spy spy(query);

    query.SetDark(true);
    EXPECT_EQ(spy.Resolved, 1);
    EXPECT_EQ(spy.Foregrounds, 1);
    // The local background is a literal colour and the border a literal too.
    EXPECT_EQ(spy.Backgrounds, 0);
    EXPECT_EQ(spy.Borders, 0);
    EXPECT_EQ(Color(query.Foreground()), KeyColor("NorvAccentBrush", true));
    EXPECT_EQ(Color(query.Background()), Literal(LaterRow));
}

TEST(StyleScopeTests, AQueryOutlivingItsScopeFallsBackToTheApplicationSheets) {
    StyleQuery query;
    Make(query, "Button", {"viewRow"});
    {
        // The inner block reverses the usual lifetimes, so the scope is destroyed while the query
        // still refers to it.
        StyleScope scope({ViewSheet()});
        query.SetScope(&scope);
        // Reads while the scope lives, so the query holds a local colour that must not come back
        // later.
        ASSERT_EQ(Color(query.Background()), Literal(LaterRow));
    }
    // The query's reference clears itself when the scope is destroyed; nobody calls
    // SetScope(nullptr).
    EXPECT_EQ(query.Scope(), nullptr);
    EXPECT_EQ(query.EffectiveScope(), nullptr);
    // The next change resolves without the gone scope's rows.
    query.SetPointerOver(true);
    // The expected colour is computed from the query's present state, so it is that of a Button
    // under the pointer.
    EXPECT_EQ(Color(query.Background()), AppColor(P::Background, query));
    EXPECT_NE(Color(query.Background()), Literal(LaterRow));
}

} // namespace
