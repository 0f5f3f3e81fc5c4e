// One pre-trade check row: its state flags, status text and announcements.

#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PreCheckItem.h"

#include <gtest/gtest.h>

namespace {

using Norv::Testing::NotifyRecorder;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::ViewModels::Strategies::PreCheckItem;
using Norv::Vorerev::App::ViewModels::Strategies::PreCheckState;

// Chooses the settings an item is built with. None passes a null settings pointer, so the words
// must come from the item itself; the other two pass the shared settings object switched to that
// language.
enum class Words { None, English, Chinese };

TEST(PreCheckItemTest, StatusTextByValuesStateAndLanguage) {
    struct Case {
        const char* name;
        Words words;
        PreCheckState state;
        QString value;
        QString threshold;
        QString expected;
    };
    // A value wins over the state word: with both texts the result is "value / threshold", with a
    // value alone just the value, whatever the state or language. A threshold without a value is
    // ignored, so "" and "500 ms" on a failed item read "failed". The last row shows that the
    // joining needs no settings either.
    const Case cases[] = {
        {"value and threshold", Words::English, PreCheckState::Fail, "120 ms", "500 ms", "120 ms / 500 ms"},
        {"value and threshold, waiting", Words::Chinese, PreCheckState::Wait, "120 ms", "500 ms", "120 ms / 500 ms"},
        {"value only", Words::English, PreCheckState::Ok, "120 ms", "", "120 ms"},
        {"threshold only gives the word", Words::English, PreCheckState::Fail, "", "500 ms", "failed"},
        {"passed", Words::English, PreCheckState::Ok, "", "", "passed"},
        {"waiting", Words::English, PreCheckState::Wait, "", "", "checking…"},
        {"failed", Words::English, PreCheckState::Fail, "", "", "failed"},
        {"passed, Chinese", Words::Chinese, PreCheckState::Ok, "", "", "已通过"},
        {"waiting, Chinese", Words::Chinese, PreCheckState::Wait, "", "", "检查中…"},
        {"failed, Chinese", Words::Chinese, PreCheckState::Fail, "", "500 ms", "未通过"},
        {"passed, no settings", Words::None, PreCheckState::Ok, "", "", "passed"},
        {"waiting, no settings", Words::None, PreCheckState::Wait, "", "", "checking…"},
        {"failed, no settings", Words::None, PreCheckState::Fail, "", "", "failed"},
        {"value, no settings", Words::None, PreCheckState::Wait, "3.2", "5", "3.2 / 5"},
    };
    AppSettingsViewModel settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One settings object serves all rows, so the language is set anew on each pass and
        // nothing carries over from the row before.
        settings.SetLanguage(c.words == Words::Chinese ? AppLanguage::SimplifiedChinese : AppLanguage::English);
        PreCheckItem item(c.words == Words::None ? nullptr : &settings, c.state);
        item.SetCurrentValueText(c.value);
        item.SetThresholdText(c.threshold);
        EXPECT_EQ(item.StatusText(), c.expected);
    }
}

TEST(PreCheckItemTest, TheCreatorsStartStateSetsExactlyOneFlag) {
    struct Case {
        PreCheckState state;
        bool ok;
        bool wait;
        bool fail;
    };
    for (const Case& c : {Case{PreCheckState::Ok, true, false, false}, Case{PreCheckState::Wait, false, true, false},
                          Case{PreCheckState::Fail, false, false, true}}) {
        // The flags come from the state alone, which is why null settings are enough here.
        PreCheckItem item(nullptr, c.state);
        EXPECT_EQ(item.State(), c.state);
        EXPECT_EQ(item.StateValue(), static_cast<int>(c.state));
        EXPECT_EQ(item.IsOk(), c.ok);
        EXPECT_EQ(item.IsWait(), c.wait);
        EXPECT_EQ(item.IsFail(), c.fail);
    }
}

TEST(PreCheckItemTest, GuardStatusMapsToState) {
    // Status 0 passes and 1 fails. Both 2 and the out-of-range -1 give Wait, so an odd number
    // never reads as passed.
    EXPECT_EQ(PreCheckItem::StateFromGuardStatus(0), PreCheckState::Ok);
    EXPECT_EQ(PreCheckItem::StateFromGuardStatus(1), PreCheckState::Fail);
    EXPECT_EQ(PreCheckItem::StateFromGuardStatus(2), PreCheckState::Wait);
    EXPECT_EQ(PreCheckItem::StateFromGuardStatus(-1), PreCheckState::Wait);
}

TEST(PreCheckItemTest, AnnouncesChangesOnlyInTheirOrder) {
    AppSettingsViewModel settings;
    PreCheckItem item(&settings, PreCheckState::Wait);
    NotifyRecorder names(&item);

    // Each setter gets what the fresh item already holds: the state from the constructor, and a
    // null string for the empty label and value. An announcement here would mean the setters do
    // not compare first.
    item.SetState(PreCheckState::Wait);
    item.SetLabel(QString());
    item.SetCurrentValueText(QString());
    EXPECT_TRUE(names.Names().isEmpty());

    // All three flags are announced, even IsFail, which stays false when going from Wait to Ok.
    item.SetState(PreCheckState::Ok);
    EXPECT_EQ(names.Names(), (QStringList{"State", "IsOk", "IsWait", "IsFail", "MarkText", "StatusText"}));

    names.Clear();
    // Six names from five calls: the label gives one, the value and the first threshold give two
    // each because StatusText is built from them, the repeated threshold gives none, and the
    // refresh gives StatusText alone.
    item.SetLabel(QStringLiteral("Spread guard"));
    item.SetCurrentValueText(QStringLiteral("1.2"));
    item.SetThresholdText(QStringLiteral("3.0"));
    item.SetThresholdText(QStringLiteral("3.0"));
    item.RefreshLocalizedText();
    EXPECT_EQ(names.Names(), (QStringList{"Label", "CurrentValueText", "StatusText", "ThresholdText", "StatusText",
                                          "StatusText"}));
}

TEST(PreCheckItemTest, TheStateWordFollowsTheSettingsLanguage) {
    AppSettingsViewModel settings;
    settings.SetLanguage(AppLanguage::English);
    PreCheckItem item(&settings, PreCheckState::Ok);
    EXPECT_EQ(item.StatusText(), QStringLiteral("passed"));
    // The same item gives the new word without a call to RefreshLocalizedText, so the text is not
    // fixed at construction.
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(item.StatusText(), QStringLiteral("已通过"));
}

} // namespace
