/*
 * Holds each fake view model to the property list in ScreenSurfaces.h from both sides: the listed
 * properties are checked on a fresh instance, and the capitalised properties the fake declares are
 * compared by name with the list, so a property missing from either side fails. A second test
 * fixes when two of the fakes announce a change: setting an equal value is silent, and a range
 * change is announced before the reload it asks for is finished.
 */
#include "Norv/Testing/Ui/FakeAccountFormDialogViewModel.h"
#include "Norv/Testing/Ui/FakeExecutionLogViewModel.h"
#include "Norv/Testing/Ui/FakeExecutionSetItem.h"
#include "Norv/Testing/Ui/FakeFailureProtectionForm.h"
#include "Norv/Testing/Ui/FakeOrderLeg.h"
#include "Norv/Testing/Ui/FakeStrategiesIndexViewModel.h"
#include "Norv/Testing/Ui/FakeStrategyInstanceViewModel.h"
#include "Norv/Testing/Ui/FakeStrategyWizardViewModel.h"
#include "Norv/Testing/Ui/FakeTerminalAccountItem.h"
#include "Norv/Testing/Ui/FakeTerminalAccountsViewModel.h"
#include "Norv/Testing/Ui/FakeTerminalViewModel.h"
#include "Norv/Testing/Ui/FakeWizardLegSlot.h"
#include "Norv/Testing/Ui/ScreenSurfaces.h"

#include <QMetaProperty>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Norv::Testing::Ui {
namespace {

// The members a stand-in offers to the controls (capitalised names; the lower-case ones are
// the tests' own handles) are exactly those of its list.
QStringList ScreenMembers(const QObject& object) {
    // metaObject() is virtual, so although the parameter is a plain QObject this walks the
    // properties of the concrete fake. Starting at propertyOffset() leaves out inherited ones such
    // as objectName; a property moved into a base class of a fake would drop out of this list too.
    QStringList names;
    const QMetaObject* meta = object.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QString name = QString::fromLatin1(meta->property(i).name());
        if (name.at(0).isUpper()) names.append(name);
    }
    // The fake's declaration order and the surface's order need not agree, so both sides are
    // sorted before they are compared. Nothing removes duplicates: a name listed twice in a
    // surface makes the lists differ.
    names.sort();
    return names;
}

QStringList Names(const std::vector<PropertyExpectation>& surface) {
    QStringList names;
    for (const PropertyExpectation& expectation : surface) names.append(expectation.Name);
    names.sort();
    return names;
}

TEST(ScreenFakesTests, StandInsCarryExactlyTheMembersTheControlsRead) {
    const struct {
        const char* Name;
        // A factory rather than an object, so that each fake is built inside its own traced step
        // of the loop and destroyed before the next one.
        std::function<std::unique_ptr<QObject>()> Make;
        std::vector<PropertyExpectation> Surface;
    } cases[] = {
        {"TerminalAccountItem", [] { return std::make_unique<FakeTerminalAccountItem>(); }, TerminalAccountItemSurface()},
        {"VorerevTerminalViewModel", [] { return std::make_unique<FakeTerminalViewModel>(); }, VorerevTerminalViewModelSurface()},
        {"ExecutionSetItem", [] { return std::make_unique<FakeExecutionSetItem>(); }, ExecutionSetItemSurface()},
        {"OrderLeg", [] { return std::make_unique<FakeOrderLeg>(); }, OrderLegSurface()},
        {"ExecutionLogViewModel", [] { return std::make_unique<FakeExecutionLogViewModel>(); }, ExecutionLogViewModelSurface()},
        {"StrategyInstanceViewModel", [] { return std::make_unique<FakeStrategyInstanceViewModel>(); }, StrategyInstanceViewModelSurface()},
        {"StrategyWizardViewModel", [] { return std::make_unique<FakeStrategyWizardViewModel>(); }, StrategyWizardViewModelSurface()},
        {"WizardLegSlot", [] { return std::make_unique<FakeWizardLegSlot>(); }, WizardLegSlotSurface()},
        {"FailureProtectionFormViewModel", [] { return std::make_unique<FakeFailureProtectionForm>(); }, FailureProtectionFormViewModelSurface()},
        {"StrategiesIndexViewModel", [] { return std::make_unique<FakeStrategiesIndexViewModel>(); }, StrategiesIndexViewModelSurface()},
        {"TerminalAccountsViewModel", [] { return std::make_unique<FakeTerminalAccountsViewModel>(); }, TerminalAccountsViewModelSurface()},
        {"AccountFormDialogViewModel", [] { return std::make_unique<FakeAccountFormDialogViewModel>(); }, AccountFormDialogViewModelSurface()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<QObject> fake = c.Make();
        ExpectPropertySurface(*fake, c.Surface);
        // The call above starts from the list and so says nothing of extra properties; comparing
        // the names as whole lists also catches a capitalised property the surface lacks.
        EXPECT_EQ(ScreenMembers(*fake), Names(c.Surface));
    }
}

TEST(ScreenFakesTests, AStandInNotifiesOnlyRealChanges) {
    FakeStrategyInstanceViewModel instance;
    QSignalSpy points(&instance, &FakeStrategyInstanceViewModel::BasisChartPointsLongChanged);
    instance.SetBasisChartPointsLong({1.0, 2.0});
    instance.SetBasisChartPointsLong({1.0, 2.0});
    EXPECT_EQ(points.count(), 1);

    // A range change is announced at once; its reload finishes later.
    FakeTerminalAccountItem account;
    QSignalSpy range(&account, &FakeTerminalAccountItem::SelectedRangeChanged);
    QSignalSpy loaded(&account, &FakeTerminalAccountItem::LoadedSeriesChanged);
    // Set by name through the property system, with no call to a setter of the fake. The second,
    // equal write must add neither a signal nor a pending reload, so both counts stay at 1.
    account.setProperty("SelectedRange", 3);
    account.setProperty("SelectedRange", 3);
    EXPECT_EQ(range.count(), 1);
    EXPECT_EQ(account.PendingReloads(), 1);
    EXPECT_EQ(loaded.count(), 0);
    // The test decides when the reload ends: until this call the loaded series has not been
    // announced, and afterwards no reload is pending.
    account.finishReload({QVariantMap{{"at", 0.0}, {"equity", "1.5"}}}, {}, 0, 3600000);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(account.PendingReloads(), 0);
}

} // namespace
} // namespace Norv::Testing::Ui
