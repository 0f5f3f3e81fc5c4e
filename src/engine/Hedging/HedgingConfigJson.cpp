/*
 * Converts the hedging configuration, its defaults and arrays of optional texts to and from JSON.
 * Writing goes through one Write overload per record, which emits every member in a fixed order
 * and null for an absent value. Reading parses the text into a node tree first, then a Reader
 * walks it, matching keys without regard to case and recording its position so that an error names
 * the exact spot. The key names appear separately on both sides, so a renamed or added member must
 * be changed in both.
 */
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"

#include "Hedging/JsonDocument.h"
#include "Hedging/JsonWriter.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace Norv::Vorerev::Engine {

namespace {

using Detail::JsonNode;
using Detail::JsonWriter;
using Norv::Base::Decimal;
using Kind = JsonNode::Kind;

// ---------------------------------------------------------------- writing

// One writer per record, declared up front so the nested-record helper finds them all.
void Write(JsonWriter& w, const LegAccountConfig& value);
void Write(JsonWriter& w, const OptionalLegAccountConfig& value);
void Write(JsonWriter& w, const AccountsConfig& value);
void Write(JsonWriter& w, const InstrumentConfig& value);
void Write(JsonWriter& w, const ExecutionConfig& value);
void Write(JsonWriter& w, const BasisRangeConfig& value);
void Write(JsonWriter& w, const AllowedHoursConfig& value);
void Write(JsonWriter& w, const FailureProtectionConfig& value);
void Write(JsonWriter& w, const EntryRuleConfig& value);
void Write(JsonWriter& w, const CloseConditionsConfig& value);
void Write(JsonWriter& w, const AutomaticCloseConfig& value);
void Write(JsonWriter& w, const CloseRuleConfig& value);
void Write(JsonWriter& w, const FixedTakeProfitConfig& value);
void Write(JsonWriter& w, const FixedStopLossConfig& value);
void Write(JsonWriter& w, const SurvivorRuleConfig& value);
void Write(JsonWriter& w, const EventLegCTriggerConfig& value);
void Write(JsonWriter& w, const EventLegCDirectionConfig& value);
void Write(JsonWriter& w, const ModifyOrderTpSlPointsConfig& value);
void Write(JsonWriter& w, const EventLegCConfig& value);
void Write(JsonWriter& w, const BasisJumpGuardConfig& value);
void Write(JsonWriter& w, const MarketProtectionConfig& value);
void Write(JsonWriter& w, const HedgingConfig& value);
void Write(JsonWriter& w, const HedgingDefaults& value);

// An absent value becomes an explicit null, so the key is still written. The callable runs just
// for a present value and must write exactly one JSON value.
template<class T, class F>
void WriteOptional(JsonWriter& w, const std::optional<T>& value, F&& write) {
    if (value) {
        write(w, *value);
    } else {
        w.Null();
    }
}

// The decimal's own text is written as an unquoted number, and the reader parses that text again,
// so the value does not pass through binary floating point.
void WriteDecimal(JsonWriter& w, const Decimal& value) { w.RawNumber(value.ToString()); }

// Enumerations are stored by number, so renumbering the enumerators would change the meaning of
// configurations already saved.
template<class E>
void WriteEnum(JsonWriter& w, E value) {
    w.Integer(static_cast<std::underlying_type_t<E>>(value));
}

void WriteOptionalInt(JsonWriter& w, const std::optional<std::int32_t>& value) {
    WriteOptional(w, value, [](JsonWriter& out, std::int32_t v) { out.Integer(v); });
}

// Absent text is written as null and empty text as an empty string; ReadOptionalText restores the
// same difference.
void WriteOptionalText(JsonWriter& w, const std::optional<std::string>& value) {
    WriteOptional(w, value, [](JsonWriter& out, const std::string& v) { out.String(v); });
}

void Write(JsonWriter& w, const LegAccountConfig& leg) {
    w.BeginObject();
    // The comma operator keeps a key and its value in one statement. The key must come first, and
    // exactly one value must follow it.
    w.Key("accountInstanceId"), w.String(leg.AccountInstanceId);
    w.Key("symbol"), w.String(leg.Symbol);
    w.Key("volumeLots"), WriteDecimal(w, leg.VolumeLots);
    w.EndObject();
}

void Write(JsonWriter& w, const OptionalLegAccountConfig& leg) {
    w.BeginObject();
    w.Key("enabled"), w.Bool(leg.Enabled);
    w.Key("accountInstanceId"), WriteOptionalText(w, leg.AccountInstanceId);
    w.Key("symbol"), WriteOptionalText(w, leg.Symbol);
    // WriteDecimal is an ordinary function with no overloads, so it can be passed by name here;
    // Write cannot.
    w.Key("volumeLots"), WriteOptional(w, leg.VolumeLots, WriteDecimal);
    w.EndObject();
}

// The lambda is needed because Write is an overload set and cannot be deduced as an argument.
// Inside it, the type of v selects the overload.
template<class T>
void WriteRecord(JsonWriter& w, const std::optional<T>& value) {
    WriteOptional(w, value, [](JsonWriter& out, const T& v) { Write(out, v); });
}

void Write(JsonWriter& w, const AccountsConfig& accounts) {
    w.BeginObject();
    // Legs A and B share one record type and C has another, and ReadAccounts follows the same
    // split.
    w.Key("a"), WriteRecord(w, accounts.A);
    w.Key("b"), WriteRecord(w, accounts.B);
    w.Key("c"), WriteRecord(w, accounts.C);
    w.EndObject();
}

void Write(JsonWriter& w, const InstrumentConfig& instrument) {
    w.BeginObject();
    w.Key("normalizedSymbol"), w.String(instrument.NormalizedSymbol);
    w.Key("pointSize"), WriteDecimal(w, instrument.PointSize);
    w.Key("digits"), w.Integer(instrument.Digits);
    w.EndObject();
}

void Write(JsonWriter& w, const ExecutionConfig& execution) {
    w.BeginObject();
    w.Key("mode"), WriteEnum(w, execution.Mode);
    // A missing maximum is written as null instead of some special number, and it reads back as
    // absent.
    w.Key("maxExecutionSets"), WriteOptionalInt(w, execution.MaxExecutionSets);
    w.Key("intervalSeconds"), w.Integer(execution.IntervalSeconds);
    w.EndObject();
}

void Write(JsonWriter& w, const BasisRangeConfig& range) {
    w.BeginObject();
    w.Key("minPoints"), WriteDecimal(w, range.MinPoints);
    w.Key("maxPoints"), WriteDecimal(w, range.MaxPoints);
    w.EndObject();
}

void Write(JsonWriter& w, const AllowedHoursConfig& hours) {
    w.BeginObject();
    w.Key("startHour"), w.Integer(hours.StartHour);
    w.Key("endHour"), w.Integer(hours.EndHour);
    w.EndObject();
}

void Write(JsonWriter& w, const FailureProtectionConfig& protection) {
    w.BeginObject();
    w.Key("maxCount"), w.Integer(protection.MaxCount);
    w.Key("action"), WriteEnum(w, protection.Action);
    // Written whatever the action is, so a pause length that is set survives a round trip even
    // when the action is not Pause.
    w.Key("pauseSeconds"), WriteOptionalInt(w, protection.PauseSeconds);
    w.EndObject();
}

void Write(JsonWriter& w, const EntryRuleConfig& entry) {
    w.BeginObject();
    w.Key("autoEntry"), w.Bool(entry.AutoEntry);
    w.Key("direction"), WriteEnum(w, entry.Direction);
    w.Key("basisRange"), WriteRecord(w, entry.BasisRange);
    w.Key("allowedHours"), WriteRecord(w, entry.AllowedHours);
    w.Key("entryQualityGuardEnabled"), w.Bool(entry.EntryQualityGuardEnabled);
    w.Key("minEffectiveEdgePoints"), WriteDecimal(w, entry.MinEffectiveEdgePoints);
    // The two failure rules share a record type but are written under separate keys, so their
    // limits can differ.
    w.Key("openFailureProtection"), WriteRecord(w, entry.OpenFailureProtection);
    w.Key("entryQualityFailureProtection"), WriteRecord(w, entry.EntryQualityFailureProtection);
    w.EndObject();
}

void Write(JsonWriter& w, const CloseConditionsConfig& conditions) {
    w.BeginObject();
    w.Key("minHoldingEnabled"), w.Bool(conditions.MinHoldingEnabled);
    w.Key("minHoldingSeconds"), w.Integer(conditions.MinHoldingSeconds);
    w.Key("minProfitEnabled"), w.Bool(conditions.MinProfitEnabled);
    w.Key("minProfitAmount"), WriteDecimal(w, conditions.MinProfitAmount);
    w.EndObject();
}

void Write(JsonWriter& w, const AutomaticCloseConfig& automatic) {
    w.BeginObject();
    w.Key("closeOrders"), WriteEnum(w, automatic.CloseOrders);
    w.Key("conditions"), WriteRecord(w, automatic.Conditions);
    w.EndObject();
}

void Write(JsonWriter& w, const CloseRuleConfig& close) {
    w.BeginObject();
    w.Key("mode"), WriteEnum(w, close.Mode);
    w.Key("automatic"), WriteRecord(w, close.Automatic);
    w.Key("closeFailureProtection"), WriteRecord(w, close.CloseFailureProtection);
    w.EndObject();
}

// Works for any record with Enabled and Points, which keeps the take-profit and stop-loss layouts
// identical.
template<class T>
void WriteEnabledPoints(JsonWriter& w, const T& value) {
    w.BeginObject();
    w.Key("enabled"), w.Bool(value.Enabled);
    w.Key("points"), WriteDecimal(w, value.Points);
    w.EndObject();
}

void Write(JsonWriter& w, const FixedTakeProfitConfig& value) { WriteEnabledPoints(w, value); }
void Write(JsonWriter& w, const FixedStopLossConfig& value) { WriteEnabledPoints(w, value); }

void Write(JsonWriter& w, const SurvivorRuleConfig& survivor) {
    w.BeginObject();
    w.Key("mode"), WriteEnum(w, survivor.Mode);
    w.Key("fixedTakeProfit"), WriteRecord(w, survivor.FixedTakeProfit);
    w.Key("fixedStopLoss"), WriteRecord(w, survivor.FixedStopLoss);
    w.EndObject();
}

void Write(JsonWriter& w, const EventLegCTriggerConfig& trigger) {
    w.BeginObject();
    w.Key("events");
    // A null list becomes null and an empty list becomes []. The difference matters, because the
    // leg C decider throws on the first and skips on the second.
    if (trigger.Events) {
        w.BeginArray();
        for (const auto event : *trigger.Events) WriteEnum(w, event);
        w.EndArray();
    } else {
        w.Null();
    }
    w.Key("delaySeconds"), w.Integer(trigger.DelaySeconds);
    w.EndObject();
}

void Write(JsonWriter& w, const EventLegCDirectionConfig& direction) {
    w.BeginObject();
    w.Key("mode"), WriteEnum(w, direction.Mode);
    // WriteEnum is a template and cannot be passed by name without its type, so a generic lambda
    // wraps it.
    w.Key("fixedDirection"),
        WriteOptional(w, direction.FixedDirection, [](JsonWriter& out, auto side) { WriteEnum(out, side); });
    w.EndObject();
}

void Write(JsonWriter& w, const ModifyOrderTpSlPointsConfig& points) {
    w.BeginObject();
    w.Key("takeProfitPoints"), WriteDecimal(w, points.TakeProfitPoints);
    w.Key("stopLossPoints"), WriteDecimal(w, points.StopLossPoints);
    w.EndObject();
}

void Write(JsonWriter& w, const EventLegCConfig& legC) {
    w.BeginObject();
    w.Key("enabled"), w.Bool(legC.Enabled);
    w.Key("trigger"), WriteRecord(w, legC.Trigger);
    w.Key("direction"), WriteRecord(w, legC.Direction);
    w.Key("modifyOrderTpSl"), WriteRecord(w, legC.ModifyOrderTpSl);
    w.EndObject();
}

void Write(JsonWriter& w, const BasisJumpGuardConfig& jump) {
    w.BeginObject();
    w.Key("enabled"), w.Bool(jump.Enabled);
    w.Key("maxPoints"), WriteDecimal(w, jump.MaxPoints);
    w.EndObject();
}

void Write(JsonWriter& w, const MarketProtectionConfig& market) {
    w.BeginObject();
    w.Key("maxQuoteTimeDiffMs"), w.Integer(market.MaxQuoteTimeDiffMs);
    w.Key("maxQuoteAgeMs"), w.Integer(market.MaxQuoteAgeMs);
    w.Key("maxSpreadPoints"), WriteDecimal(w, market.MaxSpreadPoints);
    w.Key("basisJump"), WriteRecord(w, market.BasisJump);
    w.EndObject();
}

// ReadConfig demands all eight of these keys. A section that is not set is still written as null,
// which satisfies that demand, so any configuration written here contains every required key.
void Write(JsonWriter& w, const HedgingConfig& config) {
    w.BeginObject();
    w.Key("accounts"), WriteRecord(w, config.Accounts);
    w.Key("instrument"), WriteRecord(w, config.Instrument);
    w.Key("execution"), WriteRecord(w, config.Execution);
    w.Key("entryRule"), WriteRecord(w, config.EntryRule);
    w.Key("closeRule"), WriteRecord(w, config.CloseRule);
    w.Key("survivorRule"), WriteRecord(w, config.SurvivorRule);
    w.Key("eventLegC"), WriteRecord(w, config.EventLegC);
    w.Key("marketProtection"), WriteRecord(w, config.MarketProtection);
    w.EndObject();
}

// The nested configuration uses the same layout as a stand-alone one, and ReadDefaults passes it
// to ReadConfig.
void Write(JsonWriter& w, const HedgingDefaults& defaults) {
    w.BeginObject();
    w.Key("baseSymbol"), w.String(defaults.BaseSymbol);
    w.Key("config"), WriteRecord(w, defaults.Config);
    w.EndObject();
}

// ---------------------------------------------------------------- reading

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// [+-]digits, as a number inside a JSON string may be written.
bool IsIntegerText(std::string_view text) noexcept {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // Rejects empty text and a sign on its own.
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return false;
    }
    return true;
}

// [+-]digits[.digits][(e|E)[+-]digits]; the exponent's size is returned for a range check.
bool IsDecimalText(std::string_view text, std::size_t& exponentDigits) noexcept {
    std::size_t i = 0;
    // Moves i past a run of digits and returns how many there were, so a result of 0 means a
    // required digit is missing.
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        return i - start;
    };
    exponentDigits = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        // A point needs digits on both sides, so "5." fails here and ".5" already failed above.
        if (digits() == 0) return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        while (i < text.size() && text[i] == '0') ++i;  // leading zeros do not widen the exponent
        // Counts what remains after the leading zeros: "1e0005" gives 1 and "1e10000" gives 5.
        exponentDigits = digits();
        // An exponent made of zeros alone, such as "1e0", leaves no digits to count but is valid,
        // and the character before i is then '0'. For "1e" or "1e+" it is 'e' or '+', so the text
        // is refused.
        if (exponentDigits == 0 && text[i - 1] != '0') return false;
    }
    // Anything left over, as in "1.5x", makes the text invalid.
    return i == text.size();
}

// Turns parsed nodes into records. The null rule depends on the member: optional values and
// records become absent, plain text becomes empty, and numbers, flags and enumerations fail. Keys
// that match no name are ignored, and a missing key keeps the record's default value, except at
// the root, where each section must be named.
class Reader {
public:
    HedgingConfig ReadConfig(const JsonNode& node) {
        ExpectObject(node);
        HedgingConfig config;
        // A slot records that the key was present, not that it had a value, so "accounts": null
        // counts as seen and leaves the section absent.
        bool seen[8] = {};
        ForEachMember(node, [&](std::string_view key, const JsonNode& value) {
            if (Is(key, "accounts")) seen[0] = true, config.Accounts = ReadAccounts(value);
            else if (Is(key, "instrument")) seen[1] = true, config.Instrument = ReadInstrument(value);
            else if (Is(key, "execution")) seen[2] = true, config.Execution = ReadExecution(value);
            else if (Is(key, "entryRule")) seen[3] = true, config.EntryRule = ReadEntryRule(value);
            else if (Is(key, "closeRule")) seen[4] = true, config.CloseRule = ReadCloseRule(value);
            else if (Is(key, "survivorRule")) seen[5] = true, config.SurvivorRule = ReadSurvivorRule(value);
            else if (Is(key, "eventLegC")) seen[6] = true, config.EventLegC = ReadEventLegC(value);
            else if (Is(key, "marketProtection")) seen[7] = true, config.MarketProtection = ReadMarketProtection(value);
        });
        // The order must match the seen indexes used above, or the error would name the wrong
        // member.
        static constexpr std::string_view RootKeys[] = {"accounts", "instrument", "execution", "entryRule",
                                                        "closeRule", "survivorRule", "eventLegC", "marketProtection"};
        for (std::size_t i = 0; i < 8; ++i) {
            // The path in the error is "$" for a stand-alone configuration and "$.config" for one
            // nested in defaults, since that segment is still on the path.
            if (!seen[i]) Fail("the required member '" + std::string(RootKeys[i]) + "' is missing");
        }
        return config;
    }

    // Neither member is required here. A config that is given and not null goes through
    // ReadConfig, though, and must then name all eight sections.
    HedgingDefaults ReadDefaults(const JsonNode& node) {
        ExpectObject(node);
        HedgingDefaults defaults;
        ForEachMember(node, [&](std::string_view key, const JsonNode& value) {
            if (Is(key, "baseSymbol")) defaults.BaseSymbol = ReadText(value);
            else if (Is(key, "config")) defaults.Config = ReadOptionalObject(value, [&](const JsonNode& n) { return ReadConfig(n); });
        });
        return defaults;
    }

    // A null item is kept as an absent entry, so positions in the result match those in the JSON
    // array.
    std::vector<std::optional<std::string>> ReadTextArray(const JsonNode& node) {
        if (node.Type != Kind::Array) Fail(std::string("expected an array, found ") + Detail::KindName(node.Type));
        std::vector<std::optional<std::string>> texts;
        ForEachItem(node, [&](const JsonNode& item) { texts.push_back(ReadOptionalText(item)); });
        return texts;
    }

    // Being noreturn, it can end a branch in functions that return a value, such as the default
    // cases below. The path goes into the message and is also passed to the exception on its own.
    [[noreturn]] void Fail(const std::string& what) const {
        const std::string path = PathText();
        throw ConfigJsonException("Cannot read '" + path + "': " + what + ".", path);
    }

private:
    // "Accounts" and "accounts" name the same member, so two spellings in one object act as
    // duplicates and the later one wins.
    static bool Is(std::string_view key, std::string_view name) noexcept { return Norv::Base::EqualsIgnoreCase(key, name); }

    // An error in the second trigger event would read "$.eventLegC.trigger.events[1]", with keys
    // spelled as in the document.
    std::string PathText() const {
        std::string path = "$";
        for (const auto& segment : m_path) path += segment;
        return path;
    }

    void ExpectObject(const JsonNode& node) const {
        if (node.Type != Kind::Object) Fail(std::string("expected an object, found ") + Detail::KindName(node.Type));
    }

    // Members in document order, so a later duplicate overwrites an earlier one.
    template<class F>
    void ForEachMember(const JsonNode& object, F&& visit) {
        for (const auto& [key, value] : object.Members) {
            m_path.push_back("." + key);
            // The segment is pushed first so that a failure anywhere inside visit reports this
            // member.
            visit(std::string_view(key), value);
            // Skipped when visit throws, which does no harm: Fail has already copied the path, and
            // the entry points below use a new Reader for each call.
            m_path.pop_back();
        }
    }

    template<class F>
    void ForEachItem(const JsonNode& array, F&& visit) {
        for (std::size_t i = 0; i < array.Items.size(); ++i) {
            // Indexes count from zero.
            m_path.push_back("[" + std::to_string(i) + "]");
            visit(array.Items[i]);
            m_path.pop_back();
        }
    }

    template<class F>
    auto ReadOptionalObject(const JsonNode& node, F&& read) -> std::optional<decltype(read(node))> {
        // Null means absent; any other kind that is not an object is an error.
        if (node.Type == Kind::Null) return std::nullopt;
        ExpectObject(node);
        return read(node);
    }

    // A record read member by member from its default (empty) values.
    template<class T, class F>
    std::optional<T> ReadRecord(const JsonNode& node, F&& assign) {
        return ReadOptionalObject(node, [&](const JsonNode& object) {
            // Each call starts from a new record, so a repeated section replaces the earlier one
            // whole instead of merging with it.
            T record{};
            ForEachMember(object, [&](std::string_view key, const JsonNode& value) { assign(record, key, value); });
            return record;
        });
    }

    // Strict on purpose of type: neither 1 nor the string "true" is accepted as a flag.
    bool ReadBool(const JsonNode& node) const {
        if (node.Type != Kind::Boolean) Fail(std::string("expected true or false, found ") + Detail::KindName(node.Type));
        return node.Boolean;
    }

    // A text member that is null reads as empty: the model's texts are never absent, and
    // the validator treats empty as missing.
    std::string ReadText(const JsonNode& node) const { return ReadOptionalText(node).value_or(std::string()); }

    // Numbers are not turned into text, so an account id made of digits must be quoted in the
    // JSON.
    std::optional<std::string> ReadOptionalText(const JsonNode& node) const {
        if (node.Type == Kind::Null) return std::nullopt;
        if (node.Type != Kind::String) Fail(std::string("expected a string, found ") + Detail::KindName(node.Type));
        return node.Text;
    }

    std::int32_t ToInt32(std::string_view text) const {
        // std::from_chars does not accept a leading plus sign, which a quoted integer may have.
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        // Parsed as 64 bits so that a value just past the range is still read correctly and then
        // refused by the comparison: 2147483648 parses but exceeds the 32-bit maximum.
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Covers three cases: text too large even for 64 bits, characters left unread, and a value
        // outside 32 bits.
        if (error != std::errc() || end != text.data() + text.size() || value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::int32_t>::max()) {
            Fail("the integer is outside the 32-bit range");
        }
        return static_cast<std::int32_t>(value);
    }

    // Takes an integer token or a string holding one, so 5 and "5" both work. A token parsed as
    // Float is refused and not rounded.
    std::int32_t ReadInt32(const JsonNode& node) const {
        switch (node.Type) {
        case Kind::Integer: return ToInt32(node.Text);
        case Kind::String:
            // Checked before converting so that "abc" is reported as not an integer; ToInt32 would
            // call it out of range.
            if (!IsIntegerText(node.Text)) Fail("the string '" + node.Text + "' does not hold an integer");
            return ToInt32(node.Text);
        default: Fail(std::string("expected an integer, found ") + Detail::KindName(node.Type));
        }
    }

    // Null is handled here because ReadInt32 treats it as an error.
    std::optional<std::int32_t> ReadOptionalInt32(const JsonNode& node) const {
        if (node.Type == Kind::Null) return std::nullopt;
        return ReadInt32(node);
    }

    Decimal ToDecimal(const std::string& text) const {
        std::size_t exponentDigits = 0;
        if (!IsDecimalText(text, exponentDigits)) Fail("the string '" + text + "' does not hold a number");
        // An exponent of five or more digits is refused before parsing, so Decimal::Parse is not
        // asked to deal with "1e10000"; "1e9999" still goes to it.
        if (exponentDigits > 4) Fail("the number is outside the decimal range");
        // The parser's own exceptions do not know the position in the document, so they are turned
        // into one that carries the path.
        try {
            return Decimal::Parse(text);
        } catch (const Norv::Base::OverflowException&) {
            Fail("the number is outside the decimal range");
        } catch (const Norv::Base::FormatException&) {
            Fail("the text '" + text + "' is not a decimal number");
        }
    }

    // All three kinds are read from their text, so 0.1 and "0.1" go through the same parser and
    // give the same value.
    Decimal ReadDecimal(const JsonNode& node) const {
        switch (node.Type) {
        case Kind::Integer:
        case Kind::Float:
        case Kind::String: return ToDecimal(node.Text);
        default: Fail(std::string("expected a number, found ") + Detail::KindName(node.Type));
        }
    }

    // Used where a number may be left unset; with ReadDecimal, null is an error.
    std::optional<Decimal> ReadOptionalDecimal(const JsonNode& node) const {
        if (node.Type == Kind::Null) return std::nullopt;
        return ReadDecimal(node);
    }

    // Enumerations are integers only; any 32-bit value is taken, declared or not.
    template<class E>
    E ReadEnum(const JsonNode& node) const {
        // Stricter than ReadInt32: a quoted "1" is refused. Since undeclared numbers get through,
        // code that switches on these values needs a path for them, as the survivor and failure
        // deciders have.
        if (node.Type != Kind::Integer) {
            Fail(std::string("expected an integer enumeration value, found ") + Detail::KindName(node.Type));
        }
        return static_cast<E>(ToInt32(node.Text));
    }

    template<class E>
    std::optional<E> ReadOptionalEnum(const JsonNode& node) const {
        if (node.Type == Kind::Null) return std::nullopt;
        return ReadEnum<E>(node);
    }

    // Null gives a null list and [] an empty one, matching what the trigger writer emits. Order
    // and repeated events are kept.
    EventLegCTriggerEventList ReadEvents(const JsonNode& node) {
        if (node.Type == Kind::Null) return nullptr;
        if (node.Type != Kind::Array) Fail(std::string("expected an array, found ") + Detail::KindName(node.Type));
        auto events = std::make_shared<std::vector<EventLegCTriggerEvent>>();
        ForEachItem(node, [&](const JsonNode& item) { events->push_back(ReadEnum<EventLegCTriggerEvent>(item)); });
        return events;
    }

    // A null leg is absent as a whole. Inside a leg, null text becomes empty, but a null volume
    // fails.
    std::optional<LegAccountConfig> ReadLeg(const JsonNode& node) {
        return ReadRecord<LegAccountConfig>(node, [&](LegAccountConfig& r, std::string_view key, const JsonNode& v) {
            if (Is(key, "accountInstanceId")) r.AccountInstanceId = ReadText(v);
            else if (Is(key, "symbol")) r.Symbol = ReadText(v);
            else if (Is(key, "volumeLots")) r.VolumeLots = ReadDecimal(v);
        });
    }

    // Here null is allowed for the id, symbol and volume and keeps them absent, so a disabled leg
    // can be stored without inventing values. The enabled flag itself may not be null.
    std::optional<OptionalLegAccountConfig> ReadOptionalLeg(const JsonNode& node) {
        return ReadRecord<OptionalLegAccountConfig>(
            node, [&](OptionalLegAccountConfig& r, std::string_view key, const JsonNode& v) {
                if (Is(key, "enabled")) r.Enabled = ReadBool(v);
                else if (Is(key, "accountInstanceId")) r.AccountInstanceId = ReadOptionalText(v);
                else if (Is(key, "symbol")) r.Symbol = ReadOptionalText(v);
                else if (Is(key, "volumeLots")) r.VolumeLots = ReadOptionalDecimal(v);
            });
    }

    std::optional<AccountsConfig> ReadAccounts(const JsonNode& node) {
        return ReadRecord<AccountsConfig>(node, [&](AccountsConfig& r, std::string_view key, const JsonNode& v) {
            // Legs a and b use the strict leg reader, while c uses the one that accepts missing
            // details.
            if (Is(key, "a")) r.A = ReadLeg(v);
            else if (Is(key, "b")) r.B = ReadLeg(v);
            else if (Is(key, "c")) r.C = ReadOptionalLeg(v);
        });
    }

    std::optional<InstrumentConfig> ReadInstrument(const JsonNode& node) {
        return ReadRecord<InstrumentConfig>(node, [&](InstrumentConfig& r, std::string_view key, const JsonNode& v) {
            if (Is(key, "normalizedSymbol")) r.NormalizedSymbol = ReadText(v);
            else if (Is(key, "pointSize")) r.PointSize = ReadDecimal(v);
            else if (Is(key, "digits")) r.Digits = ReadInt32(v);
        });
    }

    // The maximum may be null, but mode and interval may not.
    std::optional<ExecutionConfig> ReadExecution(const JsonNode& node) {
        auto read = ReadRecord<ExecutionConfig>(node, [&](ExecutionConfig& r, std::string_view key, const JsonNode& v) {
            if (Is(key, "mode")) r.Mode = ReadEnum<ExecutionMode>(v);
            else if (Is(key, "maxExecutionSets")) r.MaxExecutionSets = ReadOptionalInt32(v);
            else if (Is(key, "intervalSeconds")) r.IntervalSeconds = ReadInt32(v);
        });
        return read;
    }

    // The bounds are read independently and not compared, so a minimum above the maximum is
    // accepted at this stage.
    std::optional<BasisRangeConfig> ReadBasisRange(const JsonNode& node) {
        return ReadRecord<BasisRangeConfig>(node, [&](BasisRangeConfig& r, std::string_view key, const JsonNode& v) {
            if (Is(key, "minPoints")) r.MinPoints = ReadDecimal(v);
            else if (Is(key, "maxPoints")) r.MaxPoints = ReadDecimal(v);
        });
    }

    // Takes any 32-bit hour; no range or order is enforced while reading.
    std::optional<AllowedHoursConfig> ReadAllowedHours(const JsonNode& node) {
        return ReadRecord<AllowedHoursConfig>(node, [&](AllowedHoursConfig& r, std::string_view key, const JsonNode& v) {
            if (Is(key, "startHour")) r.StartHour = ReadInt32(v);
            else if (Is(key, "endHour")) r.EndHour = ReadInt32(v);
        });
    }

    // Shared by the open, entry-quality and close rules. A Pause action with a null pauseSeconds
    // is read without complaint, and FailureProtectionEvaluator throws once the limit is reached.
    std::optional<FailureProtectionConfig> ReadFailureProtection(const JsonNode& node) {
        return ReadRecord<FailureProtectionConfig>(
            node, [&](FailureProtectionConfig& r, std::string_view key, const JsonNode& v) {
                if (Is(key, "maxCount")) r.MaxCount = ReadInt32(v);
                else if (Is(key, "action")) r.Action = ReadEnum<FailureAction>(v);
                else if (Is(key, "pauseSeconds")) r.PauseSeconds = ReadOptionalInt32(v);
            });
    }

    // Its nested sections may be null or missing and are then left absent, since required keys are
    // checked at the root and not here.
    std::optional<EntryRuleConfig> ReadEntryRule(const JsonNode& node) {
        return ReadRecord<EntryRuleConfig>(node, [&](EntryRuleConfig& r, std::string_view key, const JsonNode& v) {
            if (Is(key, "autoEntry")) r.AutoEntry = ReadBool(v);
            else if (Is(key, "direction")) r.Direction = ReadEnum<EntryDirection>(v);
            else if (Is(key, "basisRange")) r.BasisRange = ReadBasisRange(v);
            else if (Is(key, "allowedHours")) r.AllowedHours = ReadAllowedHours(v);
            else if (Is(key, "entryQualityGuardEnabled")) r.EntryQualityGuardEnabled = ReadBool(v);
            else if (Is(key, "minEffectiveEdgePoints")) r.MinEffectiveEdgePoints = ReadDecimal(v);
            else if (Is(key, "openFailureProtection")) r.OpenFailureProtection = ReadFailureProtection(v);
            else if (Is(key, "entryQualityFailureProtection")) r.EntryQualityFailureProtection = ReadFailureProtection(v);
        });
    }

    // The flags and their amounts are independent, so an amount is kept even when its condition is
    // switched off.
    std::optional<CloseConditionsConfig> ReadCloseConditions(const JsonNode& node) {
        return ReadRecord<CloseConditionsConfig>(
            node, [&](CloseConditionsConfig& r, std::string_view key, const JsonNode& v) {
                if (Is(key, "minHoldingEnabled")) r.MinHoldingEnabled = ReadBool(v);
                else if (Is(key, "minHoldingSeconds")) r.MinHoldingSeconds = ReadInt32(v);
                else if (Is(key, "minProfitEnabled")) r.MinProfitEnabled = ReadBool(v);
                else if (Is(key, "minProfitAmount")) r.MinProfitAmount = ReadDecimal(v);
            });
    }

    std::optional<AutomaticCloseConfig> ReadAutomaticClose(const JsonNode& node) {
        return ReadRecord<AutomaticCloseConfig>(
            node, [&](AutomaticCloseConfig& r, std::string_view key, const JsonNode& v) {
                if (Is(key, "closeOrders")) r.CloseOrders = ReadEnum<CloseOrders>(v);
                else if (Is(key, "conditions")) r.Conditions = ReadCloseConditions(v);
            });
    }

    // The automatic section is read whatever the mode is, so its settings are not lost when
    // another mode is selected.
    std::optional<CloseRuleConfig> ReadCloseRule(const JsonNode& node) {
        return ReadRecord<CloseRuleConfig>(node, [&](CloseRuleConfig& r, std::string_view key, const JsonNode& v) {
            if (Is(key, "mode")) r.Mode = ReadEnum<CloseMode>(v);
            else if (Is(key, "automatic")) r.Automatic = ReadAutomaticClose(v);
            else if (Is(key, "closeFailureProtection")) r.CloseFailureProtection = ReadFailureProtection(v);
        });
    }

    // Reading counterpart of WriteEnabledPoints. T cannot be deduced from the node, so the caller
    // names it.
    template<class T>
    std::optional<T> ReadEnabledPoints(const JsonNode& node) {
        return ReadRecord<T>(node, [&](T& r, std::string_view key, const JsonNode& v) {
            if (Is(key, "enabled")) r.Enabled = ReadBool(v);
            else if (Is(key, "points")) r.Points = ReadDecimal(v);
        });
    }

    // SurvivorDecider needs both fixed sections in its modify mode, yet either may be absent after
    // reading.
    std::optional<SurvivorRuleConfig> ReadSurvivorRule(const JsonNode& node) {
        return ReadRecord<SurvivorRuleConfig>(node, [&](SurvivorRuleConfig& r, std::string_view key, const JsonNode& v) {
            if (Is(key, "mode")) r.Mode = ReadEnum<SurvivorMode>(v);
            else if (Is(key, "fixedTakeProfit")) r.FixedTakeProfit = ReadEnabledPoints<FixedTakeProfitConfig>(v);
            else if (Is(key, "fixedStopLoss")) r.FixedStopLoss = ReadEnabledPoints<FixedStopLossConfig>(v);
        });
    }

    // A missing events key leaves the list at its default, and null sets it to a null list.
    std::optional<EventLegCTriggerConfig> ReadTrigger(const JsonNode& node) {
        return ReadRecord<EventLegCTriggerConfig>(
            node, [&](EventLegCTriggerConfig& r, std::string_view key, const JsonNode& v) {
                if (Is(key, "events")) r.Events = ReadEvents(v);
                else if (Is(key, "delaySeconds")) r.DelaySeconds = ReadInt32(v);
            });
    }

    // fixedDirection may be null, which suits the follow modes. Fixed mode without it makes the
    // leg C decider skip.
    std::optional<EventLegCDirectionConfig> ReadDirection(const JsonNode& node) {
        return ReadRecord<EventLegCDirectionConfig>(
            node, [&](EventLegCDirectionConfig& r, std::string_view key, const JsonNode& v) {
                if (Is(key, "mode")) r.Mode = ReadEnum<EventLegCDirectionMode>(v);
                else if (Is(key, "fixedDirection")) r.FixedDirection = ReadOptionalEnum<Platforms::Abstractions::OrderSide>(v);
            });
    }

    // Both distances are plain decimals, so to leave them unset the whole section must be null.
    std::optional<ModifyOrderTpSlPointsConfig> ReadTpSlPoints(const JsonNode& node) {
        return ReadRecord<ModifyOrderTpSlPointsConfig>(
            node, [&](ModifyOrderTpSlPointsConfig& r, std::string_view key, const JsonNode& v) {
                if (Is(key, "takeProfitPoints")) r.TakeProfitPoints = ReadDecimal(v);
                else if (Is(key, "stopLossPoints")) r.StopLossPoints = ReadDecimal(v);
            });
    }

    // An enabled leg C needs its trigger and direction sections by the time the decider runs, but
    // their absence is accepted here.
    std::optional<EventLegCConfig> ReadEventLegC(const JsonNode& node) {
        return ReadRecord<EventLegCConfig>(node, [&](EventLegCConfig& r, std::string_view key, const JsonNode& v) {
            if (Is(key, "enabled")) r.Enabled = ReadBool(v);
            else if (Is(key, "trigger")) r.Trigger = ReadTrigger(v);
            else if (Is(key, "direction")) r.Direction = ReadDirection(v);
            else if (Is(key, "modifyOrderTpSl")) r.ModifyOrderTpSl = ReadTpSlPoints(v);
        });
    }

    std::optional<BasisJumpGuardConfig> ReadBasisJump(const JsonNode& node) {
        return ReadRecord<BasisJumpGuardConfig>(
            node, [&](BasisJumpGuardConfig& r, std::string_view key, const JsonNode& v) {
                if (Is(key, "enabled")) r.Enabled = ReadBool(v);
                else if (Is(key, "maxPoints")) r.MaxPoints = ReadDecimal(v);
            });
    }

    // The two millisecond limits are whole numbers and the spread is a decimal, so 1.5 is valid
    // for the spread and refused for the limits.
    std::optional<MarketProtectionConfig> ReadMarketProtection(const JsonNode& node) {
        return ReadRecord<MarketProtectionConfig>(
            node, [&](MarketProtectionConfig& r, std::string_view key, const JsonNode& v) {
                if (Is(key, "maxQuoteTimeDiffMs")) r.MaxQuoteTimeDiffMs = ReadInt32(v);
                else if (Is(key, "maxQuoteAgeMs")) r.MaxQuoteAgeMs = ReadInt32(v);
                else if (Is(key, "maxSpreadPoints")) r.MaxSpreadPoints = ReadDecimal(v);
                else if (Is(key, "basisJump")) r.BasisJump = ReadBasisJump(v);
            });
    }

    // Segments from the root to the node being read. The push and pop pairs in ForEachMember and
    // ForEachItem keep it in step with the nesting.
    std::vector<std::string> m_path;
};

} // namespace

std::string HedgingConfigJson::Serialize(const HedgingConfig& config) {
    JsonWriter writer;
    Write(writer, config);
    return writer.Take();
}

// A document that is just null gives an absent result, which is different from an empty object:
// that fails because the required members are missing.
std::optional<HedgingConfig> HedgingConfigJson::DeserializeConfig(std::string_view json) {
    const JsonNode root = Detail::ParseJson(json);
    if (root.Type == Kind::Null) return std::nullopt;
    // A new Reader starts with an empty path, so positions are counted from this document's root.
    return Reader().ReadConfig(root);
}

std::string HedgingConfigJson::Serialize(const HedgingDefaults& defaults) {
    JsonWriter writer;
    Write(writer, defaults);
    return writer.Take();
}

// Here an empty object is accepted and gives default values, because ReadDefaults requires no
// member.
std::optional<HedgingDefaults> HedgingConfigJson::DeserializeDefaults(std::string_view json) {
    const JsonNode root = Detail::ParseJson(json);
    if (root.Type == Kind::Null) return std::nullopt;
    return Reader().ReadDefaults(root);
}

// Absent entries are written as null, so the array keeps its length, and an empty span gives an
// empty array.
std::string HedgingConfigJson::SerializeTextArray(std::span<const std::optional<std::string>> texts) {
    JsonWriter writer;
    writer.BeginArray();
    for (const auto& text : texts) WriteOptionalText(writer, text);
    writer.EndArray();
    return writer.Take();
}

// A null document gives no list at all, while [] gives an empty list. A root of any other kind
// fails with the path "$".
std::optional<std::vector<std::optional<std::string>>> HedgingConfigJson::DeserializeTextArray(std::string_view json) {
    const JsonNode root = Detail::ParseJson(json);
    if (root.Type == Kind::Null) return std::nullopt;
    return Reader().ReadTextArray(root);
}

} // namespace Norv::Vorerev::Engine
