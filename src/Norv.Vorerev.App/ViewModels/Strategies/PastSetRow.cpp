/*
 * Presents one past set as a row: its creation time, status label, summary line and profit. The
 * creation time is stored as finished text and rebuilt when the language changes, while the status
 * and summary are computed on each read. Times are shown in the machine's zone, with words for
 * today and yesterday and a date otherwise. Without settings the row falls back to English texts
 * and the invariant culture.
 */
#include "Norv/Vorerev/App/ViewModels/Strategies/PastSetRow.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Culture.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NumberFormat.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Base/TimeSpan.h"

#include <array>
#include <ctime>
#include <span>
#include <string>

namespace Norv::Vorerev::App::ViewModels::Strategies {

using Norv::Base::Culture;
using Norv::Base::Decimal;
using Norv::Base::FormatArg;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;

namespace {

// One clock shared by the rows that were given none; it is created on first use.
std::shared_ptr<const Norv::Base::ITimeProvider> SystemClock() {
    static const auto clock = std::make_shared<const Norv::Base::SystemTimeProvider>();
    return clock;
}

// Ticks of the instant's clock time in the machine's zone at that moment.
std::int64_t LocalTicks(const Instant& instant) {
    const std::time_t seconds = static_cast<std::time_t>(instant.ToUnixSeconds());
    std::tm local{};
    long offsetSeconds = 0;
    if (localtime_r(&seconds, &local) != nullptr) offsetSeconds = local.tm_gmtoff;
    return instant.UtcTicks() + static_cast<std::int64_t>(offsetSeconds) * TimeSpan::TicksPerSecond;
}

// Numbers the day a tick count falls in; two local times are on the same day when their numbers
// match.
std::int64_t DayOf(std::int64_t ticks) { return ticks / TimeSpan::TicksPerDay; }

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The looked-up format filled in the culture; a text that is no valid format shows as it stands.
QString Compose(const QString& format, std::span<const FormatArg> args, const Culture& culture) {
    // Kept in a variable because the view passed below points into its bytes.
    const QByteArray utf8 = format.toUtf8();
    try {
        return FromUtf8(Norv::Base::FormatComposite(std::string_view(utf8.constData(), utf8.size()), args, culture));
    } catch (const Norv::Base::FormatException&) {
        return format;
    }
}

// Holds for 0 to 99 only, which hours and minutes satisfy: 7 gives 07.
QString TwoDigits(int value) {
    const char16_t text[2] = {static_cast<char16_t>(u'0' + value / 10), static_cast<char16_t>(u'0' + value % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 2);
}

struct StatusEntry {
    BadgeKind Kind;
    const char* Key;
    const char* Fallback;
};

// A kind missing here gets the neutral label, or its enumeration text when there are no settings.
// The fallback is the label used without settings.
constexpr std::array<StatusEntry, 6> Statuses{{
    {BadgeKind::Running, "PsrStatusRunning", "running"},
    {BadgeKind::Completed, "PsrStatusCompleted", "completed"},
    {BadgeKind::Partial, "PsrStatusPartial", "partial"},
    {BadgeKind::Failed, "PsrStatusFailed", "failed"},
    {BadgeKind::Pending, "PsrStatusPending", "pending"},
    {BadgeKind::Canceled, "PsrStatusCanceled", "canceled"},
}};

} // namespace

PastSetRow::PastSetRow(std::shared_ptr<const Norv::Base::ITimeProvider> clock, QObject* parent)
    : ObservableObject(parent), m_clock(clock ? std::move(clock) : SystemClock()) {}

PastSetRow::~PastSetRow() { QObject::disconnect(m_languageConnection); }

void PastSetRow::SetSettings(AppSettingsViewModel* settings) {
    // Setting the same object again neither reconnects nor raises anything.
    if (m_settings == settings) return;
    // The old link goes first, so the row no longer reacts to settings it has stopped using.
    QObject::disconnect(m_languageConnection);
    m_languageConnection = {};
    m_settings = settings;
    if (settings != nullptr) {
        m_languageConnection = connect(settings, &AppSettingsViewModel::LanguageChanged, this,
                                       &PastSetRow::OnLanguageChanged);
    }
    // New settings can bring another language without a change signal, so the texts are refreshed
    // by hand.
    OnLanguageChanged();
}

void PastSetRow::OnLanguageChanged() {
    // Created is stored text, so raising its name would not translate it. Rebuilding it also
    // judges today and yesterday anew by the clock.
    if (m_createdAt) SetCreated(FormatCreated(*m_createdAt, m_settings.data(), m_clock->GetUtcNow()));
    OnPropertyChanged(QStringLiteral("StatusLabel"));
    OnPropertyChanged(QStringLiteral("MetaText"));
}

void PastSetRow::SetIsSelected(bool value) { SetProperty(m_isSelected, value, "IsSelected"); }

// Text set directly lasts only until the next rebuild if an instant is also stored.
void PastSetRow::SetCreated(const QString& value) { SetProperty(m_created, value, "Created"); }

void PastSetRow::SetCreatedAt(const Instant& value) {
    // Kept so that the text can be built again in another language.
    m_createdAt = value;
    SetCreated(FormatCreated(value, m_settings.data(), m_clock->GetUtcNow()));
}

QString PastSetRow::FormatCreated(const Instant& created, const ITranslator* settings, const Instant& nowUtc) {
    // The instant is shifted to local time before it is split. For 14:05 UTC in a zone two hours
    // ahead, the minutes of the day are 965, which gives 16 and 5, so 16:05.
    const std::int64_t local = LocalTicks(created);
    const std::int64_t ofDay = local - DayOf(local) * TimeSpan::TicksPerDay;
    const int minutes = static_cast<int>(ofDay / TimeSpan::TicksPerMinute);
    const QString time = TwoDigits(minutes / 60) + u':' + TwoDigits(minutes % 60);
    const std::int64_t day = DayOf(local);
    // Now gets its own zone offset, which may differ from the one at creation, so each day is the
    // one the local calendar showed.
    const std::int64_t today = DayOf(LocalTicks(nowUtc));
    // Only these two days get words; a later day, like an older one, shows its date.
    if (day == today || day == today - 1) {
        const bool isToday = day == today;
        const QString format = settings ? settings->Translate(isToday ? QStringLiteral("PsrDateTodayFmt")
                                                                      : QStringLiteral("PsrDateYesterdayFmt"))
                                        : (isToday ? QStringLiteral("Today · {0}") : QStringLiteral("Yesterday · {0}"));
        const QByteArray timeUtf8 = time.toUtf8();
        const std::array<FormatArg, 1> args{FormatArg(std::string_view(timeUtf8.constData(), timeUtf8.size()))};
        return Compose(format, args, settings ? settings->Culture() : Culture::Invariant());
    }
    // The ticks are already local and are only labelled as UTC, so Month and Day give the local
    // date. Converting them once more would shift it twice.
    const Instant clock = Instant::FromUtcTicks(local);
    const auto& months = Culture::Invariant().DateNames().AbbreviatedMonthNames;
    // Months count from 1 and the name table from 0. The names are the invariant ones, so the date
    // reads like "Mar 5 · 16:05" in each language.
    return FromUtf8(months[static_cast<std::size_t>(clock.Month() - 1)]) + u' ' + QString::number(clock.Day())
           + QStringLiteral(" · ") + time;
}

QString PastSetRow::StatusLabel() const {
    // A close at the broker takes precedence over the stored status.
    if (ShowsClosedAtBroker()) {
        return m_settings ? m_settings->Translate(QStringLiteral("StatusClosedAtBroker")) : QStringLiteral("closed at broker");
    }
    for (const StatusEntry& entry : Statuses) {
        if (entry.Kind == m_status) {
            return m_settings ? m_settings->Translate(QString::fromLatin1(entry.Key)) : QString::fromLatin1(entry.Fallback);
        }
    }
    if (m_settings) return m_settings->Translate(QStringLiteral("PsrStatusNeutral"));
    // A kind outside the set prints as its number, as the enumeration's text does.
    return FromUtf8(Core::EnumToString(m_status)).toLower();
}

QString PastSetRow::MetaText() const {
    const QByteArray symbol = m_symbol.toUtf8();
    // A latency that was not recorded shows the shared not-read mark instead of 0ms.
    const std::string latency =
        m_latencyMs ? std::to_string(*m_latencyMs) + "ms" : FigureFormat::NotRead.toStdString();
    // The order is fixed by the placeholders that translations use: symbol, lot, latency. EURUSD,
    // 0.5 and 120 read as "EURUSD · 0.50 lot · 120ms" without settings.
    const std::array<FormatArg, 3> args{FormatArg(std::string_view(symbol.constData(), symbol.size())),
                                        FormatArg(m_lot), FormatArg(latency)};
    if (m_settings) return Compose(m_settings->Translate(QStringLiteral("PsrMetaFmt")), args, m_settings->Culture());
    return Compose(QStringLiteral("{0} · {1:F2} lot · {2}"), args, Culture::Invariant());
}

QString PastSetRow::PnlText() const { return FigureFormat::Money(m_pnl, FigureFormat::MoneySign::Signed); }

FigureTone PastSetRow::PnlTone() const { return FigureFormat::Tone(m_pnl); }
// Both this and PnlIsNegative are false for any tone other than up and down.
bool PastSetRow::PnlIsPositive() const { return PnlTone() == FigureTone::Up; }
bool PastSetRow::PnlIsNegative() const { return PnlTone() == FigureTone::Down; }

} // namespace Norv::Vorerev::App::ViewModels::Strategies
