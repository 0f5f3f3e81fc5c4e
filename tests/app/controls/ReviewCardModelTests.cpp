#include "Norv/Vorerev/App/Controls/ReviewCardModel.h"

#include "Norv/Testing/Ui/FakeFailureProtectionForm.h"
#include "Norv/Testing/Ui/FakeStrategyWizardViewModel.h"
#include "Norv/Testing/Ui/FakeWizardLegSlot.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Controls/KeyList.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

namespace Norv::Vorerev::App::Controls {
namespace {

using Norv::Testing::Ui::FakeFailureProtectionForm;
using Norv::Testing::Ui::FakeStrategyWizardViewModel;
using Norv::Testing::Ui::FakeWizardLegSlot;

// The card's own properties in declaration order (the viewModel and hasWizard handles left out).
QStringList CardProperties() {
    QStringList names;
    const QMetaObject& meta = ReviewCardModel::staticMetaObject;
    // Starting at propertyOffset skips what the base class declares, such as QObject's objectName.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QString name = QString::fromLatin1(meta.property(i).name());
        if (name != u"viewModel" && name != u"hasWizard") names.append(name);
    }
    return names;
}

// Supplies a filled-in wizard and an unbound card; a test binds the card itself, so it can place
// its spies before or after that moment. Members are destroyed in reverse order: the card goes
// before the wizard it watches, and the wizard before the settings it was given.
class ReviewCardModelTest : public ::testing::Test {
protected:
    ReviewCardModelTest() {
        // Fixes the language, since the expected texts are literal English strings.
        m_settings.SetLanguage(AppLanguage::English);
        m_wizard.SetSettings(&m_settings);
        m_wizard.setCatalogName("Cross-account hedge");
        m_wizard.SetProduct("XAUUSD");
        m_wizard.SetLegALotText("0.10");
        m_wizard.SetLegBLotText("0.10");
        m_wizard.SetLegCLotText("0.10");
        m_wizard.SetSurvivorModeKey("immediate");
        m_wizard.SetLatencyBudget(1000);
        m_wizard.SetMarketMaxSpreadPoints("100");
        m_wizard.SetAuditProductLine("Both legs trade XAUUSD — product reconciled");
        m_wizard.SetAuditMarginLine("Free margin sufficient for 0.10 / 0.10 lot");
        Form(m_wizard.OpenFailureProtection())->SetActionKey("stop");
        Form(m_wizard.OpenFailureProtection())->SetMaxCount(3);
    }

    // The wizard hands out its legs and forms as plain QObject pointers. The cast gives null for
    // another type, and the tests use the result unchecked.
    static FakeWizardLegSlot* Leg(QObject* leg) { return qobject_cast<FakeWizardLegSlot*>(leg); }
    static FakeFailureProtectionForm* Form(QObject* form) { return qobject_cast<FakeFailureProtectionForm*>(form); }

    AppSettingsViewModel m_settings;
    FakeStrategyWizardViewModel m_wizard;
    ReviewCardModel m_card;
};

// The second object has a Product property but is no wizard: a matching property name must not be
// enough to fill the card.
TEST_F(ReviewCardModelTest, WithoutAWizardEveryValueIsEmpty) {
    QObject notAWizard;
    notAWizard.setProperty("Product", "XAUUSD");
    // Null comes first, then the wrong object, both on the same card, so the empty state is
    // checked after each binding.
    for (QObject* context : {static_cast<QObject*>(nullptr), &notAWizard}) {
        SCOPED_TRACE(context ? "another object" : "none");
        m_card.SetViewModel(context);
        EXPECT_EQ(m_card.RcTitle(), "");
        EXPECT_EQ(m_card.LegASymLot(), "");
        EXPECT_EQ(m_card.LegCSymLot(), "");
        EXPECT_EQ(m_card.LegATint(), "");
        EXPECT_EQ(m_card.AllowedHoursText(), "");
        EXPECT_EQ(m_card.SurvivorText(), "");
        EXPECT_FALSE(m_card.HasLegC());
        EXPECT_FALSE(m_card.HasReviewBlockingIssues());
        EXPECT_TRUE(m_card.ReviewBlockingLines().isEmpty());
        EXPECT_TRUE(m_card.AuditLines().isEmpty());
    }
}

// Fills the wizard before binding, so the card has to read the existing state and cannot rely on
// change signals.
TEST_F(ReviewCardModelTest, BindingAWizardFillsEveryValueAtOnce) {
    auto* account = m_wizard.makeAccount({{"accountId", "acc-1"}, {"broker", "Northwind Markets"},
                                          {"server", "Northwind-Live3"}, {"platform", "mt4"}, {"color", "#2563EB"}});
    Leg(m_wizard.LegA())->SetAccount(account);
    Leg(m_wizard.LegA())->SetSymbol("XAUUSD");
    // The hours are entered at this offset and shown in UTC: 8 to 20 at +8 becomes 00:00–12:00.
    m_wizard.setUtcOffsetHours(8);
    m_wizard.SetAllowedHoursStart(8);
    m_wizard.SetAllowedHoursEnd(20);
    m_wizard.setReviewBlockingLines({"Leg B is required."});

    QSignalSpy title(&m_card, &ReviewCardModel::RcTitleChanged);
    m_card.SetViewModel(&m_wizard);
    // One announcement for the whole binding, however many values are read.
    EXPECT_EQ(title.count(), 1);
    EXPECT_EQ(m_card.RcTitle(), "Cross-account hedge · XAUUSD");
    // The account row's own names: its id stands in for the missing login, its broker name is
    // the company, its brush the tint.
    EXPECT_EQ(m_card.LegASubtitle(), "#acc-1 · Northwind Markets · MT4");
    EXPECT_EQ(m_card.LegABroker(), "Northwind-Live3");
    EXPECT_EQ(m_card.LegAInitial(), "N");
    // The tint comes back with its alpha written out: #2563EB becomes #FF2563EB.
    EXPECT_EQ(m_card.LegATint(), "#FF2563EB");
    EXPECT_EQ(m_card.LegBSubtitle(), "");
    EXPECT_EQ(m_card.LegASymLot(), "XAUUSD · 0.10 lot");
    // A missing symbol shows differently by leg: leg B leaves the place before the dot empty, leg
    // C puts a dash there.
    EXPECT_EQ(m_card.LegBSymLot(), " · 0.10 lot");
    EXPECT_EQ(m_card.LegCSymLot(), "— · 0.10 lot");
    EXPECT_EQ(m_card.AllowedHoursText(), "00:00–12:00 UTC");
    EXPECT_EQ(m_card.MaxQuoteAgeText(), "1000 ms");
    EXPECT_EQ(m_card.MaxSpreadText(), "100.0p");
    EXPECT_EQ(m_card.SurvivorText(), "Immediate close");
    EXPECT_EQ(m_card.OpenFailureProtectionText(), "3× → Stop");
    EXPECT_EQ(m_card.BackupTriggersText(), "none");
    EXPECT_TRUE(m_card.HasReviewBlockingIssues());
    EXPECT_EQ(m_card.ReviewBlockingLines(), QStringList{"Leg B is required."});
    EXPECT_EQ(m_card.AuditLines().size(), 2);
}

// Guards the refresh contract: one change on the wizard side gives exactly one notification per
// property, even for values that stayed the same.
TEST_F(ReviewCardModelTest, ANotificationAnnouncesEveryValueOnceChangedOrNot) {
    m_card.SetViewModel(&m_wizard);
    // QSignalSpy is a QObject and cannot be copied or moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject* meta = m_card.metaObject();
    const QStringList names = CardProperties();
    // Adding a card property means raising this count. The first and last names catch a list that
    // starts or ends at the wrong place.
    ASSERT_EQ(names.size(), 41);
    EXPECT_EQ(names.first(), "RcTitle");
    EXPECT_EQ(names.last(), "AuditLines");
    for (const QString& name : names) {
        const QMetaProperty property = meta->property(meta->indexOfProperty(name.toLatin1().constData()));
        EXPECT_FALSE(property.isWritable()) << name.toStdString();
        // Uses the notify signal declared with the property, so a property without one cannot pass
        // unnoticed.
        spies.push_back(std::make_unique<QSignalSpy>(&m_card, property.notifySignal()));
    }
    // Nothing the card shows changes, yet every value is announced.
    Leg(m_wizard.LegB())->SetTitle("Leg B");
    // Spies were added in the order of the names, so the same index belongs to both.
    for (qsizetype i = 0; i < names.size(); ++i) EXPECT_EQ(spies[size_t(i)]->count(), 1) << names[i].toStdString();
}

TEST_F(ReviewCardModelTest, ALegAFormAndTheTriggerListEachRefreshTheCard) {
    m_card.SetViewModel(&m_wizard);
    // Any of the card's signals would do, because a refresh sends them together.
    QSignalSpy refreshed(&m_card, &ReviewCardModel::AuditLinesChanged);

    Leg(m_wizard.LegC())->SetSymbol("XAUUSD");
    EXPECT_EQ(m_card.LegCSymLot(), "XAUUSD · 0.10 lot");
    EXPECT_EQ(refreshed.count(), 1);

    Form(m_wizard.OpenFailureProtection())->SetActionKey("pause");
    EXPECT_EQ(m_card.OpenFailureProtectionText(), "3× → Pause");
    m_wizard.SetEntryQualityGuardEnabled(true);
    Form(m_wizard.EntryQualityFailureProtection())->SetMaxCount(2);
    // No action was set on this form, so "Stop" is the fake's own default; the count of 2 is what
    // the test changed.
    EXPECT_EQ(m_card.EntryQualityProtectionText(), "2× → Stop");
    // A change the card does not show still refreshes it.
    const int before = refreshed.count();
    Form(m_wizard.EntryQualityFailureProtection())->SetPauseSeconds(90);
    EXPECT_EQ(refreshed.count(), before + 1);

    // The list is edited in place, without a setter on the wizard, so the card has to listen to
    // the list itself.
    KeyList* triggers = m_wizard.BackupTriggerEvents();
    triggers->append("execution-set-closed");
    EXPECT_EQ(m_card.BackupTriggersText(), "Execution set closed");
    triggers->append("account-stop-out");
    // Entries are joined in the order they were appended, with the same dot the other texts use.
    EXPECT_EQ(m_card.BackupTriggersText(), "Execution set closed · Account stop-out");
    triggers->removeOne("execution-set-closed");
    EXPECT_EQ(m_card.BackupTriggersText(), "Account stop-out");
    triggers->clear();
    EXPECT_EQ(m_card.BackupTriggersText(), "none");
}

// Switching leg C on adds a third audit line after the product and margin lines, and switching it
// off takes it away again.
TEST_F(ReviewCardModelTest, LegCAndTheBlockingLinesFollowTheWizard) {
    m_card.SetViewModel(&m_wizard);
    m_wizard.SetUseLegC(true);
    EXPECT_TRUE(m_card.HasLegC());
    EXPECT_EQ(m_card.AuditLines().size(), 3);
    EXPECT_EQ(m_card.AuditLines().last(), "Event-driven account armed");
    m_wizard.SetUseLegC(false);
    EXPECT_FALSE(m_card.HasLegC());
    EXPECT_EQ(m_card.AuditLines().size(), 2);

    m_wizard.setReviewBlockingLines({"Leg A is required.", "Leg B is required."});
    EXPECT_TRUE(m_card.HasReviewBlockingIssues());
    EXPECT_EQ(m_card.ReviewBlockingLines(), (QStringList{"Leg A is required.", "Leg B is required."}));
    // An empty list must clear both the flag and the lines, or the card would go on reporting a
    // block that is gone.
    m_wizard.setReviewBlockingLines({});
    EXPECT_FALSE(m_card.HasReviewBlockingIssues());
    EXPECT_TRUE(m_card.ReviewBlockingLines().isEmpty());
}

TEST_F(ReviewCardModelTest, AReplacedWizardNoLongerRefreshesTheCard) {
    FakeStrategyWizardViewModel second;
    second.SetProduct("EURUSD");
    m_card.SetViewModel(&m_wizard);
    m_card.SetViewModel(&second);
    EXPECT_EQ(m_card.RcTitle(), " · EURUSD");

    // Created after the second binding, so it counts nothing but what the old wizard might still
    // send.
    QSignalSpy refreshed(&m_card, &ReviewCardModel::RcTitleChanged);
    m_wizard.SetProduct("XAGUSD");
    Leg(m_wizard.LegA())->SetSymbol("XAGUSD");
    Form(m_wizard.OpenFailureProtection())->SetMaxCount(9);
    m_wizard.BackupTriggerEvents()->append("account-stop-out");
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    // The changes above take every route into the card: a wizard property, a leg, a form, the
    // trigger list and the language. A connection left on any of them would raise this count.
    EXPECT_EQ(refreshed.count(), 0);
    EXPECT_EQ(m_card.RcTitle(), " · EURUSD");
    second.SetProduct("GBPUSD");
    EXPECT_EQ(m_card.RcTitle(), " · GBPUSD");
}

// The card is never given the settings; the wizard holds them and passes the switch on. Texts with
// words change, while the purely numeric spread stays as it was.
TEST_F(ReviewCardModelTest, ALanguageSwitchArrivesThroughTheWizard) {
    m_wizard.SetBackupDirectionModeKey("fixed");
    m_wizard.SetBackupFixedDirectionKey("sell");
    m_card.SetViewModel(&m_wizard);
    EXPECT_EQ(m_card.BackupDirectionText(), "Fixed · Sell");
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(m_card.BackupDirectionText(), "固定 · 卖出");
    EXPECT_EQ(m_card.SurvivorText(), "立即关闭");
    EXPECT_EQ(m_card.OpenFailureProtectionText(), "3× → 停止");
    EXPECT_EQ(m_card.BackupTpText(), "关闭");
    EXPECT_EQ(m_card.MaxSpreadText(), "100.0p");
}

TEST_F(ReviewCardModelTest, AWizardThatGoesLeavesTheCardEmpty) {
    // Held by pointer so the test can destroy it while the card is still bound.
    auto wizard = std::make_unique<FakeStrategyWizardViewModel>();
    wizard->SetProduct("XAUUSD");
    m_card.SetViewModel(wizard.get());
    EXPECT_EQ(m_card.RcTitle(), " · XAUUSD");
    QSignalSpy viewModel(&m_card, &ReviewCardModel::viewModelChanged);
    wizard.reset();
    // Nobody calls SetViewModel here: the card notices the destruction, drops its pointer and
    // announces that once.
    EXPECT_EQ(viewModel.count(), 1);
    EXPECT_EQ(m_card.ViewModel(), nullptr);
    EXPECT_EQ(m_card.RcTitle(), "");
    EXPECT_TRUE(m_card.AuditLines().isEmpty());
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
