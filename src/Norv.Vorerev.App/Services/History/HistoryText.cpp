/*
 * Turns stored text, instants and numbers into Qt strings for display, and hands out shared copies
 * of values that repeat. The caches are thread_local, so they need no lock, and two threads hold
 * separate copies of an equal value. The number appenders fill a stack buffer and append it in one
 * go, which FormatOffset relies on for its milliseconds. KeyFormat's string overload wraps its
 * argument and goes through the FormatArg one.
 */
#include "HistoryText.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"

#include <array>
#include <ctime>
#include <functional>
#include <limits>
#include <string>

namespace Norv::Vorerev::App::Services::HistoryText {

namespace {
constexpr std::int64_t TicksPerSecond = 10'000'000;
constexpr std::int64_t TicksPerMs = 10'000;
} // namespace

QString SharedText(std::string_view text) {
    // Longer texts are converted on each call, which bounds the memory the 64 slots can hold per
    // thread.
    if (text.size() > 48) return FromUtf8(text);
    struct Entry {
        bool Filled = false;
        std::string Key;
        QString Value;
    };
    // Direct-mapped: a collision only costs a conversion.
    thread_local std::array<Entry, 64> entries;
    Entry& entry = entries[std::hash<std::string_view>{}(text) % entries.size()];
    // Filled tells an unused slot from one that caches the empty text, since a fresh Key is empty
    // too.
    if (!entry.Filled || entry.Key != text) {
        entry.Key.assign(text);
        entry.Value = FromUtf8(text);
        entry.Filled = true;
    }
    return entry.Value;
}

namespace {

// A few recent values, looked up by equality, replaced in turn.
template<class T, std::size_t Size>
std::shared_ptr<const T> Recent(std::array<std::shared_ptr<const T>, Size>& entries, std::size_t& next,
                                const T& value) {
    for (const auto& entry : entries) {
        if (entry && *entry == value) return entry;
    }
    // The oldest insertion is replaced, however recently it was found again. Rows already holding
    // its pointer keep the value alive.
    auto& slot = entries[next];
    next = (next + 1) % Size;
    slot = std::make_shared<const T>(value);
    return slot;
}

} // namespace

std::shared_ptr<const ExecStrategyRef> SharedStrategy(const ExecStrategyRef& strategy) {
    thread_local std::array<std::shared_ptr<const ExecStrategyRef>, 4> entries;
    thread_local std::size_t next = 0;
    return Recent(entries, next, strategy);
}

std::shared_ptr<const std::vector<ExecAccountRef>> SharedAccounts(const std::vector<ExecAccountRef>& accounts) {
    thread_local std::array<std::shared_ptr<const std::vector<ExecAccountRef>>, 16> entries;
    thread_local std::size_t next = 0;
    return Recent(entries, next, accounts);
}

std::int64_t LocalClockTicks(const Norv::Base::Instant& instant) {
    const std::int64_t sinceEpoch = instant.UtcTicks() - Norv::Base::Instant::UnixEpochTicks;
    std::int64_t seconds = sinceEpoch / TicksPerSecond;
    // Division truncates toward zero, so moments before 1970 need flooring: -5,000,000 ticks
    // divides to 0 seconds and becomes -1.
    if (sinceEpoch % TicksPerSecond < 0) --seconds;
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    long offsetSeconds = 0;
    // The offset is the one in force at that moment, daylight saving included. If the conversion
    // fails it stays 0 and the result is the UTC clock.
    if (localtime_r(&time, &local) != nullptr) offsetSeconds = local.tm_gmtoff;
    const std::int64_t ticks = instant.UtcTicks() + static_cast<std::int64_t>(offsetSeconds) * TicksPerSecond;
    // Near either end of the range the offset can push the value out, so it is clamped to 0 and
    // MaxTicks.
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
        // 25,000 ticks is 2 ms with a rest of 5,000 and stays at 2, while 35,000 goes from 3 up to
        // 4.
        if (rest > TicksPerMs / 2 || (rest == TicksPerMs / 2 && ms % 2 != 0)) ++ms;
        if (ms > std::numeric_limits<std::int32_t>::max()) ms = std::numeric_limits<std::int32_t>::max();
    }
    QString text;
    text.reserve(16);
    text += u'+';
    AppendInt(text, ms);
    text += QLatin1String("ms");
    return text;
}

void AppendInt(QString& out, std::int64_t value) {
    char16_t digits[24];
    int at = 24;
    // Negating in unsigned arithmetic also covers the smallest int64, whose magnitude does not fit
    // the signed type.
    std::uint64_t rest = value < 0 ? 0ULL - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // Digits are filled from the back of the buffer, and the body runs at least once so that 0
    // gives "0".
    do {
        digits[--at] = static_cast<char16_t>(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0) digits[--at] = u'-';
    out.append(reinterpret_cast<const QChar*>(digits + at), 24 - at);
}

void AppendFixed(QString& out, const Norv::Base::Decimal& magnitude, int decimals, bool trimZeros) {
    const Norv::Base::Decimal rounded =
        Norv::Base::Decimal::Round(magnitude, decimals, Norv::Base::MidpointRounding::AwayFromZero);
    const int scale = rounded.Scale();  // at most decimals
    // Least significant digit first, at least one integer digit.
    char16_t digits[64];
    int count = 0;
    unsigned __int128 wide = rounded.Coefficient();
    // Only the part above 64 bits pays for 128-bit division; the remaining digits come from the
    // cheaper loop below.
    while (wide > std::numeric_limits<std::uint64_t>::max()) {
        digits[count++] = static_cast<char16_t>(u'0' + static_cast<int>(wide % 10));
        wide /= 10;
    }
    std::uint64_t narrow = static_cast<std::uint64_t>(wide);
    do {
        digits[count++] = static_cast<char16_t>(u'0' + narrow % 10);
        narrow /= 10;
    } while (narrow != 0);
    while (count <= scale) digits[count++] = u'0';

    char16_t text[96];
    int at = 0;
    // With coefficient 5 and scale 2 the digits were padded to 5, 0, 0, so this writes "0" and the
    // fraction loop adds "05", giving 0.05.
    for (int i = count - 1; i >= scale; --i) text[at++] = digits[i];
    int lowest = 0;  // the lowest fraction digit written
    if (trimZeros) {
        while (lowest < scale && digits[lowest] == u'0') ++lowest;
    }
    // When trimming, 1.50 drops its last zero and gives 1.5, and 2.00 loses the point as well
    // because no fraction digit is left.
    if (lowest < scale || (!trimZeros && decimals > 0)) text[at++] = u'.';
    for (int i = scale - 1; i >= lowest; --i) text[at++] = digits[i];
    if (!trimZeros) {
        // The rounded value can have fewer places than asked for: 1.5 at two decimals has scale 1
        // and gets one zero here.
        for (int i = scale; i < decimals; ++i) text[at++] = u'0';
    }
    out.append(reinterpret_cast<const QChar*>(text), at);
}

void AppendUtf8(QString& out, std::string_view text) {
    for (const char c : text) {
        // The first non-ASCII byte sends the whole text through the decoder. Nothing has been
        // appended by then, so no part appears twice.
        if (static_cast<unsigned char>(c) >= 0x80) {
            out += FromUtf8(text);
            return;
        }
    }
    out.append(QLatin1String(text.data(), static_cast<qsizetype>(text.size())));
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
    // The bytes stay in a named local because the argument is passed as a view into them and must
    // remain valid through the call.
    const QByteArray utf8 = argument.toUtf8();
    return KeyFormat(settings, key, Norv::Base::FormatArg(std::string_view(utf8.constData(), utf8.size())));
}

} // namespace Norv::Vorerev::App::Services::HistoryText
