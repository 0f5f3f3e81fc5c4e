#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <QObject>
#include <QtGlobal>

// The shared enumerations of the app layers. Each has its name table for records and logs, and
// is registered with the meta-object system so QML sees the members by name.
namespace Norv::Vorerev::App {
Q_NAMESPACE

// Tone of banners and toasts; badges have their own kinds.
enum class StatusKind : qint32 { Neutral = 0, Info = 1, Success = 2, Warning = 3, Danger = 4 };
Q_ENUM_NS(StatusKind)

enum class BadgeKind : qint32 {
    Neutral = 0, Running = 1, Completed = 2, Partial = 3, Failed = 4, Waiting = 5,
    Hedging = 6, Ended = 7, Filled = 8, Pending = 9, Canceled = 10, Rejected = 11
};
Q_ENUM_NS(BadgeKind)

// An account's connection state as the account controls show it.
enum class ConnState : qint32 { Online = 0, Connecting = 1, Offline = 2, AuthError = 3 };
Q_ENUM_NS(ConnState)

// An order's side for display.
enum class PosSide : qint32 { Buy = 0, Sell = 1 };
Q_ENUM_NS(PosSide)

// Which basis series the entry-signal chart draws.
enum class BasisEntrySide : qint32 { LongOnly = 0, ShortOnly = 1, Both = 2 };
Q_ENUM_NS(BasisEntrySide)

enum class LegRole : qint32 { None = 0, LegA = 1, LegB = 2, LegC = 3 };
Q_ENUM_NS(LegRole)

// The verdict of a product spec card.
enum class ProductSpecState : qint32 { None = 0, Ok = 1, Bad = 2 };
Q_ENUM_NS(ProductSpecState)

// What a screen holds of its ledger read: still reading, a read that failed, or the rows read.
// A failed read is not an empty ledger; the screen says so and offers to read again.
enum class LedgerReadState : qint32 { Reading = 0, Failed = 1, Read = 2 };
Q_ENUM_NS(LedgerReadState)

enum class KpiTone : qint32 { None = 0, Positive = 1, Negative = 2 };
Q_ENUM_NS(KpiTone)

// The colour of a figure: a figure not read is neutral.
enum class FigureTone : qint32 { Neutral = 0, Up = 1, Down = 2 };
Q_ENUM_NS(FigureTone)

// The language of the user interface. Only SimplifiedChinese selects Chinese; any other value
// reads as English.
enum class AppLanguage : qint32 { English = 0, SimplifiedChinese = 1 };
Q_ENUM_NS(AppLanguage)

// The user's theme choice. Only Light and Dark select a fixed theme; any other value follows
// the desktop.
enum class AppThemeMode : qint32 { System = 0, Light = 1, Dark = 2 };
Q_ENUM_NS(AppThemeMode)

// A theme variant of the application object: the requested one may be Default (follow the
// desktop); the actual one is always Light or Dark.
enum class ThemeVariant : qint32 { Default = 0, Light = 1, Dark = 2 };
Q_ENUM_NS(ThemeVariant)

constexpr auto NameTable(StatusKind) {
    return Core::MakeEnumNames<StatusKind>({{StatusKind::Neutral, "Neutral"}, {StatusKind::Info, "Info"},
        {StatusKind::Success, "Success"}, {StatusKind::Warning, "Warning"}, {StatusKind::Danger, "Danger"}});
}
constexpr auto NameTable(BadgeKind) {
    return Core::MakeEnumNames<BadgeKind>({{BadgeKind::Neutral, "Neutral"}, {BadgeKind::Running, "Running"},
        {BadgeKind::Completed, "Completed"}, {BadgeKind::Partial, "Partial"}, {BadgeKind::Failed, "Failed"},
        {BadgeKind::Waiting, "Waiting"}, {BadgeKind::Hedging, "Hedging"}, {BadgeKind::Ended, "Ended"},
        {BadgeKind::Filled, "Filled"}, {BadgeKind::Pending, "Pending"}, {BadgeKind::Canceled, "Canceled"},
        {BadgeKind::Rejected, "Rejected"}});
}
constexpr auto NameTable(ConnState) {
    return Core::MakeEnumNames<ConnState>({{ConnState::Online, "Online"}, {ConnState::Connecting, "Connecting"},
        {ConnState::Offline, "Offline"}, {ConnState::AuthError, "AuthError"}});
}
constexpr auto NameTable(PosSide) {
    return Core::MakeEnumNames<PosSide>({{PosSide::Buy, "Buy"}, {PosSide::Sell, "Sell"}});
}
constexpr auto NameTable(BasisEntrySide) {
    return Core::MakeEnumNames<BasisEntrySide>({{BasisEntrySide::LongOnly, "LongOnly"},
        {BasisEntrySide::ShortOnly, "ShortOnly"}, {BasisEntrySide::Both, "Both"}});
}
constexpr auto NameTable(LegRole) {
    return Core::MakeEnumNames<LegRole>({{LegRole::None, "None"}, {LegRole::LegA, "LegA"},
        {LegRole::LegB, "LegB"}, {LegRole::LegC, "LegC"}});
}
constexpr auto NameTable(ProductSpecState) {
    return Core::MakeEnumNames<ProductSpecState>({{ProductSpecState::None, "None"},
        {ProductSpecState::Ok, "Ok"}, {ProductSpecState::Bad, "Bad"}});
}
constexpr auto NameTable(AppLanguage) {
    return Core::MakeEnumNames<AppLanguage>({{AppLanguage::English, "English"},
        {AppLanguage::SimplifiedChinese, "SimplifiedChinese"}});
}
constexpr auto NameTable(AppThemeMode) {
    return Core::MakeEnumNames<AppThemeMode>({{AppThemeMode::System, "System"}, {AppThemeMode::Light, "Light"},
        {AppThemeMode::Dark, "Dark"}});
}
constexpr auto NameTable(ThemeVariant) {
    return Core::MakeEnumNames<ThemeVariant>({{ThemeVariant::Default, "Default"}, {ThemeVariant::Light, "Light"},
        {ThemeVariant::Dark, "Dark"}});
}
constexpr auto NameTable(FigureTone) {
    return Core::MakeEnumNames<FigureTone>({{FigureTone::Neutral, "Neutral"}, {FigureTone::Up, "Up"},
        {FigureTone::Down, "Down"}});
}
constexpr auto NameTable(KpiTone) {
    return Core::MakeEnumNames<KpiTone>({{KpiTone::None, "None"}, {KpiTone::Positive, "Positive"},
        {KpiTone::Negative, "Negative"}});
}
constexpr auto NameTable(LedgerReadState) {
    return Core::MakeEnumNames<LedgerReadState>({{LedgerReadState::Reading, "Reading"},
        {LedgerReadState::Failed, "Failed"}, {LedgerReadState::Read, "Read"}});
}

} // namespace Norv::Vorerev::App
