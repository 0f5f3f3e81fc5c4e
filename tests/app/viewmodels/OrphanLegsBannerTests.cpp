// Which cause the orphan-legs notice names, over the facts the instance view gathers: the
// broker's refusal outranks the rest, "un-hedged" only with one leg open, a lost link only when
// a link is down.

#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/OrphanLegsBanner.h"

#include <gtest/gtest.h>

namespace {

using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
namespace Banner = Norv::Vorerev::App::ViewModels::Strategies::OrphanLegsBanner;
using Cause = Banner::Cause;

// Facts are, in order, the number of open legs, the broker's refusal texts, whether a close was
// refused without any text, and whether a link is down.
TEST(OrphanLegsBannerTests, EachSceneNamesItsOwnCause) {
    struct Case {
        const char* Scene;
        Banner::Facts Facts;
        Cause Expected;
    };
    // With a refusal, whether it has words or not, the leg count picks the cause: one, two, or the
    // general CloseRefused for three. Without one, the count still comes before the link: {1, {},
    // false, true} gives OneLegOpen, while {2, {}, false, true} gives LinkDown.
    const std::vector<Case> cases{
        {"two legs, both closes refused", {2, {"Market is closed"}, false, false}, Cause::CloseRefusedBothOpen},
        {"two legs refused, a link down too", {2, {"Market is closed"}, false, true}, Cause::CloseRefusedBothOpen},
        {"one leg left, its close refused", {1, {"Market is closed"}, false, false}, Cause::CloseRefusedOneOpen},
        {"a refusal without the broker's words", {2, {}, true, false}, Cause::CloseRefusedBothOpen},
        {"three legs, closes refused", {3, {"Off quotes"}, false, false}, Cause::CloseRefused},
        {"one leg, no refusal, a link down", {1, {}, false, true}, Cause::OneLegOpen},
        {"two legs, a link down", {2, {}, false, true}, Cause::LinkDown},
        {"two legs, links up, nothing refused", {2, {}, false, false}, Cause::Unstated},
    };
    for (const auto& c : cases) EXPECT_EQ(Banner::CauseOf(c.Facts), c.Expected) << c.Scene;
}

TEST(OrphanLegsBannerTests, TheBrokersWordsOrTheirAbsenceAreNamedInBothLanguages) {
    AppSettingsViewModel settings;
    // Two different reasons are both shown, in the order given and joined by "; ".
    const Banner::Facts twoReasons{2, {"Market is closed", "Off quotes"}, false, false};
    const Banner::Facts noWords{1, {}, true, false};
    for (const AppLanguage language : {AppLanguage::English, AppLanguage::SimplifiedChinese}) {
        settings.SetLanguage(language);
        const QString both = Banner::Text(twoReasons, settings);
        EXPECT_TRUE(both.contains("Market is closed; Off quotes")) << both.toStdString();
        // The reasons fill a {0} placeholder in the translated text; one left over would mean the
        // text was shown unfilled.
        EXPECT_FALSE(both.contains("{0}"));
        const QString silent = Banner::Text(noWords, settings);
        // The expected phrase is looked up in the language just set, so one check serves both
        // rounds.
        EXPECT_TRUE(silent.contains(settings.Translate("OrphanLegsBannerNoReason"))) << silent.toStdString();
        EXPECT_FALSE(silent.contains("{0}"));
    }
    // The loop ends in Chinese, and the sentence below is compared word for word in English.
    settings.SetLanguage(AppLanguage::English);
    EXPECT_EQ(Banner::Text(noWords, settings),
              "The broker refused to close this leg (no reason given): one leg is still open and un-hedged, exposed "
              "to market risk. Close the row below again at market when the broker accepts closes, or close it in "
              "the broker terminal.");
}

} // namespace
