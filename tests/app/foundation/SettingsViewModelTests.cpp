/*
 * Tests AppSettingsViewModel: language and theme state, the texts derived from them and the order
 * in which changes are announced. A command or setter changes the state, the view model raises
 * property names that NotifyRecorder keeps in sequence, and a theme choice is passed on to the
 * ThemeManager, whose desktop preference the tests switch through a fake scheme. Changes made on
 * another thread are posted and take effect when the UI queue is drained or the application
 * processes events. Tests without a Desktop run the view model with no ThemeManager.
 */
#include "Norv/Testing/ExpectPropertySurface.h"
#include "Norv/Testing/FakeSystemColorScheme.h"
#include "Norv/Testing/ManualUiQueue.h"
#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/LanguageTable.h"

#include <QCoreApplication>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace Norv::Vorerev::App {
namespace {

using Norv::Testing::FakeSystemColorScheme;
using Norv::Testing::ManualUiQueue;
using Norv::Testing::NotifyRecorder;

// The text properties as the meta-object has them, in declaration order.
QStringList TextPropertyNames() {
    // propertyOffset() skips what the base classes declare, so just the properties of
    // AppSettingsTextProperties itself are listed.
    const QMetaObject& meta = AppSettingsTextProperties::staticMetaObject;
    QStringList names;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        names.append(QString::fromLatin1(meta.property(i).name()));
    }
    return names;
}

// An application object whose desktop preference the test switches.
struct Desktop {
    // Must stay ahead of Theme: members are initialised in declaration order, and Theme is built
    // from this pointer.
    std::shared_ptr<FakeSystemColorScheme> Scheme = std::make_shared<FakeSystemColorScheme>();
    ThemeManager Theme{Scheme};
};

TEST(SettingsViewModelTests, StartsInChineseWithTheLightThemeRequested) {
    Desktop desktop;
    // The manager asks for Dark before any settings exist, so the later check for Light proves
    // that constructing the view model changed the request.
    ASSERT_EQ(desktop.Theme.RequestedThemeVariant(), ThemeVariant::Dark);
    AppSettingsViewModel settings(&desktop.Theme);

    EXPECT_EQ(settings.Language(), AppLanguage::SimplifiedChinese);
    EXPECT_EQ(settings.ThemeMode(), AppThemeMode::Light);
    EXPECT_EQ(settings.LanguageCode(), "zh");
    EXPECT_EQ(settings.Culture().Name(), "zh-CN");
    EXPECT_TRUE(settings.IsLightThemeSelected());
    EXPECT_FALSE(settings.IsSystemThemeSelected());
    EXPECT_FALSE(settings.IsDarkThemeSelected());
    EXPECT_EQ(settings.LanguageLabel(), "语言");
    EXPECT_EQ(desktop.Theme.RequestedThemeVariant(), ThemeVariant::Light);
    EXPECT_EQ(desktop.Theme.ActualThemeVariant(), ThemeVariant::Light);
}

TEST(SettingsViewModelTests, BindableSurfaceIsReadOnlyWithConstantCommands) {
    using namespace Norv::Testing;
    AppSettingsViewModel settings;
    const QString command = "Norv::Vorerev::App::CommandBase*";
    // The types are compared by their meta-object names. Commands are constant because the command
    // objects stay the same while the state changes; the entries that depend on language or theme
    // need a notify signal so that bindings can follow them.
    ExpectPropertySurface(settings, {
        {"Language", "Norv::Vorerev::App::AppLanguage", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"ThemeMode", "Norv::Vorerev::App::AppThemeMode", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"LanguageCode", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsSystemThemeSelected", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsLightThemeSelected", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsDarkThemeSelected", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"UseEnglishCommand", command, PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"UseChineseCommand", command, PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"UseSystemThemeCommand", command, PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"UseLightThemeCommand", command, PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"UseDarkThemeCommand", command, PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"ToggleThemeCommand", command, PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"ToggleLanguageCommand", command, PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"LanguageLabel", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"ChooseBroker", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
    });
    const QMetaObject* meta = settings.metaObject();
    // LanguageChanged is the event after a whole switch, so the property's signal is named apart.
    EXPECT_EQ(meta->property(meta->indexOfProperty("Language")).notifySignal().name(), "LanguagePropertyChanged");
    EXPECT_EQ(meta->property(meta->indexOfProperty("LanguageLabel")).notifySignal().name(), "LanguageLabelChanged");
    EXPECT_EQ(settings.UseLightThemeCommand(), settings.UseLightThemeCommand());
}

TEST(SettingsViewModelTests, EveryTextPropertyReadsTheTextOfItsKeyInTheCurrentLanguage) {
    const QStringList names = TextPropertyNames();
    // A fixed total guards against a property lost from the meta-object, which the loop below
    // would silently miss. Adding or removing a text property means changing this number.
    ASSERT_EQ(names.size(), 708);
    AppSettingsViewModel settings;
    for (const AppLanguage language : {AppLanguage::SimplifiedChinese, AppLanguage::English}) {
        settings.SetLanguage(language);
        for (const QString& name : names) {
            // The name Language is taken by the enum property, so the text under the key
            // "Language" is read through LanguageLabel.
            const QString key = name == "LanguageLabel" ? QStringLiteral("Language") : name;
            EXPECT_EQ(settings.property(name.toLatin1().constData()).toString(), settings.Translate(key))
                << name.toStdString();
        }
    }
    // The loop ends in English, so a literal text can be expected here. It also catches what the
    // loop cannot: two equal but wrong values, such as a key given back unchanged on both sides.
    EXPECT_EQ(settings.ChooseBroker(), "Choose a broker first.");
}

TEST(SettingsViewModelTests, TranslateFillsTheProductTitleAndGivesAMissingKeyBack) {
    AppSettingsViewModel settings;
    for (const AppLanguage language : {AppLanguage::SimplifiedChinese, AppLanguage::English}) {
        settings.SetLanguage(language);
        EXPECT_EQ(settings.Translate("WindowTitle"), "NORV Vorerev");
        EXPECT_EQ(settings.WindowTitle(), "NORV Vorerev");
        EXPECT_EQ(settings.Translate("NoSuchKey"), "NoSuchKey");
        // Keys are case-sensitive: the lower-case form counts as missing and comes back as it was.
        EXPECT_EQ(settings.Translate("windowtitle"), "windowtitle");
        EXPECT_EQ(settings["Language"], settings.LanguageLabel());
    }
    EXPECT_EQ(settings.Translate("LoginHeading"), "Sign in to NORV Vorerev");
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(settings.Translate("LoginHeading"), "登录 NORV Vorerev");
    // A text without the token is the table's own, not a copy.
    const LanguageTable& table = LanguageTable::Instance();
    // Copies of a QString share their data, so equal constData() pointers prove that the text was
    // handed on without building a new string.
    EXPECT_EQ(settings.Translate("BoundAccountsTitle").constData(),
              table.Chinese(table.IndexOf("BoundAccountsTitle")).constData());
}

TEST(SettingsViewModelTests, OnlyValueOneSelectsChinese) {
    AppSettingsViewModel settings;
    // A value other than SimplifiedChinese is treated as English, so with 7 the code, the culture
    // and the texts are all English. The toggle follows the same rule and goes from 7 to Chinese.
    settings.SetLanguage(static_cast<AppLanguage>(7));
    EXPECT_EQ(settings.LanguageCode(), "en");
    EXPECT_EQ(settings.Culture().Name(), "en-US");
    EXPECT_EQ(settings.Translate("Language"), "Language");
    settings.ToggleLanguageCommand()->Execute();
    EXPECT_EQ(settings.Language(), AppLanguage::SimplifiedChinese);
}

TEST(SettingsViewModelTests, LanguageSwitchAnnouncesInOrderAndRaisesLanguageChangedLast) {
    AppSettingsViewModel settings;
    NotifyRecorder recorder(&settings, true);
    QSignalSpy languageLabel(&settings, &AppSettingsViewModel::LanguageLabelChanged);
    QSignalSpy chooseBroker(&settings, &AppSettingsViewModel::ChooseBrokerChanged);
    // -1 cannot be a size, so the later check also fails if the event never fires.
    qsizetype announcedBeforeEvent = -1;
    QString readInEvent;
    // Runs inside the event: it notes how many names were already announced and reads a text,
    // which shows that the switch is complete by then.
    QObject::connect(&settings, &AppSettingsViewModel::LanguageChanged, [&] {
        announcedBeforeEvent = recorder.Names().size();
        readInEvent = settings.Translate("BindAccount");
    });

    settings.UseEnglishCommand()->Execute();

    // The full sequence: the language itself, the indexer, the text properties in declaration
    // order, then the values computed from the language. With 708 texts that is 3 + 708 + 11 = 722
    // entries. SelectedLanguageIndex stands in the tail twice, and both entries are expected.
    // Language alone has a changing entry.
    QStringList expected{"changing:Language", "Language", "Item[]"};
    expected += TextPropertyNames();
    expected += QStringList{"Culture", "ToggleThemeLabel", "CurrentThemeModeLabel", "ToggleLanguageLabel",
                            "SettingsLabel", "LanguageGlyph", "CurrentLanguageLabel", "SelectedLanguageIndex",
                            "ResolvedThemeLabel", "SelectedLanguageIndex", "LanguageCode"};
    EXPECT_EQ(recorder.Names(), expected);
    EXPECT_EQ(recorder.Count("SelectedLanguageIndex"), 2);
    EXPECT_EQ(announcedBeforeEvent, expected.size());
    EXPECT_EQ(readInEvent, "Bind account");
    EXPECT_EQ(languageLabel.count(), 1);
    EXPECT_EQ(chooseBroker.count(), 1);

    recorder.Clear();
    QSignalSpy changed(&settings, &AppSettingsViewModel::LanguageChanged);
    settings.UseEnglishCommand()->Execute();
    settings.SetLanguage(AppLanguage::English);
    EXPECT_TRUE(recorder.Names().isEmpty());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(settings.LanguageLabel(), "Language");
    EXPECT_EQ(settings.LanguageCode(), "en");
}

TEST(SettingsViewModelTests, ToggleLanguageGoesBackAndForth) {
    AppSettingsViewModel settings;
    settings.SetLanguage(AppLanguage::English);
    settings.ToggleLanguageCommand()->Execute();
    EXPECT_EQ(settings.Language(), AppLanguage::SimplifiedChinese);
    settings.ToggleLanguageCommand()->Execute();
    EXPECT_EQ(settings.Language(), AppLanguage::English);
}

TEST(SettingsViewModelTests, ThemeSwitchAnnouncesTheShownVariantOnlyWhenItChanges) {
    Desktop desktop;
    // Set before the view model exists. Its constructor then requests Light, so light is shown on
    // a dark desktop, and choosing Dark is a visible change.
    desktop.Scheme->SetDark(true);
    AppSettingsViewModel settings(&desktop.Theme);
    NotifyRecorder recorder(&settings);
    const QStringList selection{"CurrentThemeModeLabel", "SelectedThemeIndex", "IsSystemThemeSelected",
                                "IsLightThemeSelected", "IsDarkThemeSelected"};
    const QStringList shown{"ThemeGlyph", "ResolvedThemeLabel", "LockupLogo"};

    // Light to Dark: the shown variant changes with it.
    settings.UseDarkThemeCommand()->Execute();
    // ThemeMode comes first, then the names for the new look, then the selection, so the shown
    // variant has switched before the selection is announced.
    EXPECT_EQ(recorder.Names(), QStringList{"ThemeMode"} + shown + selection);
    EXPECT_TRUE(settings.IsDarkThemeSelected());
    EXPECT_EQ(desktop.Theme.RequestedThemeVariant(), ThemeVariant::Dark);

    // Dark to System while the desktop is dark: nothing new is shown.
    recorder.Clear();
    settings.UseSystemThemeCommand()->Execute();
    EXPECT_EQ(recorder.Names(), QStringList{"ThemeMode"} + selection);
    EXPECT_TRUE(settings.IsSystemThemeSelected());
    EXPECT_FALSE(settings.IsDarkThemeSelected());
    EXPECT_EQ(desktop.Theme.RequestedThemeVariant(), ThemeVariant::Default);

    // The desktop turning light repaints without a theme choice.
    recorder.Clear();
    // Under System the manager follows the desktop, so ThemeMode and the selection stay as they
    // are and are not announced.
    desktop.Scheme->SetDark(false);
    EXPECT_EQ(recorder.Names(), shown);

    // The same choice again announces nothing.
    recorder.Clear();
    settings.UseSystemThemeCommand()->Execute();
    EXPECT_TRUE(recorder.Names().isEmpty());
}

TEST(SettingsViewModelTests, ToggleThemeLeavesSystemForTheOppositeOfWhatIsShown) {
    Desktop desktop;
    desktop.Scheme->SetDark(true);
    AppSettingsViewModel settings(&desktop.Theme);
    // System on a dark desktop shows dark. The toggle goes by what is shown: dark gives Light,
    // then light gives Dark. It does not return to System.
    settings.UseSystemThemeCommand()->Execute();
    ASSERT_TRUE(desktop.Theme.IsDark());

    settings.ToggleThemeCommand()->Execute();
    EXPECT_EQ(settings.ThemeMode(), AppThemeMode::Light);
    settings.ToggleThemeCommand()->Execute();
    EXPECT_EQ(settings.ThemeMode(), AppThemeMode::Dark);
}

TEST(SettingsViewModelTests, WithoutAnApplicationObjectThemeChoicesOnlyAnnounce) {
    AppSettingsViewModel settings;
    NotifyRecorder recorder(&settings);
    // With no ThemeManager no shown variant can change, so ThemeGlyph, ResolvedThemeLabel and
    // LockupLogo are absent from the list.
    settings.UseDarkThemeCommand()->Execute();
    EXPECT_EQ(recorder.Names(), QStringList({"ThemeMode", "CurrentThemeModeLabel", "SelectedThemeIndex",
                                             "IsSystemThemeSelected", "IsLightThemeSelected", "IsDarkThemeSelected"}));
    // Nothing is shown dark, so the toggle asks for Dark again.
    settings.UseLightThemeCommand()->Execute();
    settings.ToggleThemeCommand()->Execute();
    EXPECT_EQ(settings.ThemeMode(), AppThemeMode::Dark);
}

// Mended: a change made on another thread is posted whole to the UI thread, so no binding is
// ever notified from a worker.
TEST(SettingsViewModelTests, AChangeFromAnotherThreadHappensWholeOnTheUiThread) {
    auto queue = std::make_shared<ManualUiQueue>();
    Desktop desktop;
    AppSettingsViewModel settings(&desktop.Theme, queue);
    QStringList names;
    bool allOnUiThread = true;
    // Connected without a context object, the lambda runs directly in the thread that emits, so
    // currentThread() tells where the notification came from.
    QObject::connect(&settings, &ObservableObject::PropertyChanged, [&](const QString& name) {
        names.append(name);
        allOnUiThread = allOnUiThread && QThread::currentThread() == qApp->thread();
    });
    QString englishInEvent;
    QObject::connect(&settings, &AppSettingsViewModel::LanguageChanged,
                     [&] { englishInEvent = settings.Translate("Language"); });

    std::thread worker([&] {
        settings.SetThemeMode(AppThemeMode::Dark);
        settings.SetLanguage(AppLanguage::English);
    });
    // Joining first keeps the reads below from racing with the worker. It also shows that the
    // setters return without waiting for the queue, which is drained later on this thread.
    worker.join();

    // One entry for each setter call, not one for each announced name.
    EXPECT_EQ(queue->Pending(), 2u);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(settings.ThemeMode(), AppThemeMode::Light);
    EXPECT_EQ(settings.Language(), AppLanguage::SimplifiedChinese);
    EXPECT_EQ(desktop.Theme.RequestedThemeVariant(), ThemeVariant::Light);

    queue->Drain();
    EXPECT_TRUE(allOnUiThread);
    EXPECT_EQ(settings.ThemeMode(), AppThemeMode::Dark);
    EXPECT_EQ(desktop.Theme.ActualThemeVariant(), ThemeVariant::Dark);
    EXPECT_EQ(settings.Language(), AppLanguage::English);
    EXPECT_EQ(englishInEvent, "Language");
    ASSERT_FALSE(names.isEmpty());
    // The two changes keep their posting order: the theme's first name opens the list and the
    // language's last name closes it.
    EXPECT_EQ(names.first(), "ThemeMode");
    EXPECT_EQ(names.last(), "LanguageCode");
}

TEST(SettingsViewModelTests, WithoutAQueueTheChangeIsPostedToTheApplicationThread) {
    Desktop desktop;
    AppSettingsViewModel settings(&desktop.Theme);
    std::thread worker([&] { settings.SetLanguage(AppLanguage::English); });
    worker.join();
    EXPECT_EQ(settings.Language(), AppLanguage::SimplifiedChinese);
    // No queue was given, so the change waits among the events of the application thread until
    // this call delivers it.
    QCoreApplication::processEvents();
    EXPECT_EQ(settings.Language(), AppLanguage::English);
}

TEST(SettingsViewModelTests, AChangePostedForAGoneObjectIsDropped) {
    auto queue = std::make_shared<ManualUiQueue>();
    {
        // Destroyed at the end of the block with the change still pending. The queue is shared
        // with the test and lives on.
        AppSettingsViewModel settings(nullptr, queue);
        std::thread worker([&] { settings.SetLanguage(AppLanguage::English); });
        worker.join();
    }
    // The entry is still taken from the queue, hence 1, but it must not touch the destroyed view
    // model.
    EXPECT_EQ(queue->Drain(), 1);
}

TEST(SettingsViewModelTests, IdTablesTranslateOnlyExactIds) {
    AppSettingsViewModel settings;
    settings.SetLanguage(AppLanguage::English);
    struct Case {
        QString (AppSettingsViewModel::*Operation)(const QString&) const;
        const char* Id;
        const char* Key; // nullptr: the id comes back unchanged
    };
    // An id is matched by exact spelling and in its own table: "neutral" is a risk tier and has a
    // text there, while TranslateHorizon gives it back unchanged, as it does "Swing" with a
    // capital.
    const Case cases[] = {
        {&AppSettingsViewModel::TranslateHorizon, "intra-tick", "IxHorizonIntraTick"},
        {&AppSettingsViewModel::TranslateHorizon, "session", "IxHorizonSession"},
        {&AppSettingsViewModel::TranslateHorizon, "swing", "IxHorizonSwing"},
        {&AppSettingsViewModel::TranslateHorizon, "Swing", nullptr},
        {&AppSettingsViewModel::TranslateHorizon, "neutral", nullptr},
        {&AppSettingsViewModel::TranslateRiskTier, "neutral", "IxRiskNeutral"},
        {&AppSettingsViewModel::TranslateRiskTier, "directional", "IxRiskDirectional"},
        {&AppSettingsViewModel::TranslateRiskTier, "inventory", "IxRiskInventory"},
        {&AppSettingsViewModel::TranslateRiskTier, "INVENTORY", nullptr},
        {&AppSettingsViewModel::TranslateStrategyTypeName, "multi_account_hedge_arbitrage", "CatHedgingName"},
        {&AppSettingsViewModel::TranslateStrategyTypeName, "cash-carry", "CatCashCarryName"},
        {&AppSettingsViewModel::TranslateStrategyTypeName, "trend-follow", "CatTrendName"},
        {&AppSettingsViewModel::TranslateStrategyTypeName, "grid", "CatGridName"},
        {&AppSettingsViewModel::TranslateStrategyTypeName, "Grid", nullptr},
        {&AppSettingsViewModel::TranslateStrategyTypeName, "", nullptr},
    };
    for (const auto& c : cases) {
        const QString result = (settings.*c.Operation)(c.Id);
        if (c.Key) {
            EXPECT_EQ(result, settings.Translate(c.Key)) << c.Id;
        } else {
            EXPECT_EQ(result, c.Id);
        }
    }
    EXPECT_EQ(settings.TranslateStrategyTypeName("multi_account_hedge_arbitrage"), "Hedging strategy");
    // Some English texts are the codes themselves; the Chinese ones show the lookup happened.
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(settings.TranslateHorizon("intra-tick"), QString::fromUtf8("逐笔"));
    EXPECT_EQ(settings.TranslateRiskTier("neutral"), QString::fromUtf8("中性"));
    settings.SetLanguage(AppLanguage::English);
    // isNull() is stricter than isEmpty(): a null id must come back null, not turned into an empty
    // string.
    EXPECT_TRUE(settings.TranslateHorizon(QString()).isNull());
    EXPECT_TRUE(settings.TranslateRiskTier(QString()).isNull());
    EXPECT_TRUE(settings.TranslateStrategyTypeName(QString()).isNull());
}

TEST(SettingsViewModelTests, CooldownTextUsesPlainInvariantDigitsInEitherLanguage) {
    AppSettingsViewModel settings;
    EXPECT_EQ(settings.FormatSupportFeedbackSendCooldown(12), "发送（12秒）");
    settings.SetLanguage(AppLanguage::English);
    EXPECT_EQ(settings.FormatSupportFeedbackSendCooldown(12), "Send (12s)");
    // Four digits show that no group separator is added, as in "1,234".
    EXPECT_EQ(settings.FormatSupportFeedbackSendCooldown(1234), "Send (1234s)");
}

} // namespace
} // namespace Norv::Vorerev::App
