// The Home tab's bindable surfaces: the view model's and the account row's properties, each with
// its type, access and notification, and nothing else.

#include "Norv/Testing/ExpectPropertySurface.h"
#include "Norv/Vorerev/App/ViewModels/Home/TerminalAccountItem.h"
#include "Norv/Vorerev/App/ViewModels/Home/VorerevTerminalViewModel.h"

#include <QMetaProperty>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Norv::Testing::ExpectPropertySurface;
using Norv::Testing::PropertyAccess;
using Norv::Testing::PropertyNotify;
using E = Norv::Testing::PropertyExpectation;
using namespace Norv::Vorerev::App::ViewModels::Home;

// Shorthands for the third and fourth columns of the tables below: whether a property can be
// written, and whether it announces changes or is declared constant.
constexpr auto ro = PropertyAccess::ReadOnly;
constexpr auto rw = PropertyAccess::ReadWrite;
constexpr auto n = PropertyNotify::Notify;
constexpr auto k = PropertyNotify::Constant;
// Written as the meta-object names them, with the full namespace and the pointer sign, like the
// other class types spelled out in the tables.
const QString Command = "Norv::Vorerev::App::CommandBase*";
const QString Rows = "Norv::Vorerev::App::RowListModel*";

// The class's own properties beyond its bases'.
QStringList OwnProperties(const QObject& object) {
    // metaObject() is virtual, so this lists the properties of the object's actual class even
    // through a QObject reference. propertyOffset() is the index of the first one that class
    // declares itself; starting there leaves out inherited ones such as QObject's objectName.
    QStringList names;
    const QMetaObject* meta = object.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) names << meta->property(i).name();
    return names;
}

// Works in two halves. ExpectPropertySurface checks the properties that are listed, and the
// comparison of names catches those the class declares but the table lacks. A new property
// therefore needs its row here, and a property inherited from a base must not be listed, as
// OwnProperties leaves it out.
void ExpectExactly(const QObject& object, const std::vector<E>& expected) {
    ExpectPropertySurface(object, expected);
    QStringList names;
    for (const E& e : expected) names << e.Name;
    QStringList own = OwnProperties(object);
    // Both lists are sorted because the order of declaration is not part of the surface.
    // Duplicates still count: a name listed twice makes the lists differ.
    own.sort();
    names.sort();
    EXPECT_EQ(own, names);
}

TEST(TerminalSurface, TheViewModelBindsTheTabsMembers) {
    // The preview is a convenient instance, and its state does not matter, because the names come
    // from the class. PauseStrategyCommand, for one, is null in the preview and still has to be
    // declared with its type.
    std::unique_ptr<VorerevTerminalViewModel> vm(VorerevTerminalViewModel::CreateDesignTime());
    // Commands and row lists are constant: the view keeps the same object, and a list's rows
    // change inside it. Flags such as HasSelectedSet cannot be written, yet they do change and so
    // need a notification, or a binding would keep its first value. The selections and filter
    // texts are written from the view as well.
    ExpectExactly(*vm, {
        // As the controls bind them.
        {"Settings", "Norv::Vorerev::App::AppSettingsViewModel*", ro, k},
        {"SearchText", "QString", rw, n},
        {"IsAllSelected", "bool", ro, n},
        {"IsMt4Selected", "bool", ro, n},
        {"IsMt5Selected", "bool", ro, n},
        {"SetPlatformFilterCommand", Command, ro, k},
        {"FilteredAccounts", Rows, ro, k},
        {"SelectAccountCommand", Command, ro, k},
        {"OpenBindModalCommand", Command, ro, k},
        {"SelectedAccount", "Norv::Vorerev::App::ViewModels::Home::TerminalAccountItem*", rw, n},
        {"HasSelectedAccount", "bool", ro, n},
        {"Sets", Rows, ro, k},
        {"SetsCountText", "QString", ro, n},
        {"OrdersCountText", "QString", ro, n},
        {"LedgerReadFailed", "bool", ro, n},
        {"RetryLedgerReadCommand", Command, ro, k},
        {"IsSetFilterAll", "bool", ro, n},
        {"IsSetFilterActive", "bool", ro, n},
        {"IsSetFilterFailed", "bool", ro, n},
        {"SetStatusFilterCommand", Command, ro, k},
        {"SelectedSet", "Norv::Vorerev::App::Services::ExecSetRow*", rw, n},
        {"HasSelectedSet", "bool", ro, n},
        {"ActiveStrategies", Rows, ro, k},
        {"HasActiveStrategies", "bool", ro, n},
        {"HasNoActiveStrategies", "bool", ro, n},
        {"BindForm", "Norv::Vorerev::App::ViewModels::Home::AccountFormDialogViewModel*", rw, n},
        // The rest the tab's view and its console read.
        {"Accounts", Rows, ro, k},
        {"PlatformFilter", "QString", rw, n},
        {"SetStatusFilter", "QString", rw, n},
        {"IsBindModalOpen", "bool", ro, n},
        {"CloseBindModalCommand", Command, ro, k},
        {"ToggleSetCommand", Command, ro, k},
        {"OpenInstanceDetailCommand", Command, ro, k},
        {"PauseStrategyCommand", Command, ro, k},
        {"ResumeStrategyCommand", Command, ro, k},
        {"StopStrategyCommand", Command, ro, k},
        {"ResumeParkedStrategyCommand", Command, ro, k},
        {"EndStrategyCommand", Command, ro, k},
        {"CloseLegCommand", Command, ro, k},
    });
}

TEST(TerminalSurface, TheAccountRowBindsTheCardsMembers) {
    TerminalAccountItem row;
    // A bare row is enough, as only the class's declarations are read. Stored values such as
    // Platform, Broker and Conn can be written, while texts and flags for display, such as
    // ConnText and IsConnected, are read-only but still announce changes. SelectedRange is bound
    // as a plain int, though C++ code can set it with an EquityCurveRange value.
    ExpectExactly(row, {
        {"AccountPrimaryDisplay", "QString", ro, n},
        {"AccountIdDisplay", "QString", ro, n},
        {"AccountSecondaryDisplay", "QString", ro, n},
        {"Initial", "QString", ro, n},
        {"ColorBrush", "QColor", ro, n},
        {"Platform", "QString", rw, n},
        {"Broker", "QString", rw, n},
        {"Conn", "Norv::Vorerev::App::ConnState", rw, n},
        {"IsConnected", "bool", ro, n},
        {"IsDisconnected", "bool", ro, n},
        {"ConnText", "QString", ro, n},
        {"ConnectionStatText", "QString", ro, n},
        {"ToggleConnectionCommand", Command, ro, k},
        {"RemoveAccountCommand", Command, ro, k},
        {"EquityShort", "QString", ro, n},
        {"EquityFull", "QString", ro, n},
        {"BalanceFull", "QString", ro, n},
        {"MarginFull", "QString", ro, n},
        {"FreeMarginFull", "QString", ro, n},
        {"MarginLevelText", "QString", ro, n},
        {"FloatingPnlText", "QString", ro, n},
        {"FloatingPctText", "QString", ro, n},
        {"FloatingIsUp", "bool", ro, n},
        {"FloatingTone", "Norv::Vorerev::App::FigureTone", ro, n},
        {"LeverageDisplay", "QString", ro, n},
        // Announced with Conn.
        {"IsConnecting", "bool", ro, n},
        {"IsErrored", "bool", ro, n},
        {"IsOffline", "bool", ro, n},
        {"HasLiveValues", "bool", ro, n},
        // The stored texts and the equity chart's members.
        {"Id", "QString", rw, n},
        {"Server", "QString", rw, n},
        {"ColorHex", "QString", rw, n},
        {"SelectedRange", "int", rw, n},
        {"LoadedSeries", "QVariant", ro, n},
        {"LivePoints", "Norv::Vorerev::App::Controls::EquityPointList*", ro, k},
        {"EquityPoints", "Norv::Vorerev::App::Controls::EquityPointList*", ro, k},
    });
}

} // namespace
