/*
 * Checks what markup can see of the control types and how their values behave when written. The
 * first test works on static meta-objects alone, looking up each property by name, and needs no
 * instance. The others build real options or a real row model, and three of them also count or
 * record the signals that writes cause. No test shares state with another, so they can run in any
 * order.
 */
#include "Norv/Vorerev/App/Controls/CheckboxOption.h"
#include "Norv/Vorerev/App/Controls/SearchSelectModel.h"
#include "Norv/Vorerev/App/Controls/SearchSelectOption.h"
#include "Norv/Vorerev/App/Controls/SectionCardCommand.h"
#include "Norv/Vorerev/App/Controls/TimeCell.h"
#include "Norv/Vorerev/App/Controls/TimeRangePickerCells.h"
#include "Norv/Vorerev/App/RowListModel.h"

#include <QMetaObject>
#include <QMetaProperty>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace Norv::Vorerev::App::Controls {
namespace {

// What markup binds on the controls' own types: each property with its type and its access.
TEST(BindableSurfaceTests, ThePropertiesHaveTheirTypesAndAccess) {
    struct Row {
        const QMetaObject* Type;
        const char* Name;
        // The type as the meta-object spells it, namespaces included. The comparison is by exact
        // text, so moving or renaming a type means changing its row here as well.
        const char* TypeName;
        bool Writable;
    };
    const Row rows[] = {
        {&SearchSelectModel::staticMetaObject, "Options", "Norv::Vorerev::App::RowListModel*", false},
        {&SearchSelectOption::staticMetaObject, "Item", "QVariant", false},
        {&SearchSelectOption::staticMetaObject, "Title", "QString", false},
        {&SearchSelectOption::staticMetaObject, "Subtitle", "QString", false},
        {&SearchSelectOption::staticMetaObject, "HasSubtitle", "bool", false},
        {&SearchSelectOption::staticMetaObject, "IsSelected", "bool", true},
        {&CheckboxOption::staticMetaObject, "Key", "QString", true},
        {&CheckboxOption::staticMetaObject, "Label", "QString", true},
        {&CheckboxOption::staticMetaObject, "Description", "QString", true},
        {&TimeCell::staticMetaObject, "Brush", "QColor", true},
        {&TimeRangePickerCells::staticMetaObject, "HourOptions", "QStringList", false},
        {&TimeRangePickerCells::staticMetaObject, "HourCells", "QQmlListProperty<Norv::Vorerev::App::Controls::TimeCell>", false},
        {&SectionCardCommand::staticMetaObject, "command", "Norv::Vorerev::App::CommandBase*", false},
        {&RowListModel::staticMetaObject, "Count", "int", false},
    };
    for (const Row& row : rows) {
        const int index = row.Type->indexOfProperty(row.Name);
        // indexOfProperty gives -1 for a name it does not know. The assertion ends the test there,
        // because the checks below would otherwise work on an invalid property with no type name.
        ASSERT_GE(index, 0) << row.Type->className() << "." << row.Name;
        const QMetaProperty property = row.Type->property(index);
        EXPECT_STREQ(property.typeName(), row.TypeName) << row.Type->className() << "." << row.Name;
        EXPECT_EQ(property.isWritable(), row.Writable) << row.Type->className() << "." << row.Name;
        EXPECT_TRUE(property.isReadable());
        // A stored value that may change is announced; one that never changes is constant.
        EXPECT_TRUE(property.hasNotifySignal() || property.isConstant()) << row.Type->className() << "." << row.Name;
    }
}

TEST(BindableSurfaceTests, ASubtitleOfBlanksEmptyOrNoneIsNoSubtitle) {
    // The third case is the telling one: " \t " holds three characters and still counts as no
    // subtitle, so a plain test for an empty string would not be enough.
    const struct {
        std::optional<QString> Subtitle;
        bool Has;
    } cases[] = {{std::nullopt, false}, {QString(""), false}, {QString(" \t "), false}, {QString("Northwind"), true}};
    for (const auto& c : cases) {
        const SearchSelectOption option(QString("x"), "x", c.Subtitle, false);
        EXPECT_EQ(option.HasSubtitle(), c.Has) << c.Subtitle.value_or("<none>").toStdString();
        // Reads the same answer by property name, the way markup does, so the accessor and the
        // property cannot drift apart.
        EXPECT_EQ(option.property("HasSubtitle").toBool(), c.Has);
    }
}

TEST(BindableSurfaceTests, IsSelectedAnnouncesOnlyAChange) {
    SearchSelectOption option(QString("x"), "x", std::nullopt, false);
    QSignalSpy changed(&option, &SearchSelectOption::IsSelectedChanged);
    // setProperty returns true here although nothing changes: it reports that the property exists
    // and took the value, not that the value is new. The signal count is what shows the
    // difference.
    EXPECT_TRUE(option.setProperty("IsSelected", false));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(option.setProperty("IsSelected", true));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(option.IsSelected());
    // The direct setter keeps the same rule as the property: the option is already selected, so
    // the count stays at 1.
    option.SetIsSelected(true);
    EXPECT_EQ(changed.count(), 1);
}

TEST(BindableSurfaceTests, ACheckboxOptionTakesItsValuesThroughItsSetters) {
    const CheckboxOption blank;
    EXPECT_EQ(blank.Key(), "");
    // A null QString also compares equal to "", so the line above cannot tell the two apart. Key
    // starts empty but not null, while Description starts null.
    EXPECT_FALSE(blank.Key().isNull());
    EXPECT_TRUE(blank.Description().isNull());

    CheckboxOption option("news", "News releases", "High-impact calendar events");
    // Both signals write into one list, which records their order as well as their number; two
    // separate counters would miss a "changed" that came before its "changing".
    QStringList order;
    QObject::connect(&option, &ObservableObject::PropertyChanging, [&](const QString& name) { order << "changing " + name; });
    QObject::connect(&option, &ObservableObject::PropertyChanged, [&](const QString& name) { order << "changed " + name; });
    option.setProperty("Label", "News releases"); // same text
    EXPECT_TRUE(order.isEmpty());
    option.setProperty("Label", "News");
    EXPECT_EQ(order, QStringList({"changing Label", "changed Label"}));
    // The write to Label leaves the other two values as the constructor set them.
    EXPECT_EQ(option.property("Key").toString(), "news");
    EXPECT_EQ(option.property("Description").toString(), "High-impact calendar events");
}

TEST(BindableSurfaceTests, CountFollowsInsertsAndRemovalsFromZero) {
    RowListModel rows(CheckboxOption::staticMetaObject);
    QSignalSpy counts(&rows, &RowListModel::CountChanged);
    EXPECT_EQ(rows.property("Count").toInt(), 0);
    // The model is given the addresses of these locals. They are declared after it and so are
    // destroyed before it, by which time Clear has emptied it.
    CheckboxOption a("a", "A", {});
    CheckboxOption b("b", "B", {});
    CheckboxOption c("c", "C", {});
    rows.Append(&a);
    rows.Append(&b);
    rows.Insert(0, &c);
    EXPECT_EQ(rows.property("Count").toInt(), 3);
    // Inserting c at 0 made the order c, a, b, so index 1 takes out a and leaves c and b.
    rows.RemoveAt(1);
    EXPECT_EQ(rows.property("Count").toInt(), 2);
    rows.Remove(&c);
    // c is already gone, so this second removal changes nothing and must not announce a count.
    rows.Remove(&c);
    EXPECT_EQ(rows.property("Count").toInt(), 1);
    rows.Clear();
    EXPECT_EQ(rows.property("Count").toInt(), 0);
    // Three additions, RemoveAt, the first Remove and Clear make six changes; the repeated Remove
    // adds none.
    EXPECT_EQ(counts.count(), 6);
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
