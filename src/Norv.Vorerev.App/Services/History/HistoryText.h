#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/FormatArg.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/Services/History/ExecutionHistoryRecords.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// Text helpers shared by the two history rows.
namespace Norv::Vorerev::App::Services::HistoryText {

inline const QString Dash = QStringLiteral("—");

inline QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The text as a QString shared with earlier calls on this thread that gave the same text: the
// account, symbol and route texts repeat across thousands of rows.
QString SharedText(std::string_view text);

// The same for the strategy of a row and the account list of a set: one copy per distinct
// value among the last few made on this thread, shared by the rows that show it.
std::shared_ptr<const ExecStrategyRef> SharedStrategy(const ExecStrategyRef& strategy);
std::shared_ptr<const std::vector<ExecAccountRef>> SharedAccounts(const std::vector<ExecAccountRef>& accounts);

// Ticks of the instant's clock time in the machine's zone.
std::int64_t LocalClockTicks(const Norv::Base::Instant& instant);

// "+Nms" from one instant to the other, ties to even, saturated, 0 when negative; "—" without
// a second instant.
QString FormatOffset(const Norv::Base::Instant& from, const std::optional<Norv::Base::Instant>& to);

// Composite format of the key's text with one argument, in the settings' culture. A looked-up
// text that is not a valid format is shown as it stands rather than failing the property.
QString KeyFormat(const ITranslator& settings, const QString& key, const Norv::Base::FormatArg& argument);
QString KeyFormat(const ITranslator& settings, const QString& key, const QString& argument);

// Appenders for texts built in one allocation: rows read thousands of them at once.
void AppendInt(QString& out, std::int64_t value);
// The digits of a value at or above zero rounded half away from zero to `decimals` places, as
// the formats "0", "0.00" or "0.00000" write it; with trimZeros as "0.##" writes it.
void AppendFixed(QString& out, const Norv::Base::Decimal& magnitude, int decimals, bool trimZeros);
// UTF-8 text, ASCII copied directly.
void AppendUtf8(QString& out, std::string_view text);

// Upper case of the invariant culture (simple case mapping).
inline QString UpperInvariant(const QString& text) { return text.toUpper(); }

} // namespace Norv::Vorerev::App::Services::HistoryText
