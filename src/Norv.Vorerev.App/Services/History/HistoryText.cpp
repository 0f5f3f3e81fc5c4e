#include "HistoryText.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"

#include <ctime>
#include <limits>

namespace Norv::Vorerev::App::Services::HistoryText {

namespace {
constexpr std::int64_t TicksPerSecond = 10'000'000;
constexpr std::int64_t TicksPerMs = 10'000;
} // namespace

std::int64_t LocalClockTicks(const Norv::Base::Instant& instant) {
    const std::int64_t sinceEpoch = instant.UtcTicks() - Norv::Base::Instant::UnixEpochTicks;
    std::int64_t seconds = sinceEpoch / TicksPerSecond;
    if (sinceEpoch % TicksPerSecond < 0) --seconds;
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    long offsetSeconds = 0;
    if (localtime_r(&time, &local) != nullptr) offsetSeconds = local.tm_gmtoff;
    const std::int64_t ticks = instant.UtcTicks() + static_cast<std::int64_t>(offsetSeconds) * TicksPerSecond;
    if (ticks < 0) return 0;
    return ticks > Norv::Base::Instant::MaxTicks ? Norv::Base::Instant::MaxTicks : ticks;
}

QString FormatOffset(const Norv::Base::Instant& from, const std::optional<Norv::Base::Instant>& to) {
    if (!to) return Dash;
    const std::int64_t ticks = to->UtcTicks() - from.UtcTicks();
    std::int64_t ms = 0;
    if (ticks > 0) {
        ms = ticks / TicksPerMs;
        const std::int64_t rest = ticks % TicksPerMs;
        if (rest > TicksPerMs / 2 || (rest == TicksPerMs / 2 && ms % 2 != 0)) ++ms;
        if (ms > std::numeric_limits<std::int32_t>::max()) ms = std::numeric_limits<std::int32_t>::max();
    }
    return QStringLiteral("+") + QString::number(ms) + QStringLiteral("ms");
}

QString KeyFormat(const ITranslator& settings, const QString& key, const Norv::Base::FormatArg& argument) {
    const QString format = settings.Translate(key);
    const QByteArray formatUtf8 = format.toUtf8();
    try {
        return FromUtf8(Norv::Base::FormatComposite(std::string_view(formatUtf8.constData(), formatUtf8.size()),
                                                    std::span<const Norv::Base::FormatArg>(&argument, 1),
                                                    settings.Culture()));
    } catch (const Norv::Base::FormatException&) {
        return format;
    }
}

QString KeyFormat(const ITranslator& settings, const QString& key, const QString& argument) {
    const QByteArray utf8 = argument.toUtf8();
    return KeyFormat(settings, key, Norv::Base::FormatArg(std::string_view(utf8.constData(), utf8.size())));
}

} // namespace Norv::Vorerev::App::Services::HistoryText
