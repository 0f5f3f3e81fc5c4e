/*
 * Exercises RowListModel, a list model over QObject rows whose roles come from the properties of
 * the row type. Rows makes and owns the rows, the model lists plain pointers to them, and a setter
 * on a row travels through its notify signal to the model's dataChanged, which the tests read back
 * as row indexes. The recurring question is which rows the model still listens to after inserts,
 * removals, resets, refills and destruction. The last two tests put a QML ListView on top.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/ObservableObject.h"
#include "Norv/Vorerev/App/RowListModel.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Norv::Vorerev::App {
namespace {

// Name and Greeting share one notify signal, so a single SetName must refresh two roles. Id is
// constant and has no signal to listen to.
class Row : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name NOTIFY NameChanged)
    Q_PROPERTY(QString Greeting READ Greeting NOTIFY NameChanged)
    Q_PROPERTY(int Size READ Size NOTIFY SizeChanged)
    Q_PROPERTY(QString Id READ Id CONSTANT)
public:
    explicit Row(QString id = {}) : m_id(std::move(id)) {}
    QString Name() const {
        ++Reads;
        return m_name;
    }
    QString Greeting() const { return "Hello " + m_name; }
    int Size() const { return m_size; }
    QString Id() const { return m_id; }
    void SetName(const QString& value) { SetProperty(m_name, value, "Name"); }
    void SetSize(int value) { SetProperty(m_size, value, "Size"); }
    // receivers() is protected in QObject, hence a member here. The result is the number of
    // connections to SizeChanged, which shows whether a model still listens to this row.
    int SizeListeners() const { return receivers(SIGNAL(SizeChanged())); }

    // Shared by all rows and counts calls of Name() alone; a test that measures reads sets it to 0
    // first.
    static inline int Reads = 0;

signals:
    void NameChanged();
    void SizeChanged();

private:
    QString m_name;
    int m_size = 0;
    QString m_id;
};

class Other : public QObject {
    Q_OBJECT
};

// Keeps rows alive for the tests. An index in Owned is the creation order across all Make calls,
// and resetting an entry destroys the row while its slot stays, so later indexes do not shift.
struct Rows {
    std::vector<std::unique_ptr<Row>> Owned;
    QList<QObject*> Make(int count) {
        QList<QObject*> made;
        for (int i = 0; i < count; ++i) {
            Owned.push_back(std::make_unique<Row>(QString::number(Owned.size())));
            made.push_back(Owned.back().get());
        }
        return made;
    }
};

TEST(RowListModelTests, RolesAreTheRowTypesPropertiesAndTheRowItself) {
    RowListModel model(Row::staticMetaObject);
    const auto roles = model.roleNames();
    QStringList names;
    for (const auto& name : roles) {
        names << QString::fromLatin1(name);
    }
    // roleNames() is a hash without a fixed order. Sorting compares code units, which puts the
    // capitalised names before "row".
    names.sort();
    EXPECT_EQ(names, QStringList({"Greeting", "Id", "Name", "Size", "row"}));
    // objectName is a property of QObject itself, and inherited properties do not become roles.
    EXPECT_EQ(model.RoleOf("objectName"), -1);

    Rows rows;
    auto made = rows.Make(1);
    rows.Owned[0]->SetName("EURUSD");
    model.Append(made[0]);
    const QModelIndex first = model.index(0);
    EXPECT_EQ(model.data(first, model.RoleOf("Name")).toString(), "EURUSD");
    EXPECT_EQ(model.data(first, model.RoleOf("Greeting")).toString(), "Hello EURUSD");
    EXPECT_EQ(model.data(first, RowListModel::RowRole).value<QObject*>(), made[0]);
    // With one row listed, sibling 5 does not exist; data() has to answer with an invalid
    // QVariant.
    EXPECT_FALSE(model.data(model.index(0, 0).sibling(5, 0), model.RoleOf("Name")).isValid());
}

TEST(RowListModelTests, ARowsNotifyUpdatesThatRowAndTheRolesOfThatSignalOnly) {
    RowListModel model(Row::staticMetaObject);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    Rows rows;
    model.Reset(rows.Make(5));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    rows.Owned[3]->SetName("GOLD");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 3);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 3);
    auto roles = changed[0][2].value<QList<int>>();
    // The order of roles within one dataChanged does not matter to the test, so both lists are
    // sorted before comparing.
    std::sort(roles.begin(), roles.end());
    QList<int> expected{model.RoleOf("Name"), model.RoleOf("Greeting")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(roles, expected);

    changed.clear();
    rows.Owned[3]->SetName("GOLD"); // unchanged: silent
    EXPECT_EQ(changed.count(), 0);

    // Rows shifted by an insert ahead of them still report their own index.
    auto extra = rows.Make(1);
    model.Insert(0, extra[0]);
    rows.Owned[3]->SetSize(9);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 4);
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>({model.RoleOf("Size")}));

    // A row no longer listed is not heard.
    changed.clear();
    model.RemoveAt(4);
    rows.Owned[3]->SetSize(10);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(model.IndexOf(rows.Owned[3].get()), -1);
}

// Owned[1] is in both resets and must not end up connected twice; Owned[0] is in the first alone.
// Three size changes therefore give two signals, at index 1 for Owned[1] and index 0 for Owned[2].
TEST(RowListModelTests, AfterAResetKeptRowsAreHeardOnceAndDroppedRowsNotAtAll) {
    RowListModel model(Row::staticMetaObject);
    Rows rows;
    auto made = rows.Make(3);
    model.Reset({made[0], made[1]});
    model.Reset({made[2], made[1]});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    rows.Owned[1]->SetSize(1);
    rows.Owned[0]->SetSize(1);
    rows.Owned[2]->SetSize(1);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 0);
}

TEST(RowListModelTests, CountNotifiesOnEveryChangeOfTheNumberOfRows) {
    RowListModel model(Row::staticMetaObject);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy count(&model, &RowListModel::CountChanged);
    Rows rows;
    auto made = rows.Make(3);
    model.Append(made[0]);
    model.Insert(0, made[1]);
    EXPECT_EQ(model.Count(), 2);
    EXPECT_EQ(model.At(0), made[1]);
    EXPECT_TRUE(model.Remove(made[0]));
    EXPECT_FALSE(model.Remove(made[2]));
    model.Reset({made[0], made[1], made[2]});
    model.Reset({made[2], made[1], made[0]}); // same count: no announcement
    model.Clear();
    // One each for Append, Insert, the successful Remove, the reset from one row to three, and
    // Clear. The failed Remove and the reset from three to three add none.
    EXPECT_EQ(count.count(), 5);
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(model.property("Count").toInt(), 0);
}

TEST(RowListModelTests, ARowDestroyedWhileListedLeavesTheList) {
    RowListModel model(Row::staticMetaObject);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    Rows rows;
    model.Reset(rows.Make(3));
    QSignalSpy count(&model, &RowListModel::CountChanged);
    QObject* last = model.At(2);
    rows.Owned[1].reset();
    EXPECT_EQ(model.Count(), 2);
    EXPECT_EQ(model.At(1), last);
    EXPECT_EQ(count.count(), 1);
}

// Covers null, a foreign type, a duplicate and an index out of range. With one row listed, 5 lies
// past the end for Insert and 1 is one past the last row for RemoveAt. Null has its own exception
// type.
TEST(RowListModelTests, RefusesRowsItCannotList) {
    RowListModel model(Row::staticMetaObject);
    Rows rows;
    auto made = rows.Make(1);
    Other other;
    model.Append(made[0]);
    EXPECT_THROW(model.Append(nullptr), Norv::Base::ArgumentNullException);
    EXPECT_THROW(model.Append(&other), Norv::Base::ArgumentException);
    EXPECT_THROW(model.Append(made[0]), Norv::Base::ArgumentException);
    EXPECT_THROW(model.Insert(5, rows.Make(1)[0]), Norv::Base::ArgumentException);
    EXPECT_THROW(model.RemoveAt(1), Norv::Base::ArgumentException);
    EXPECT_THROW(model.Reset({made[0], made[0]}), Norv::Base::ArgumentException);
    EXPECT_EQ(model.Count(), 1); // a refused reset leaves the rows as they were
}

// Each change heard from a listed row, as row indexes in order.
struct ChangedRows {
    // The lambda holds this, so the recorder must not be copied or moved while the model can still
    // emit dataChanged. Only the first row of the range is kept, which is enough because a row's
    // notify covers that row alone.
    explicit ChangedRows(RowListModel& model) {
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this](const QModelIndex& from, const QModelIndex&) { Seen.push_back(from.row()); });
    }
    std::vector<int> Seen;
};

TEST(RowListModelTests, RowsThatLeaveAndComeBackAreHeardOnceAtTheirNewPlace) {
    RowListModel model(Row::staticMetaObject);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    Rows rows;
    const auto made = rows.Make(6);
    model.Reset(made);
    model.Reset({made[4], made[1]}); // narrowed, as a filter does
    ChangedRows changed(model);
    rows.Owned[0]->SetSize(1);       // not listed: not heard
    rows.Owned[4]->SetSize(1);
    model.Reset({made[5], made[0], made[4]}); // widened again, in another order
    rows.Owned[0]->SetSize(2);
    rows.Owned[4]->SetSize(2);
    rows.Owned[1]->SetSize(2); // left with the last reset
    // Owned[4] was heard at 0 in the narrowed list; after the second reset Owned[0] is at 1 and
    // Owned[4] at 2. A leftover connection would add a further entry.
    EXPECT_EQ(changed.Seen, (std::vector<int>{0, 1, 2}));

    // Removed by index and inserted again.
    changed.Seen.clear();
    model.RemoveAt(1);
    rows.Owned[0]->SetSize(3);
    model.Insert(0, made[0]);
    rows.Owned[0]->SetSize(4);
    rows.Owned[4]->SetSize(4);
    EXPECT_EQ(changed.Seen, (std::vector<int>{0, 2}));
    EXPECT_EQ(model.IndexOf(made[4]), 2);
}

TEST(RowListModelTests, ARowDestroyedAfterItLeftTheListChangesNothing) {
    RowListModel model(Row::staticMetaObject);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    Rows rows;
    const auto made = rows.Make(3);
    model.Reset(made);
    model.Reset({made[2]});
    QSignalSpy count(&model, &RowListModel::CountChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Both rows left with the second reset, so their destruction must not reach the list: no count
    // signal, no removal, and made[2] stays at index 0.
    rows.Owned[0].reset();
    rows.Owned[1].reset();
    EXPECT_EQ(count.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(model.At(0), made[2]);

    // Rows made afterwards (perhaps at the same addresses) are listed and heard as new ones.
    ChangedRows changed(model);
    // Owned still has three slots, two of them empty, so the new rows become Owned[3] and
    // Owned[4]. In the reset below they land at indexes 2 and 0.
    const auto later = rows.Make(2);
    model.Reset({later[1], made[2], later[0]});
    rows.Owned[3]->SetSize(5);
    rows.Owned[4]->SetSize(5);
    EXPECT_EQ(changed.Seen, (std::vector<int>{2, 0}));
}

TEST(RowListModelTests, ARefusedResetLeavesNoRowConnected) {
    RowListModel model(Row::staticMetaObject);
    Rows rows;
    const auto made = rows.Make(3);
    model.Reset({made[0]});
    // The duplicate shows up at the last entry, after made[1] has already appeared once as a valid
    // row. Counting listeners catches a connection left behind, which the unchanged list would not
    // reveal.
    EXPECT_THROW(model.Reset({made[1], made[0], made[1]}), Norv::Base::ArgumentException);
    EXPECT_THROW(model.Reset({made[2], nullptr}), Norv::Base::ArgumentNullException);
    EXPECT_EQ(rows.Owned[1]->SizeListeners(), 0);
    EXPECT_EQ(rows.Owned[2]->SizeListeners(), 0);
    EXPECT_EQ(model.Rows(), QList<QObject*>({made[0]}));

    ChangedRows changed(model);
    model.Reset({made[1], made[0]});
    rows.Owned[1]->SetSize(1);
    rows.Owned[0]->SetSize(1);
    EXPECT_EQ(changed.Seen, (std::vector<int>{0, 1}));
}

TEST(RowListModelTests, RowsLongGoneFromTheListAreLetGoWhileNewOnesArrive) {
    RowListModel model(Row::staticMetaObject);
    Rows rows;
    const auto first = rows.Make(200);
    model.Reset(first);
    EXPECT_EQ(rows.Owned[0]->SizeListeners(), 1);
    // Refills with rows never listed before, as a select makes on each keystroke: the model
    // keeps no more rows connected than it once listed at most.
    for (int refill = 0; refill < 3; ++refill) {
        model.Reset(rows.Make(200));
    }
    int stillHeard = 0;
    for (int i = 0; i < 200; ++i) stillHeard += rows.Owned[static_cast<std::size_t>(i)]->SizeListeners();
    EXPECT_EQ(stillHeard, 0);

    // Listed again, they are heard again, once.
    ChangedRows changed(model);
    model.Reset(first);
    rows.Owned[7]->SetSize(1);
    EXPECT_EQ(changed.Seen, (std::vector<int>{7}));
    EXPECT_EQ(rows.Owned[7]->SizeListeners(), 1);
}

TEST(RowListModelTests, EveryRowOfALongListIsHeardAtItsOwnIndex) {
    // Far more rows than one receiver takes (a connection names its slot in 16 bits).
    RowListModel model(Row::staticMetaObject);
    Rows rows;
    const auto made = rows.Make(70000);
    model.Reset(made);
    ChangedRows changed(model);
    // Samples both ends and points between, including 65535, the largest 16-bit number. The rows
    // change in ascending order, so the indexes heard must equal this list.
    const std::vector<int> picked{0, 21842, 21843, 43687, 65535, 69999};
    for (const int i : picked) rows.Owned[static_cast<std::size_t>(i)]->SetName("changed");
    EXPECT_EQ(changed.Seen, picked);

    QObject* last = made.back();
    // Destroying the row at 65535 shifts the ones behind it down by one: the last goes from 69999
    // to 69998, while its slot in Owned stays 69999.
    rows.Owned[65535].reset();
    EXPECT_EQ(model.Count(), 69999);
    EXPECT_EQ(model.IndexOf(last), 69998);
    changed.Seen.clear();
    rows.Owned[69999]->SetSize(1);
    EXPECT_EQ(changed.Seen, (std::vector<int>{69998}));
    // Let go of the rows in one reset: destroyed one by one while listed, each removal renumbers
    // every row after it, which at this length is most of the test's time.
    model.Clear();
}

// Rows is declared outside the block, so the model dies first. The rows it listed must then have
// no connection left, and setting them must still work.
TEST(RowListModelTests, RowsOutlivingTheModelOrDyingWithItAreSafe) {
    Rows rows;
    const auto made = rows.Make(2);
    {
        RowListModel model(Row::staticMetaObject);
        model.Reset(made);
        // Rows owned by the model go when it goes, after it stopped hearing them.
        auto* owned = new Row();
        owned->setParent(&model);
        model.Append(owned);
        model.Reset({made[0], owned});
    }
    rows.Owned[0]->SetSize(1);
    rows.Owned[1]->SetSize(1);
    EXPECT_EQ(rows.Owned[0]->SizeListeners(), 0);
    EXPECT_EQ(rows.Owned[1]->SizeListeners(), 0);
}

// The changes a model announces, in order: "-a..b" removed, "+a..b" inserted, "reset".
struct Announced {
    // Created after the initial fill in the tests, so it sees just the refill. The bounds are
    // inclusive: removing the single row 5 gives "-5..5".
    explicit Announced(RowListModel& model) {
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context, [this](const QModelIndex&, int a, int b) {
            Seen << QStringLiteral("-%1..%2").arg(a).arg(b);
        });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context, [this](const QModelIndex&, int a, int b) {
            Seen << QStringLiteral("+%1..%2").arg(a).arg(b);
        });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_context, [this] { Seen << QStringLiteral("reset"); });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &m_context, [this] { Seen << QStringLiteral("moved"); });
        QObject::connect(&model, &RowListModel::CountChanged, &m_context, [this] { ++CountChanges; });
    }
    QStringList Seen;
    int CountChanges = 0;

private:
    QObject m_context; // goes first: rows dying later are not recorded here
};

TEST(RowListModelTests, ARefillRemovesAndInsertsOnlyWhatChanged) {
    struct Case {
        const char* Name;
        std::vector<int> Before, After;
        QStringList Expected;
    };
    // A largest set of rows still in order stays; removals run from the back and insertions from
    // the front, so the indexes in each step fit the list at that moment. In "narrowed and new
    // rows", 0,1,2,3 loses index 3, then 1, leaving 0,2; inserting 5 at 1 gives 0,5,2, and 6 at 3
    // gives 0,5,2,6. In "reversed" no two rows keep their order, so row 0 alone stays: removing
    // 1..2 and inserting 2,1 at 0..1 gives 2,1,0.
    const std::vector<Case> cases{
        {"same rows", {0, 1, 2}, {0, 1, 2}, {}},
        {"both empty", {}, {}, {}},
        {"narrowed", {0, 1, 2, 3, 4, 5}, {1, 4}, {"-5..5", "-2..3", "-0..0"}},
        {"widened", {1, 4}, {0, 1, 2, 3, 4, 5}, {"+0..0", "+2..3", "+5..5"}},
        {"emptied", {0, 1, 2}, {}, {"-0..2"}},
        {"filled", {}, {0, 1, 2}, {"+0..2"}},
        {"last moved first", {0, 1, 2, 3}, {3, 0, 1, 2}, {"-3..3", "+0..0"}},
        {"first moved last", {0, 1, 2, 3}, {1, 2, 3, 0}, {"-0..0", "+3..3"}},
        {"reversed", {0, 1, 2}, {2, 1, 0}, {"-1..2", "+0..1"}},
        {"narrowed and new rows", {0, 1, 2, 3}, {0, 5, 2, 6}, {"-3..3", "-1..1", "+1..1", "+3..3"}},
        {"no row in common", {0, 1}, {2, 3}, {"-0..1", "+0..1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RowListModel model(Row::staticMetaObject);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        Rows rows;
        const auto made = rows.Make(7);
        const auto pick = [&](const std::vector<int>& at) {
            QList<QObject*> picked;
            for (const int i : at) picked << made[i];
            return picked;
        };
        model.Reset(pick(c.Before));
        Announced announced(model);
        model.Refill(pick(c.After));
        EXPECT_EQ(announced.Seen, c.Expected);
        // As vectors: comparing two empty QLists passes memcmp a null pointer.
        const QList<QObject*> expectedRows = pick(c.After);
        EXPECT_EQ(std::vector<QObject*>(model.Rows().begin(), model.Rows().end()),
                  std::vector<QObject*>(expectedRows.begin(), expectedRows.end()));
        // Equal sizes must stay silent even when rows were swapped: "no row in common" goes from
        // two rows to none and back to two.
        EXPECT_EQ(announced.CountChanges, c.Before.size() == c.After.size() ? 0 : 1);

        // Every listed row is heard at its new index, and no other row.
        ChangedRows changed(model);
        for (auto& row : rows.Owned) row->SetSize(1);
        std::vector<int> expected;
        // Builds the indexes in the creation order used for the changes above. For "reversed" that
        // is 2, 1, 0; the four rows not listed give -1 and are skipped.
        for (std::size_t i = 0; i < rows.Owned.size(); ++i) {
            const int index = model.IndexOf(rows.Owned[i].get());
            if (index >= 0) expected.push_back(index);
        }
        EXPECT_EQ(changed.Seen, expected);
        // expected comes from the model's own IndexOf, so the size is also checked against the
        // case itself.
        EXPECT_EQ(changed.Seen.size(), c.After.size());
    }
}

// Each refill is refused for one entry: a duplicate, a null and a row of the wrong type. The new
// list has to be checked before the first removal or insertion is announced, or a view would be
// left with half a change.
TEST(RowListModelTests, ARefusedRefillLeavesTheListAsItWas) {
    RowListModel model(Row::staticMetaObject);
    Rows rows;
    const auto made = rows.Make(3);
    Other other;
    model.Reset({made[0], made[1]});
    Announced announced(model);
    EXPECT_THROW(model.Refill({made[1], made[0], made[1]}), Norv::Base::ArgumentException);
    EXPECT_THROW(model.Refill({made[2], nullptr}), Norv::Base::ArgumentNullException);
    EXPECT_THROW(model.Refill({made[0], &other}), Norv::Base::ArgumentException);
    EXPECT_TRUE(announced.Seen.isEmpty());
    EXPECT_EQ(model.Rows(), QList<QObject*>({made[0], made[1]}));
    EXPECT_EQ(rows.Owned[2]->SizeListeners(), 0);
}

TEST(RowListModelTests, AViewKeepsTheDelegatesOfRowsARefillKeeps) {
    RowListModel model(Row::staticMetaObject);
    Rows rows;
    const auto made = rows.Make(6);
    for (std::size_t i = 0; i < rows.Owned.size(); ++i) rows.Owned[i]->SetName(QString::number(i));

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        ListView {
            width: 200; height: 400
            delegate: Text { height: 20; text: Name }
        })",
                      QUrl());
    QQuickWindow window;
    window.resize(200, 400);
    std::unique_ptr<QObject> created(component.create());
    ASSERT_TRUE(created) << component.errorString().toStdString();
    auto* view = qobject_cast<QQuickItem*>(created.get());
    view->setParentItem(window.contentItem());
    view->setProperty("model", QVariant::fromValue(static_cast<QObject*>(&model)));
    // Six delegates of height 20 need 120 of the 400 pixels, so the view can create one for each
    // row.
    model.Reset(made);
    QCoreApplication::processEvents();

    // The delegate showing each listed row, by the row's name.
    const auto delegates = [&] {
        QHash<QString, QQuickItem*> shown;
        // ListView defers model changes to its next layout; without this call its count and items
        // could lag behind the model.
        QMetaObject::invokeMethod(view, "forceLayout");
        for (int i = 0; i < view->property("count").toInt(); ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
            if (item) shown.insert(item->property("text").toString(), item);
        }
        return shown;
    };
    const auto before = delegates();
    ASSERT_EQ(before.size(), 6);

    model.Refill({made[1], made[3], made[4]}); // a filter narrowing
    QCoreApplication::processEvents();
    auto after = delegates();
    EXPECT_EQ(after.size(), 3);
    // Compares item addresses: equal pointers mean the view kept the delegate and did not build a
    // new one.
    for (const char* name : {"1", "3", "4"}) EXPECT_EQ(after.value(name), before.value(name)) << name;

    model.Refill(made); // and widening again
    QCoreApplication::processEvents();
    after = delegates();
    EXPECT_EQ(after.size(), 6);
    for (const char* name : {"1", "3", "4"}) EXPECT_EQ(after.value(name), before.value(name)) << name;
    EXPECT_EQ(view->property("count").toInt(), 6);
    // The parent item is the visual parent and not the owner; created still owns the view, which
    // leaves the window's scene before it is destroyed.
    view->setParentItem(nullptr);
}

TEST(RowListModelTests, AViewOverAResetOfTenThousandRowsReadsOnlyTheRowsItShows) {
    RowListModel model(Row::staticMetaObject);
    Rows rows;
    auto made = rows.Make(10000);
    for (auto& row : rows.Owned) {
        row->SetName("row");
    }

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        ListView {
            width: 200; height: 200
            delegate: Text { height: 20; text: Name }
        })",
                      QUrl());
    QQuickWindow window;
    window.resize(200, 200);
    std::unique_ptr<QObject> created(component.create());
    ASSERT_TRUE(created) << component.errorString().toStdString();
    auto* view = qobject_cast<QQuickItem*>(created.get());
    view->setParentItem(window.contentItem());
    view->setProperty("model", QVariant::fromValue(static_cast<QObject*>(&model)));

    Row::Reads = 0;
    model.Reset(made);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->property("count").toInt(), 10000);
    // About ten rows are visible, plus the view's cache margin; far from ten thousand.
    EXPECT_GT(Row::Reads, 0);
    // 200 pixels hold ten rows of 20. Reading the name of every row on a reset would give at least
    // 10000.
    EXPECT_LT(Row::Reads, 100);

    Row::Reads = 0;
    rows.Owned[2]->SetName("changed");
    QCoreApplication::processEvents();
    // Row 2 is on screen and its delegate binds Name once, so one change costs one read.
    EXPECT_EQ(Row::Reads, 1);
    view->setParentItem(nullptr);
}

} // namespace
} // namespace Norv::Vorerev::App

#include "RowListModelTests.moc"
