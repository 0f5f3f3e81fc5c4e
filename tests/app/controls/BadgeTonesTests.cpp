/*
 * Pins down how a badge looks for each kind number: its tone key, whether it pulses and whether it
 * is neutral. One test walks a table and asks both the static For and the instance methods that
 * take a plain int, so the two routes have to agree. The other compares whole tones of kinds that
 * share a look.
 */
#include "Norv/Vorerev/App/Controls/BadgeTones.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::App::Controls {
namespace {

TEST(BadgeTonesTests, ToneAndPulsePerKind) {
    const struct {
        // Held as an int, not a BadgeKind, so that the table can also carry numbers outside the
        // set, such as 12 and -1.
        int Kind;
        const char* ToneKey;
        bool Pulses;
        // True for kind 0 alone. Kind 10 has the same muted key and is just as still, so the key
        // cannot stand in for this flag.
        bool IsNeutral;
    } cases[] = {
        {0, "NorvMutedBrush", false, true},   {1, "NorvBlueBrush", true, false},
        {2, "NorvAccentBrush", false, false}, {3, "NorvAmberBrush", true, false},
        {4, "NorvDangerBrush", false, false}, {5, "NorvAmberBrush", true, false},
        {6, "NorvBlueBrush", true, false},    {7, "NorvAccentBrush", false, false},
        {8, "NorvAccentBrush", false, false}, {9, "NorvBlueBrush", true, false},
        {10, "NorvMutedBrush", false, false}, {11, "NorvDangerBrush", false, false},
        // Outside the set: like Canceled (muted, tinted, still), never the neutral look.
        {12, "NorvMutedBrush", false, false}, {-1, "NorvMutedBrush", false, false},
    };
    BadgeTones qml;
    for (const auto& c : cases) {
        const BadgeTone tone = BadgeTones::For(static_cast<BadgeKind>(c.Kind));
        EXPECT_EQ(tone.ToneKey, QString::fromLatin1(c.ToneKey)) << "kind " << c.Kind;
        EXPECT_EQ(tone.Pulses, c.Pulses) << "kind " << c.Kind;
        EXPECT_EQ(tone.IsNeutral, c.IsNeutral) << "kind " << c.Kind;
        EXPECT_EQ(qml.toneKey(c.Kind), tone.ToneKey);
        EXPECT_EQ(qml.pulses(c.Kind), tone.Pulses);
        EXPECT_EQ(qml.isNeutral(c.Kind), tone.IsNeutral);
    }
}

TEST(BadgeTonesTests, KindsThatShareALook) {
    EXPECT_EQ(BadgeTones::For(BadgeKind::Waiting), BadgeTones::For(BadgeKind::Partial));
    EXPECT_EQ(BadgeTones::For(BadgeKind::Failed), BadgeTones::For(BadgeKind::Rejected));
    EXPECT_EQ(BadgeTones::For(static_cast<BadgeKind>(12)), BadgeTones::For(BadgeKind::Canceled));
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
