/*
 * Pins how a status kind maps to a style class and how that class is swapped into a list that also
 * holds unrelated classes. The static Apply edits the list it is given, while the lower-case
 * methods on an instance serve QML and answer with a new list.
 */
#include "Norv/Vorerev/App/Controls/StatusKindClasses.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::App::Controls {
namespace {

TEST(StatusKindClassesTests, ClassPerKind) {
    EXPECT_EQ(StatusKindClasses::All(),
              (QStringList{"norvInfo", "norvSuccess", "norvWarning", "norvDanger"}));
    // Kinds are plain ints cast to the enum, so values outside 1 to 4 can be tried; they give no
    // class.
    const struct {
        int Kind;
        const char* Class;
    } cases[] = {{0, ""}, {1, "norvInfo"}, {2, "norvSuccess"}, {3, "norvWarning"}, {4, "norvDanger"},
                 {5, ""}, {7, ""}, {-1, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(StatusKindClasses::ClassFor(static_cast<StatusKind>(c.Kind)), QString::fromLatin1(c.Class))
            << "kind " << c.Kind;
    }
}

TEST(StatusKindClassesTests, ApplyKeepsExactlyOneStatusClassAndLeavesOthersAlone) {
    // Other status classes go, every copy of them, and the wanted one is added at the end. If it
    // is already there it keeps its place and even its duplicates, as the norvDanger pair shows.
    // Kinds 0 and 7 only remove.
    const struct {
        QStringList Before;
        int Kind;
        QStringList After;
    } cases[] = {
        {{"norvInfo", "surface", "norvSuccess", "alignTop"}, 3, {"surface", "alignTop", "norvWarning"}},
        {{"surface", "norvWarning"}, 3, {"surface", "norvWarning"}},
        {{"norvInfo", "surface", "norvDanger"}, 0, {"surface"}},
        {{"norvSuccess", "surface", "norvWarning"}, 7, {"surface"}},
        {{"norvDanger", "norvDanger", "x"}, 4, {"norvDanger", "norvDanger", "x"}},
        {{"norvInfo", "norvInfo", "x"}, 2, {"x", "norvSuccess"}},
        {{}, 1, {"norvInfo"}},
        {{}, 0, {}},
    };
    for (const auto& c : cases) {
        QStringList classes = c.Before;
        StatusKindClasses::Apply(classes, static_cast<StatusKind>(c.Kind));
        EXPECT_EQ(classes, c.After) << c.Before.join(',').toStdString() << " kind " << c.Kind;
    }
}

TEST(StatusKindClassesTests, ApplyingTheSameKindAgainChangesNothing) {
    QStringList classes{"norvInfo", "norvSuccess", "banner"};
    StatusKindClasses::Apply(classes, StatusKind::Warning);
    const QStringList once = classes;
    StatusKindClasses::Apply(classes, StatusKind::Warning);
    EXPECT_EQ(classes, once);
    EXPECT_EQ(classes.count("norvWarning"), 1);
}

TEST(StatusKindClassesTests, TheQmlFormAnswersWithANewList) {
    StatusKindClasses helper;
    // Classes are matched whole: norvInfoBanner merely starts like a status class and must stay.
    const QStringList given{"norvInfoBanner", "norvInfo"};
    EXPECT_EQ(helper.apply(given, 4), (QStringList{"norvInfoBanner", "norvDanger"}));
    EXPECT_EQ(given, (QStringList{"norvInfoBanner", "norvInfo"}));
    EXPECT_EQ(helper.classFor(2), "norvSuccess");
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
