/*
 * Pins down how a wizard leg slot turns typed text into a lot, how it follows its account, and how
 * a small failure form derives its pause flag. Most tests attach a recorder after the setup calls,
 * so the recorded names are the announcements of the steps under test, in order. The lot has two
 * ways in: SetLotText refuses text that breaks a rule and records an issue key, while SetLot takes
 * a value from code and caps it at the top. Typing spans several calls, so the lot held before it
 * began matters when a later text is refused.
 */
#include "Norv/Testing/ExpectPropertySurface.h"
#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/FailureProtectionFormViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/WizardLegSlot.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Norv::Base::Decimal;
using Norv::Testing::ExpectPropertySurface;
using Norv::Testing::NotifyRecorder;
using Norv::Testing::PropertyAccess;
using Norv::Testing::PropertyNotify;
using Norv::Vorerev::App::Services::StrategyAccount;
using namespace Norv::Vorerev::App::ViewModels::Strategies;

// Takes text rather than a double, so 0.1 is exactly one tenth and the comparisons below need no
// tolerance.
Decimal D(const char* text) { return Decimal::Parse(text); }

TEST(WizardLegSlotTests, SurfaceMatchesTheBoundMembers) {
    WizardLegSlot slot(QStringLiteral("A"));
    ExpectPropertySurface(slot, {
        {"Key", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"Title", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"Settings", "Norv::Vorerev::App::AppSettingsViewModel*", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"ClearCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"EligibleAccounts", "QList<QObject*>", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"Account", "QObject*", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"IsFilled", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"Symbol", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"AvailableSymbols", "QStringList", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"LotText", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        // Announced by the setters above and read by the leg card.
        {"Lot", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"IsLotWithinLimit", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"LotInputIssue", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"AccountId", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsEmpty", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"DisabledAccountIds", "QStringList", PropertyAccess::ReadWrite, PropertyNotify::Notify},
    });
    // A fresh slot already holds a lot of 0.10; the typing test further down relies on this as the
    // value to go back to.
    EXPECT_EQ(slot.Key(), "A");
    EXPECT_EQ(slot.Lot(), D("0.10"));
    EXPECT_TRUE(slot.Title().isEmpty());
    EXPECT_TRUE(slot.Symbol().isEmpty());
    EXPECT_TRUE(slot.DisabledAccountIds().isEmpty());
}

// One row of the typing table: StartLot goes in through SetLot, Written through SetLotText, and
// the remaining fields are what must hold afterwards.
struct LotTextCase {
    const char* Name;
    const char* StartLot;
    // A QString and not a char pointer, so that a row can hold a null string, which is ignored,
    // apart from an empty one, which raises the blank issue.
    QString Written;
    const char* LotAfter;
    // Compared as a whole list, so order and repeats count; an empty list means the write must
    // stay silent.
    QStringList Announced;
    // The issue's key (no settings: the key is its own text); empty for a lot.
    const char* Issue = "";
};

// The box's typing: a lot becomes the lot; any other text is kept with its issue and never
// reaches the lot, neither capped, nor rounded, nor read leniently.
TEST(WizardLegSlotTests, TypedLotThatIsNoLotLeavesTheLotAndSaysWhy) {
    // A refused text announces its issue alone: the lot did not move, so neither Lot nor LotText
    // is repeated.
    const QStringList issue{"LotInputIssue"};
    // An accepted lot announces these three in this order. LotInputIssue is absent because it was
    // empty before the write and stays so.
    const QStringList lot{"Lot", "LotText", "IsLotWithinLimit"};
    // The cap is 0.40 and is itself allowed. ".5" is read as 0.5 and so fails on the cap, not as a
    // non-number, while "1,5" becomes neither 1.5 nor 15. "0.004" is a step issue although it
    // would round to zero, whereas a plain "0" counts as blank. "0.250" equals the lot of 0.25, so
    // nothing is announced.
    const std::vector<LotTextCase> cases{
        {"above the cap", "0.25", "0.5", "0.25", issue, "LegLotAboveStrategyMaxFmt"},
        {"above the cap while at it", "0.40", "0.55", "0.40", issue, "LegLotAboveStrategyMaxFmt"},
        {"seven", "0.25", "7", "0.25", issue, "LegLotAboveStrategyMaxFmt"},
        {"a point and five", "0.25", ".5", "0.25", issue, "LegLotAboveStrategyMaxFmt"},
        {"exactly the cap while at it", "0.40", "0.40", "0.40", {}},
        {"comma is no decimal point", "0.25", "1,5", "0.25", issue, "LegLotNotNumberFmt"},
        {"letters", "0.25", "abc", "0.25", issue, "LegLotNotNumberFmt"},
        {"empty text", "0.25", "", "0.25", issue, "LegLotBlankFmt"},
        {"zero", "0.25", "0", "0.25", issue, "LegLotBlankFmt"},
        {"null text", "0.25", QString(), "0.25", {}},
        {"exponent", "0.25", "1e3", "0.25", issue, "LegLotNotNumberFmt"},
        {"exponent and spaces", "0.25", " 1e-1 ", "0.25", issue, "LegLotNotNumberFmt"},
        {"negative", "0.25", "-0.1", "0.25", issue, "LegLotNotNumberFmt"},
        {"trailing sign", "0.25", "0.1-", "0.25", issue, "LegLotNotNumberFmt"},
        {"same value other scale", "0.25", "0.250", "0.25", {}},
        {"a third decimal", "0.25", "0.123", "0.25", issue, "LegLotStepFmt"},
        {"a lot below a hundredth", "0.25", "0.004", "0.25", issue, "LegLotStepFmt"},
        {"a third decimal of zero is hundredths", "0.25", "0.300", "0.3", lot},
        {"a lot", "0.25", "0.1", "0.1", lot},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WizardLegSlot slot(QStringLiteral("A"));
        // Set before the recorder and the spy are attached, so that its own announcements stay out
        // of the result.
        slot.SetLot(D(c.StartLot));
        NotifyRecorder recorder(&slot);
        QSignalSpy lotTextSpy(&slot, &WizardLegSlot::LotTextChanged);
        slot.SetLotText(c.Written);
        EXPECT_EQ(slot.Lot(), D(c.LotAfter));
        EXPECT_EQ(recorder.Names(), c.Announced);
        // Checks the C++ signal beside the recorded name: one emission for an accepted lot, none
        // for a refused or unchanged one.
        EXPECT_EQ(lotTextSpy.count(), c.Announced.count("LotText"));
        EXPECT_EQ(slot.LotInputIssue(), QString::fromLatin1(c.Issue));
    }
}

// A prefix taken on the way is not what was typed; the broker's limits name their source.
TEST(WizardLegSlotTests, TypedLotFollowsTheBrokersLimitsAndGoesBackFromAPrefix) {
    WizardLegSlot slot(QStringLiteral("A"));
    slot.SetLotText("0.3");
    slot.SetLotText("0.35");
    EXPECT_EQ(slot.Lot(), D("0.35"));
    // 0.3 and 0.35 were each taken on the way, but once 0.355 is refused the lot returns to 0.10,
    // the value before the first keystroke, and not to 0.35.
    slot.SetLotText("0.355");
    EXPECT_EQ(slot.Lot(), D("0.10"));
    EXPECT_EQ(slot.LotInputIssue(), "LegLotStepFmt");
    // Ending the input keeps a text that is no lot.
    slot.EndLotInput();
    EXPECT_EQ(slot.LotInputIssue(), "LegLotStepFmt");

    slot.SetLotText("0.30");
    EXPECT_EQ(slot.Lot(), D("0.30"));
    // The broker allows less: the typed lot is checked again and goes back.
    slot.SetBrokerLotLimits(D("0.2"), D("0.1"), "Alpha Ltd", "XAUUSD");
    // Falls back to the lot before the typing and is not lowered to the broker's maximum of 0.2.
    EXPECT_EQ(slot.Lot(), D("0.10"));
    EXPECT_EQ(slot.LotInputIssue(), "LegLotAboveBrokerMaxFmt");
    // 0.15 is below the maximum and a whole number of hundredths, but no multiple of the broker's
    // step of 0.1.
    slot.SetLotText("0.15");
    EXPECT_EQ(slot.LotInputIssue(), "LegLotBrokerStepFmt");
    // The maximum itself is allowed, and 0.2 is two steps of 0.1.
    slot.SetLotText("0.2");
    EXPECT_TRUE(slot.LotInputIssue().isEmpty());
    EXPECT_EQ(slot.Lot(), D("0.2"));
    // A lot set from elsewhere ends the typing.
    slot.SetLotText("x");
    slot.SetLot(D("0.1"));
    EXPECT_TRUE(slot.LotInputIssue().isEmpty());
}

TEST(WizardLegSlotTests, LotTextAndLimitFollowTheLot) {
    WizardLegSlot slot(QStringLiteral("B"));
    // A lot set from code above the cap is lowered to it, 0.5 to 0.40, where the same value typed
    // would be refused.
    slot.SetLot(D("0.5"));
    EXPECT_EQ(slot.LotText(), "0.40");
    EXPECT_TRUE(slot.IsLotWithinLimit());
    // There is no matching lower bound: zero and negative lots are stored as given and show only
    // through IsLotWithinLimit.
    slot.SetLot(Decimal());
    EXPECT_EQ(slot.LotText(), "0.00");
    EXPECT_FALSE(slot.IsLotWithinLimit());
    slot.SetLot(D("-0.1"));
    EXPECT_EQ(slot.LotText(), "-0.10");
    EXPECT_FALSE(slot.IsLotWithinLimit());
    // A finer lot typed is refused; one set otherwise (a stored configuration) reads as it is.
    slot.SetLotText("0.005");
    EXPECT_EQ(slot.LotText(), "-0.10");
    slot.SetLot(D("0.005"));
    // The text has at least two decimals and more where the lot needs them: 0.1 reads "0.10",
    // 0.005 stays "0.005". The limit flag does not look at the step, so 0.005 is within it.
    EXPECT_EQ(slot.LotText(), "0.005");
    EXPECT_TRUE(slot.IsLotWithinLimit());
    slot.SetLot(D("0.125"));
    EXPECT_EQ(slot.LotText(), "0.125");
    slot.SetLot(D("0.1"));
    EXPECT_EQ(slot.LotText(), "0.10");
}

TEST(WizardLegSlotTests, AccountAnnouncesItsDerivedNamesOnlyOnAChange) {
    WizardLegSlot slot(QStringLiteral("A"));
    StrategyAccount first;
    first.SetAccountId("acc-1");
    StrategyAccount second;
    second.SetAccountId("acc-2");
    slot.SetAccount(&first);
    NotifyRecorder recorder(&slot);
    slot.SetAccount(&first);
    EXPECT_TRUE(recorder.Names().isEmpty());
    slot.SetAccount(&second);
    // IsFilled and IsEmpty are announced although both accounts leave them at the same values; the
    // derived names go out with every change of the pointer.
    EXPECT_EQ(recorder.Names(), QStringList({"Account", "AccountId", "IsFilled", "IsEmpty"}));
    EXPECT_EQ(slot.AccountId(), "acc-2");
    EXPECT_TRUE(slot.IsFilled());
    // QML hands any object; one that is no account chip counts as none.
    QObject other;
    // Goes through the property system by name, as a binding does, because this path accepts a
    // plain QObject pointer.
    slot.setProperty("Account", QVariant::fromValue<QObject*>(&other));
    EXPECT_EQ(slot.Account(), nullptr);
    EXPECT_TRUE(slot.IsEmpty());
    EXPECT_TRUE(slot.AccountId().isEmpty());
}

TEST(FailureProtectionFormTests, DefaultsAndThePauseFlag) {
    FailureProtectionFormViewModel form;
    ExpectPropertySurface(form, {
        {"MaxCount", "int", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"ActionKey", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"IsPauseAction", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"PauseSeconds", "int", PropertyAccess::ReadWrite, PropertyNotify::Notify},
    });
    EXPECT_EQ(form.MaxCount(), 3);
    EXPECT_EQ(form.ActionKey(), "stop");
    EXPECT_EQ(form.PauseSeconds(), 60);
    NotifyRecorder recorder(&form);
    form.SetActionKey("pause");
    EXPECT_TRUE(form.IsPauseAction());
    // Repeating the key is silent. "Pause" is another key, since case counts, so it is announced
    // and clears the flag.
    form.SetActionKey("pause");
    form.SetActionKey("Pause");
    EXPECT_FALSE(form.IsPauseAction());
    // No range is enforced: -2 is stored as it is, and 0 replaces the default of 60.
    form.SetMaxCount(-2);
    form.SetPauseSeconds(0);
    EXPECT_EQ(recorder.Names(), QStringList({"ActionKey", "IsPauseAction", "ActionKey", "IsPauseAction", "MaxCount",
                                             "PauseSeconds"}));
    EXPECT_EQ(form.MaxCount(), -2);
}

} // namespace
