/*
 * Pins the property surface that QML binds to on the execution log's view model, first through the
 * meta-object and then through a live QML engine. The first test compares a table of names, types,
 * access and notify kinds with the model, then the number of properties, so a missing and an
 * additional one both fail. The second loads one set and one order, builds a small QML scene on
 * the model and reads values back through it. The scene stays alive while the query and the
 * language change, so its bindings must follow the notifications.
 */
#include "HistoryTestSupport.h"

#include "Norv/Testing/ExpectPropertySurface.h"

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

namespace Norv::Testing::History {
namespace {

using Norv::Testing::PropertyAccess;
using Norv::Testing::PropertyExpectation;
using Norv::Testing::PropertyNotify;
using Svc::ExecSetStatus;

// The type defaults to QString, so a text value needs just its name here. Notify demands a change
// signal, without which a QML binding would keep its first value.
PropertyExpectation Figure(const char* name, const char* type = "QString") {
    return {QString::fromLatin1(name), QString::fromLatin1(type), PropertyAccess::ReadOnly, PropertyNotify::Notify};
}
PropertyExpectation Writable(const char* name, const char* type) {
    return {QString::fromLatin1(name), QString::fromLatin1(type), PropertyAccess::ReadWrite, PropertyNotify::Notify};
}
// Used for commands and list models: the pointer stays the same for the model's life, so no change
// signal is expected even though the contents behind it may change.
PropertyExpectation Fixed(const char* name, const char* type) {
    return {QString::fromLatin1(name), QString::fromLatin1(type), PropertyAccess::ReadOnly, PropertyNotify::Constant};
}

class ExecutionLogSurfaceTest : public HistoryFixture {};

TEST_F(ExecutionLogSurfaceTest, TheModelOffersExactlyTheBoundProperties) {
    const char* command = "Norv::Vorerev::App::CommandBase*";
    const char* list = "Norv::Vorerev::App::RowListModel*";
    // The table is closed: a new property on the model needs a row here, or the count further down
    // fails.
    const std::vector<PropertyExpectation> expected{
        Fixed("Settings", "QObject*"),
        Figure("KpiSetsLabel"),
        Figure("KpiPnlLabel"),
        Figure("KpiWinRateLabel"),
        Figure("KpiLatencyLabel"),
        Figure("KpiFailedLabel"),
        Figure("KpiSetsValue"),
        Figure("KpiSetsDelta"),
        Figure("KpiPnlValue"),
        Figure("KpiPnlTone", "Norv::Vorerev::App::KpiTone"),
        Figure("KpiPnlDelta"),
        Figure("KpiWinRateValue"),
        Figure("KpiWinRateDelta"),
        Figure("KpiLatencyValue"),
        Figure("KpiLatencyDelta"),
        Figure("KpiFailedValue"),
        Figure("KpiFailedTone", "Norv::Vorerev::App::KpiTone"),
        Figure("LedgerState", "Norv::Vorerev::App::LedgerReadState"),
        Figure("LedgerReadFailed", "bool"),
        Figure("SetCountText"),
        Figure("OrderCountText"),
        Figure("IsSetsTab", "bool"),
        Fixed("SelectSetsTabCommand", command),
        Figure("TotalSetCount", "int"),
        Figure("IsOrdersTab", "bool"),
        Fixed("SelectOrdersTabCommand", command),
        Figure("TotalOrderCount", "int"),
        Writable("Query", "QString"),
        Writable("AccountFilters", "QVariantList"),
        Writable("AccountFilter", "QString"),
        Writable("SetStatusFilters", "QVariantList"),
        Writable("SetStatusFilter", "QString"),
        Writable("OrderStatusFilters", "QVariantList"),
        Writable("OrderStatusFilter", "QString"),
        Writable("StrategyFilters", "QVariantList"),
        Writable("StrategyFilter", "QString"),
        Writable("SideFilters", "QVariantList"),
        Writable("SideFilter", "QString"),
        Figure("IsRange1H", "bool"),
        Fixed("SelectRangeCommand", command),
        Figure("IsRange24H", "bool"),
        Figure("IsRange7D", "bool"),
        Figure("IsRangeAll", "bool"),
        Fixed("RefreshCommand", command),
        Fixed("Sets", list),
        Fixed("SortSetsCommand", command),
        Figure("OrderCountSortGlyph"),
        Figure("CandidateBasisSortGlyph"),
        Figure("EntryBasisSortGlyph"),
        Fixed("ToggleSetCommand", command),
        Fixed("Orders", list),
        Fixed("ToggleOrderCommand", command),
    };
    auto& model = Model();
    ExpectPropertySurface(model, expected);
    // propertyCount includes inherited properties, so QObject's own share is taken off before the
    // rest is compared with the table's size.
    const QMetaObject& meta = Vm::ExecutionLogViewModel::staticMetaObject;
    EXPECT_EQ(meta.propertyCount() - QObject::staticMetaObject.propertyCount(), static_cast<int>(expected.size()))
        << "nothing beyond the bound surface";

    // A count of 2 with Value at index 0 leaves no room for QObject's objectName, so the option
    // must stay a plain gadget. The assertion stops the test before a missing index would be read.
    const QMetaObject& option = Vm::FilterOption::staticMetaObject;
    ASSERT_EQ(option.propertyCount(), 2);
    EXPECT_STREQ(option.property(0).name(), "Value");
    EXPECT_STREQ(option.property(1).name(), "Label");
    EXPECT_TRUE(option.property(0).isWritable());
    EXPECT_TRUE(option.property(1).isWritable());

    // The lists are the same objects for the model's life.
    auto* sets = model.Sets();
    Load({});
    // QML does not re-read a constant property, so a load has to refill this list; a new list
    // object would leave views bound to the old one.
    EXPECT_EQ(model.property("Sets").value<QObject*>(), sets);
}

TEST_F(ExecutionLogSurfaceTest, QmlReadsTheFiguresTheFilterSelectsAndTheRowsValues) {
    auto& model = Model();
    Svc::ExecutionLogSnapshot snapshot;
    snapshot.Accounts = {Account("acc-a")};
    auto set = Set("S1", ExecSetStatus::Completed, "4.5", 1);
    auto leg = Order("S1", "71", Account("acc-a"));
    set.Legs = {leg};
    snapshot.Sets = {set};
    snapshot.Orders = {leg};
    Load(snapshot);

    QQmlEngine engine;
    QStringList warnings;
    // A binding that fails does not make create() fail; it is reported here as a warning, so the
    // texts are collected and checked at the end.
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& errors) {
        for (const auto& error : errors) warnings.append(error.toString());
    });
    engine.rootContext()->setContextProperty("vm", &model);
    QQmlComponent component(&engine);
    // AccountFilters[1] is the first real account, because index 0 holds the "all" option; in
    // SideFilters the order all, Buy, Sell makes index 2 Sell. The count checks on the repeaters
    // keep the bindings valid while no delegate exists yet. The delegates read nested values of a
    // row, such as Accounts[0].ColorBrush, as a real view would.
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        Item {
            property string sets: vm.KpiSetsValue
            property int shown: vm.Sets.Count
            property string side: sideSelect.currentText
            property string sideValue: sideSelect.currentValue
            property string firstAccount: vm.AccountFilters[1].Label
            property string chip: repeater.count > 0 ? repeater.itemAt(0).colour : ""
            property string strategyId: legs.count > 0 ? legs.itemAt(0).strategy : ""
            ComboBox {
                id: sideSelect
                objectName: "sideSelect"
                model: vm.SideFilters
                textRole: "Label"
                valueRole: "Value"
                currentIndex: 2
            }
            Repeater {
                id: repeater
                model: vm.Sets
                delegate: Item { property string colour: Accounts[0].ColorBrush }
            }
            Repeater {
                id: legs
                model: vm.Orders
                delegate: Item { property string strategy: Strategy.Id }
            }
        })",
                      QUrl());
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();

    EXPECT_EQ(view->property("sets").toString(), "1");
    EXPECT_EQ(view->property("shown").toInt(), 1);
    EXPECT_EQ(view->property("side").toString(), "Sell");
    EXPECT_EQ(view->property("sideValue").toString(), "Sell");
    QObject* select = view->findChild<QObject*>("sideSelect");
    ASSERT_TRUE(select);
    // indexOfValue answers -1 for an unknown value, so a result of -2 means that the call itself
    // did not go through.
    const auto indexOf = [&](const QString& value) {
        int index = -2;
        QMetaObject::invokeMethod(select, "indexOfValue", Q_RETURN_ARG(int, index), Q_ARG(QVariant, value));
        return index;
    };
    const auto textAt = [&](int index) {
        QString text;
        QMetaObject::invokeMethod(select, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, index));
        return text;
    };
    EXPECT_EQ(indexOf("Sell"), 2);
    EXPECT_EQ(indexOf("all"), 0);
    EXPECT_EQ(view->property("firstAccount").toString(), "Alpha-Live · 1001 · MT4");
    EXPECT_EQ(view->property("chip").toString(), "#FF4B2DD2");
    EXPECT_EQ(view->property("strategyId").toString(), "SI-1");

    // The row count drops to 0 through its binding, while the figure stays at 1 because it counts
    // the loaded sets and not the filtered ones.
    model.SetQuery("nothing matches");
    EXPECT_EQ(view->property("shown").toInt(), 0);
    EXPECT_EQ(view->property("sets").toString(), "1");
    AppSettings->SetLanguage(Norv::Vorerev::App::AppLanguage::SimplifiedChinese);
    EXPECT_EQ(textAt(2), AppSettings->Translate("OrderSideSell")) << "the select's texts follow the language";
    // The option is still found by its value after its label was translated, which is why
    // selections are kept as values.
    EXPECT_EQ(indexOf("Sell"), 2);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

} // namespace
} // namespace Norv::Testing::History
