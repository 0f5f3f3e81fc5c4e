#pragma once

#include <QObject>

#ifndef Q_MOC_RUN
#include "Norv/Vorerev/Core/EnumNames.h"
#endif

namespace Norv::Vorerev::App::ViewModels::HistoryEnums {
Q_NAMESPACE

// The time range of the History tab's log.
enum class ExecRange : qint32 { OneHour = 0, Day = 1, Week = 2, All = 3 };
Q_ENUM_NS(ExecRange)

// The list the History tab shows.
enum class ExecTab : qint32 { Sets = 0, Orders = 1 };
Q_ENUM_NS(ExecTab)

#ifndef Q_MOC_RUN
constexpr auto NameTable(ExecRange) {
    return Core::MakeEnumNames<ExecRange>({{ExecRange::OneHour, "OneHour"}, {ExecRange::Day, "Day"},
        {ExecRange::Week, "Week"}, {ExecRange::All, "All"}});
}
constexpr auto NameTable(ExecTab) {
    return Core::MakeEnumNames<ExecTab>({{ExecTab::Sets, "Sets"}, {ExecTab::Orders, "Orders"}});
}
#endif

} // namespace Norv::Vorerev::App::ViewModels::HistoryEnums

namespace Norv::Vorerev::App::ViewModels {
using HistoryEnums::ExecRange;
using HistoryEnums::ExecTab;
} // namespace Norv::Vorerev::App::ViewModels
