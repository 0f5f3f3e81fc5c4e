/*
 * Tests the two halves of the time range picker: the strip of 24 hour cells that is coloured from
 * a start and an end hour, and the label that names a time zone by its standard offset. The strip
 * is judged only through each cell's brush, which ActiveCells turns back into a set of hours to
 * compare.
 */
#include "Norv/Vorerev/App/Controls/TimeRangePickerCells.h"
#include "Norv/Vorerev/App/Controls/TimeRangePickerZone.h"

#include "Norv/Base/Instant.h"
#include "Norv/Base/ManualTimeProvider.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace Norv::Vorerev::App::Controls {
namespace {

// A cell must carry one of the two colours, and anything else fails the test. The two have to
// differ, or every cell would count as active.
std::set<int> ActiveCells(const TimeRangePickerCells& cells) {
    std::set<int> active;
    for (const TimeCell* cell : cells.HourCells()) {
        if (cell->Brush() == cells.ActiveColor()) {
            active.insert(cell->Hour());
        } else {
            EXPECT_EQ(cell->Brush(), cells.InactiveColor()) << cell->Hour();
        }
    }
    return active;
}

// Both ends are included, unlike the picker's end hour: 9 to 17 on the strip is Range(9, 16).
std::set<int> Range(int from, int to) {
    std::set<int> hours;
    for (int hour = from; hour <= to; ++hour) {
        hours.insert(hour);
    }
    return hours;
}

TEST(TimeRangePickerTests, TheStripLightsTheWindowStartToEndExclusive) {
    std::set<int> wrapped = Range(0, 5);
    wrapped.insert(22);
    wrapped.insert(23);
    // A start later than the end wraps past midnight, so 22 to 6 lights 22, 23 and 0 to 5. The
    // getter must still return the hour as set, 30 or -4, although the strip clamps it.
    const struct {
        int Start;
        int End;
        std::set<int> Active;
    } cases[] = {
        {0, 0, Range(0, 23)},     // equal hours: the whole day
        {9, 17, Range(9, 16)},
        {22, 6, wrapped},
        {23, 0, {23}},
        {0, 23, Range(0, 22)},
        {30, 0, {23}},            // clamped to 23 for the strip only
        {-4, 2, Range(0, 1)},
    };
    for (const auto& c : cases) {
        TimeRangePickerCells cells;
        cells.SetStartHour(c.Start);
        cells.SetEndHour(c.End);
        EXPECT_EQ(ActiveCells(cells), c.Active) << c.Start << "-" << c.End;
        EXPECT_EQ(cells.StartHour(), c.Start);
    }
}

TEST(TimeRangePickerTests, CellsAreMadeOnceAndRecolourWithTheTheme) {
    TimeRangePickerCells cells;
    ASSERT_EQ(cells.HourCells().size(), 24);
    EXPECT_EQ(cells.HourOptions().front(), "00:00");
    EXPECT_EQ(cells.HourOptions().at(9), "09:00");
    EXPECT_EQ(cells.HourOptions().back(), "23:00");
    // Fallback fills while no theme colour is bound.
    EXPECT_EQ(cells.ActiveColor(), QColor("#18A866"));
    EXPECT_EQ(cells.InactiveColor(), QColor("#D1DED5"));
    const TimeCell* first = cells.HourCells().front();
    cells.SetStartHour(9);
    cells.SetEndHour(17);
    cells.SetActiveColor(QColor("#0E8F55"));
    cells.SetInactiveColor(QColor("#2A332D"));
    // The same pointer shows that cells are recoloured in place, so whoever holds one keeps a
    // valid cell. Hour 17 is the end and therefore inactive.
    EXPECT_EQ(cells.HourCells().front(), first);
    EXPECT_EQ(cells.HourCells().at(9)->Brush(), QColor("#0E8F55"));
    EXPECT_EQ(cells.HourCells().at(17)->Brush(), QColor("#2A332D"));
}

TEST(TimeRangePickerTests, OffsetLabelsNameTheStandardOffset) {
    // Minutes appear only when they are not zero, and the sign belongs to the whole offset: -12600
    // s is -3:30, where rounding the hours down would give -4.
    const struct {
        int Seconds;
        const char* Label;
    } offsets[] = {
        {0, "UTC"},          {8 * 3600, "UTC+8"},        {-(3 * 3600 + 1800), "UTC-3:30"},
        {5 * 3600 + 2700, "UTC+5:45"}, {-5 * 3600, "UTC-5"}, {5 * 3600 + 1800, "UTC+5:30"},
        {14 * 3600, "UTC+14"}, {-(9 * 3600 + 1800), "UTC-9:30"},
    };
    for (const auto& o : offsets) {
        EXPECT_EQ(TimeRangePickerZone::LabelForOffset(o.Seconds), o.Label) << o.Seconds;
    }

    const Norv::Base::Instant july = Norv::Base::Instant::FromUtc(2026, 7, 1, 12);
    const Norv::Base::Instant january = Norv::Base::Instant::FromUtc(2026, 1, 15, 12);
    const struct {
        const char* Zone;
        const char* Label;
    } zones[] = {
        {"UTC", "UTC"},
        {"Asia/Shanghai", "UTC+8"},
        {"Asia/Kathmandu", "UTC+5:45"},
        {"America/St_Johns", "UTC-3:30"},   // on summer time in July, still its standard offset
        {"Europe/Berlin", "UTC+1"},
        {"America/New_York", "UTC-5"},
    };
    for (const auto& z : zones) {
        const QTimeZone zone(z.Zone);
        ASSERT_TRUE(zone.isValid()) << z.Zone;
        EXPECT_EQ(TimeRangePickerZone::LabelFor(zone, july), z.Label) << z.Zone;
        EXPECT_EQ(TimeRangePickerZone::LabelFor(zone, january), z.Label) << z.Zone;
    }
    // Proves that July really falls in summer time for the zone data in use; without that, the
    // July labels would not show that daylight saving is ignored.
    ASSERT_TRUE(QTimeZone("Europe/Berlin").isDaylightTime(QDateTime::fromMSecsSinceEpoch(july.ToUnixMilliseconds(), QTimeZone::utc())));

    const Norv::Base::ManualTimeProvider clock(july);
    // The machine's own zone is unknown here, so the label is compared with LabelFor for that zone
    // and not with a fixed text.
    EXPECT_EQ(TimeRangePickerZone::LocalLabel(clock), TimeRangePickerZone::LabelFor(QTimeZone::systemTimeZone(), july));
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
