/*
 * Derives the texts, the colour and the button states a card shows for one strategy instance. It
 * listens to three sources, the row, the settings and the theme, each with its own connection
 * list, so one can be replaced without disturbing the others. A relevant change in any of them
 * ends in refresh, which sends one derivedChanged signal. The getters then work out their results
 * afresh from the current sources instead of keeping copies. Without settings of its own the card
 * uses a fallback object, and without a row it gives empty texts, a dash or false.
 */
#include "Norv/Vorerev/App/Controls/RunningInstanceCardController.h"
#include "Norv/Vorerev/App/CountTexts.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Controls/ControlFallbackSettings.h"
#include "Norv/Vorerev/App/Controls/ThemeColors.h"

#include <QJSValue>
#include <QMetaMethod>
#include <QMetaProperty>

#include <algorithm>
#include <array>
#include <ctime>
#include <string_view>

namespace Norv::Vorerev::App::Controls {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Services::StrategyInstanceItem;
using Services::StrategyInstanceState;

namespace {

QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Both paths give null when the value holds no object, and the callers' qobject_cast passes that
// null on.
QObject* ObjectOf(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QJSValue>()) return value.value<QJSValue>().toQObject();
    return value.value<QObject*>();
}

// "MM-dd HH:mm:ss" of the instant on this machine's clock.
QString LocalMonthDayTime(const Instant& instant) {
    const auto seconds = static_cast<std::time_t>(instant.ToUnixSeconds());
    std::tm local{};
    long offsetSeconds = 0;
    // The offset is the one in force at that instant, not now, so a time from the other side of a
    // daylight saving change still reads as the clock did. If the conversion fails the offset
    // stays 0 and the time reads as UTC.
    if (localtime_r(&seconds, &local) != nullptr) offsetSeconds = local.tm_gmtoff;
    try {
        // tm_gmtoff counts seconds and the offset is built from whole minutes: 19800 becomes 330,
        // which is +05:30.
        return Utf8(instant.ToOffset(TimeSpan::FromMinutes(offsetSeconds / 60)).ToString("MM-dd HH:mm:ss"));
    } catch (const Norv::Base::ArgumentOutOfRangeException&) {
        // A local clock beyond the calendar's ends: the UTC clock still reads.
        return Utf8(instant.ToUniversal().ToString("MM-dd HH:mm:ss"));
    }
}

// Row changes under other names are ignored. A getter that comes to depend on another changing
// property needs its name here, or the card keeps showing the old value. The array size must match
// the list: a larger one would leave empty names at the end, which match an empty property name.
constexpr std::array<std::u16string_view, 13> RefreshNames{
    u"Pnl", u"State", u"EndedAt", u"IsEnded", u"IsParked", u"Accounts", u"IsPaused", u"CanResume", u"EndedAtUtc",
    u"NeedsAttention", u"IsEndedNoPosition", u"IsEndedRecoverable", u"IsRuntimeManualIntervention"};

// The P/L colour's theme keys read, with the fixed colour used without one.
struct PnlTone {
    const char* Key;
    QRgb Fallback;
};
// The fallbacks are written as alpha, red, green, blue, and the leading FF makes them opaque.
constexpr PnlTone PositiveTone{"NorvAccentBrush", 0xFF008000};
constexpr PnlTone NegativeTone{"NorvDangerBrush", 0xFFFF0000};
constexpr PnlTone ZeroTone{"NorvMutedBrush", 0xFF808080};

void DisconnectAll(std::vector<QMetaObject::Connection>& connections) {
    for (const QMetaObject::Connection& connection : connections) QObject::disconnect(connection);
    // Emptying the list makes a second call harmless and readies it for the next source.
    connections.clear();
}

} // namespace

// Attaching here lets the card hear language changes of the fallback settings before any settings
// are assigned.
RunningInstanceCardController::RunningInstanceCardController(QObject* parent) : QObject(parent) { AttachSettings(); }

// The handlers use this object's members, which are destroyed before the QObject base would drop
// the connections itself, so they are dropped here first.
RunningInstanceCardController::~RunningInstanceCardController() {
    DisconnectAll(m_rowConnections);
    DisconnectAll(m_settingsConnections);
    DisconnectAll(m_themeConnections);
}

// The value is kept as given for the property, while only a StrategyInstanceItem becomes the row
// the getters read; anything else acts as no row. Setting the same row again is not filtered out:
// it reconnects and announces once more.
void RunningInstanceCardController::SetRow(const QVariant& value) {
    m_rowValue = value;
    AttachRow(qobject_cast<StrategyInstanceItem*>(ObjectOf(value)));
    emit rowChanged();
    refresh();
}

void RunningInstanceCardController::AttachRow(StrategyInstanceItem* row) {
    // Without this the previous row would go on refreshing the card after it was replaced.
    DisconnectAll(m_rowConnections);
    m_item = row;
    if (!row) return;
    m_rowConnections.push_back(connect(row, &ObservableObject::PropertyChanged, this, [this](const QString& name) {
        if (RefreshesOn(name)) refresh();
    }));
    m_rowConnections.push_back(connect(row, &QObject::destroyed, this, [this] {
        DisconnectAll(m_rowConnections);
        // Cleared before rowChanged, so a binding that reads the row in response does not get the
        // destroyed object.
        m_rowValue = QVariant();
        emit rowChanged();
        refresh();
    }));
}

void RunningInstanceCardController::SetSettingsValue(const QVariant& value) {
    m_settingsValue = value;
    // Must be set before AttachSettings, which asks Settings() which object to listen to. A value
    // of another type gives null and so selects the fallback.
    m_settings = qobject_cast<AppSettingsViewModel*>(ObjectOf(value));
    AttachSettings();
    emit settingsChanged();
    refresh();
}

AppSettingsViewModel* RunningInstanceCardController::Settings() const {
    return m_settings ? m_settings.data() : ControlFallbackSettings::Instance();
}

void RunningInstanceCardController::AttachSettings() {
    AppSettingsViewModel* settings = Settings();
    // Going from no settings to no settings leads to the same fallback object; returning here
    // avoids needless reconnecting.
    if (settings == m_listened) return;
    DisconnectAll(m_settingsConnections);
    m_listened = settings;
    // Taken at the moment of attaching, so the first notice is compared with this object's
    // language and not with the previous one's.
    m_lastLanguage = settings->Language();
    m_settingsConnections.push_back(
        connect(settings, &ObservableObject::PropertyChanged, this, [this] { OnSettingsNotified(); }));
    m_settingsConnections.push_back(connect(settings, &QObject::destroyed, this, [this] {
        // Reset first, so that the early return in AttachSettings cannot take the destroyed object
        // for the one already heard.
        m_listened = nullptr;
        AttachSettings();
        emit settingsChanged();
        refresh();
    }));
}

void RunningInstanceCardController::OnSettingsNotified() {
    // A language switch announces every text of the settings object; the card's values read
    // the language only, so the first notice that finds it changed refreshes them and the
    // rest would announce the same values again.
    const AppLanguage language = Settings()->Language();
    if (language == m_lastLanguage) return;
    m_lastLanguage = language;
    refresh();
}

void RunningInstanceCardController::SetThemeObject(QObject* theme) {
    if (theme == m_theme) return;
    DisconnectAll(m_themeConnections);
    m_theme = theme;
    if (theme) {
        const QMetaObject* meta = theme->metaObject();
        // The slot is found by its text signature, so refresh must stay known to the meta-object
        // under exactly this name.
        const QMetaMethod onChange = metaObject()->method(metaObject()->indexOfMethod("refresh()"));
        std::vector<int> heard;
        for (const PnlTone& tone : {PositiveTone, NegativeTone, ZeroTone}) {
            const int index = meta->indexOfProperty(tone.Key);
            // A key the theme lacks, or one without a notify signal, is skipped; a change of that
            // colour alone does not refresh the card.
            if (index < 0 || !meta->property(index).hasNotifySignal()) continue;
            const QMetaMethod signal = meta->property(index).notifySignal();
            // The three colours may share one notify signal. Connecting it once makes a theme
            // switch refresh the card once instead of three times.
            if (std::find(heard.begin(), heard.end(), signal.methodIndex()) != heard.end()) continue;
            heard.push_back(signal.methodIndex());
            m_themeConnections.push_back(connect(theme, signal, this, onChange));
        }
    }
    emit themeChanged();
    refresh();
}

void RunningInstanceCardController::refresh() { emit derivedChanged(); }

bool RunningInstanceCardController::RefreshesOn(const QString& rowPropertyName) {
    return std::any_of(RefreshNames.begin(), RefreshNames.end(), [&](std::u16string_view name) {
        return QStringView(name.data(), static_cast<qsizetype>(name.size())) == rowPropertyName;
    });
}

QString RunningInstanceCardController::WithoutYear(const QString& text) {
    // "yyyy-MM-dd HH:mm" becomes "MM-dd HH:mm". Only the length and the two dashes are checked,
    // and text of any other shape comes back whole.
    if (text.size() >= 10 && text.at(4) == u'-' && text.at(7) == u'-') return text.mid(5);
    return text;
}

QString RunningInstanceCardController::Text(const char* key) const {
    return Settings()->Translate(QString::fromLatin1(key));
}

QString RunningInstanceCardController::StateLabel() const {
    if (!m_item) return {};
    const QString separator = QStringLiteral(" · ");
    const char* key = StateLabelKey(m_item->State());
    // A state with an empty label key gives an empty word instead of a lookup with an empty key.
    const QString word = *key == '\0' ? QString() : Text(key);
    // There is no default case, so a compiler can warn when a state is added without a label. The
    // return after the switch covers values outside the enum.
    switch (m_item->State()) {
    case StrategyInstanceState::Waiting:
        return word + separator + Text(m_item->IsParked() ? "InResume" : "InPreTradeChecks");
    case StrategyInstanceState::Hedging: return word + separator + Text("InOpenPositions");
    case StrategyInstanceState::NeedsAttention: return word;
    case StrategyInstanceState::Ended:
        return m_item->IsEndedNoPosition() ? word + separator + Text("IxNoPositionOpened") : word;
    }
    return {};
}

QColor RunningInstanceCardController::PnlBrush() const {
    // Positive is tested before negative; a row that is neither, or no row at all, takes the muted
    // tone.
    const PnlTone& tone = !m_item                  ? ZeroTone
                          : m_item->PnlIsPositive() ? PositiveTone
                          : m_item->PnlIsNegative() ? NegativeTone
                                                    : ZeroTone;
    return ThemeColors::ColorOr(m_theme, QString::fromLatin1(tone.Key), QColor::fromRgba(tone.Fallback));
}

QString RunningInstanceCardController::CardPnlText() const {
    if (!m_item || !m_item->IsPnlKnown()) return QStringLiteral("—");  // never a number that was not read
    return StrategyInstanceItem::FormatPnl(m_item->Pnl());
}

QString RunningInstanceCardController::DisplayName() const {
    if (!m_item) return {};
    return Settings()->TranslateStrategyTypeName(m_item->TypeCode());
}

QString RunningInstanceCardController::StartLabelText() const {
    if (!m_item) return {};
    return Text(m_item->State() == StrategyInstanceState::Ended ? "IxRunningCardEnded" : "IxRunningCardStarted");
}

// A row that has not ended shows its start timestamp unchanged. An ended one shows its end on the
// local clock, or, if no end instant is known, the start timestamp with the year cut off, so that
// both ended forms begin with the month.
QString RunningInstanceCardController::CardTimestampText() const {
    if (!m_item) return {};
    if (m_item->State() != StrategyInstanceState::Ended) return m_item->StartTimestamp();
    if (m_item->EndedAtUtc()) return LocalMonthDayTime(*m_item->EndedAtUtc());
    return WithoutYear(m_item->StartTimestamp());
}

QString RunningInstanceCardController::LegsCountText() const {
    if (!m_item) return {};
    const AppSettingsViewModel* settings = Settings();
    // The same count chooses the translated text and fills its first placeholder; the symbol is
    // the second.
    const auto legs = static_cast<std::int64_t>(m_item->Accounts().size());
    const QString format = settings->Translate(CountKey(u"IxRunningCardLegsCountFmt", legs));
    // The UTF-8 bytes are held in named variables because the string views below only point into
    // them.
    const QByteArray formatUtf8 = format.toUtf8();
    const QByteArray symbol = m_item->Symbol().toUtf8();
    try {
        return Utf8(Norv::Base::FormatIn(settings->Culture(), std::string_view(formatUtf8.constData(), formatUtf8.size()),
                                         legs,
                                         std::string_view(symbol.constData(), symbol.size())));
    } catch (const Norv::Base::FormatException&) {
        // A translated text that is no valid format is shown as it stands.
        return format;
    }
}

// The row's own rule, which the instance screen's header follows too.
bool RunningInstanceCardController::CanPauseActive() const { return m_item && m_item->OffersPause(); }

// A missing row gives false before the row is asked, as in the other button checks here.
bool RunningInstanceCardController::CanResumeActive() const { return m_item && m_item->OffersRunResume(); }

bool RunningInstanceCardController::CanStopActive() const { return m_item && m_item->OffersStop(); }

bool RunningInstanceCardController::CanResumeParked() const { return m_item && m_item->OffersParkedResume(); }

bool RunningInstanceCardController::CanEndAttention() const { return m_item && m_item->OffersEnd(); }

bool RunningInstanceCardController::CanRestartWithSameConfig() const {
    // Needs an ended row that still holds its configuration, since a restart would have nothing to
    // repeat without one. The row test must stay first, because the later calls go through the
    // pointer.
    return m_item && m_item->IsEnded() && m_item->Config() != nullptr;
}

} // namespace Norv::Vorerev::App::Controls
