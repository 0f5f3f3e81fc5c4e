/*
 * Turns JSON configuration text into a ServerConfig and derives account keys from passwords. Load
 * reads the whole file and passes it to Parse, which starts from a default ServerConfig and works
 * through the server members, groups, symbols, accounts, execution and quotes. Small typed readers
 * supply a fallback for a missing member and end in Bad on a wrong type. The first error thrown
 * ends the parse, so a caller never receives a half-filled configuration. Members with names not
 * looked up here are ignored.
 */
#include "Norv/TradeServerSim/ServerConfig.h"

#include "Norv/Base/Exceptions.h"

#include <fstream>
#include <sstream>

namespace Norv::TradeServerSim {

using Base::Decimal;
using Base::FormatException;
using Base::TimeSpan;
using Json = VorerevAPI::MT4Server::Protocol::Json;
namespace Protocol = VorerevAPI::MT4Server::Protocol;

namespace {

// Treats an explicit null like a missing member, so callers have one case to handle. The pointer
// leads into the given object and is valid only while that object lives.
const Json* Find(const Json& object, std::string_view name) {
    auto it = object.find(name);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Marked noreturn so that readers such as Dec can end in it without a return statement after the
// call.
[[noreturn]] void Bad(std::string_view where, std::string_view what) {
    throw FormatException("Trade server configuration: " + std::string(where) + ": " + std::string(what));
}

// The fallback applies only when the member is absent or null. A value of the wrong kind is an
// error, so "5" in quotes or 5.0 is refused rather than converted.
int Int(const Json& object, std::string_view name, int fallback, std::string_view where) {
    const Json* value = Find(object, name);
    if (!value) {
        return fallback;
    }
    if (!value->is_number_integer()) {
        Bad(where, std::string(name) + " must be an integer");
    }
    return value->get<int>();
}

Decimal Dec(const Json& object, std::string_view name, const Decimal& fallback, std::string_view where) {
    const Json* value = Find(object, name);
    if (!value) {
        return fallback;
    }
    // The reader's own exception is replaced by one that names the entry and the member, which it
    // could not know.
    try {
        return Protocol::ReadDecimal(*value);
    } catch (const std::exception&) {
        Bad(where, std::string(name) + " must be a number");
    }
}

std::string Str(const Json& object, std::string_view name, const std::string& fallback, std::string_view where) {
    const Json* value = Find(object, name);
    if (!value) {
        return fallback;
    }
    if (!value->is_string()) {
        Bad(where, std::string(name) + " must be text");
    }
    return value->get<std::string>();
}

// Numbers are not taken as truth values: 0 or 1 is refused.
bool Bool(const Json& object, std::string_view name, bool fallback, std::string_view where) {
    const Json* value = Find(object, name);
    if (!value) {
        return fallback;
    }
    if (!value->is_boolean()) {
        Bad(where, std::string(name) + " must be true or false");
    }
    return value->get<bool>();
}

// A missing member reads as 0, so the event never happens by default. Both ends are allowed, and
// the range is checked on the decimal before it becomes a double.
double Probability(const Json& object, std::string_view name, std::string_view where) {
    const Decimal value = Dec(object, name, Decimal(), where);
    if (value < Decimal() || value > Decimal(1)) {
        Bad(where, std::string(name) + " must lie in 0..1");
    }
    return value.ToDouble();
}

// Also takes a day part, as in the default session end "1.00:00", which is 24 hours.
TimeSpan Clock(const std::string& text, std::string_view where) {
    auto parsed = TimeSpan::TryParse(text);
    if (!parsed) {
        Bad(where, "bad time of day '" + text + "'");
    }
    return *parsed;
}

} // namespace

// A positive Point wins; zero or a negative value falls back to a one shifted right by Digits
// places, so Digits 3 gives 0.001. The shift is held to 0..28, so Digits -1 gives 1.
Decimal SymbolConfig::EffectivePoint() const {
    if (Point > Decimal()) {
        return Point;
    }
    return Decimal::FromParts(1, 0, 0, false, Digits < 0 ? 0 : (Digits > 28 ? 28 : Digits));
}

// Both keys are derived with the same salt, since the account has one Salt field. The 16 random
// bytes become 32 hex characters. A second call replaces all three fields, and without an investor
// password it clears an earlier InvestorKey.
void AccountConfig::SetPasswords(std::string_view password, std::string_view investorPassword) {
    const auto salt = Protocol::RandomBytes(16);
    Salt = Protocol::ToHex(salt);
    PasswordKey = Protocol::ToHex(Protocol::DeriveKey(salt, password));
    InvestorKey = investorPassword.empty() ? std::string() : Protocol::ToHex(Protocol::DeriveKey(salt, investorPassword));
}

// Fallbacks taken from the fresh config or entry keep the defaults of ServerConfig.h in force.
// Entries are appended in file order and duplicates are not merged.
ServerConfig ServerConfig::Parse(std::string_view text) {
    Json root;
    try {
        root = Protocol::ParseBody(text);
    } catch (const std::exception&) {
        // The parser's own message is dropped here, so the error does not tell where in the text
        // the problem lies.
        Bad("file", "not a JSON object");
    }
    ServerConfig config;
    config.Name = Str(root, "name", config.Name, "server");
    config.Port = Int(root, "port", 0, "server");
    config.ControlPort = Int(root, "controlPort", 0, "server");
    config.FirstTicket = Int(root, "firstTicket", config.FirstTicket, "server");
    config.StateFile = Str(root, "stateFile", "", "server");

    if (const Json* groups = Find(root, "groups")) {
        for (const auto& entry : *groups) {
            GroupConfig group;
            group.Name = Str(entry, "name", "", "group");
            // The name is read first so that this and later messages can say which group is wrong.
            group.StopOutLevel = Dec(entry, "stopOutLevel", group.StopOutLevel, "group " + group.Name);
            if (const Json* securities = Find(entry, "securities")) {
                for (const auto& sec : *securities) {
                    VorerevAPI::MT4Server::ConGroupSec value;
                    const std::string where = "group " + group.Name + " security";
                    value.Show = Int(sec, "show", value.Show, where);
                    value.Trade = Int(sec, "trade", value.Trade, where);
                    value.LotMin = Int(sec, "lotMin", value.LotMin, where);
                    value.LotMax = Int(sec, "lotMax", value.LotMax, where);
                    value.LotStep = Int(sec, "lotStep", value.LotStep, where);
                    group.Securities.push_back(value);
                }
            }
            config.Groups.push_back(std::move(group));
        }
    }

    if (const Json* symbols = Find(root, "symbols")) {
        for (const auto& entry : *symbols) {
            SymbolConfig symbol;
            symbol.Name = Str(entry, "name", "", "symbol");
            // Checked before where is built, as later messages identify the symbol by this name.
            if (symbol.Name.empty()) {
                Bad("symbol", "name is required");
            }
            const std::string where = "symbol " + symbol.Name;
            symbol.Digits = Int(entry, "digits", symbol.Digits, where);
            // Left at zero when absent, which makes EffectivePoint work the value out from Digits.
            symbol.Point = Dec(entry, "point", Decimal(), where);
            symbol.ContractSize = Dec(entry, "contractSize", symbol.ContractSize, where);
            symbol.MarginCurrency = Str(entry, "marginCurrency", "", where);
            symbol.ProfitCurrency = Str(entry, "profitCurrency", "", where);
            symbol.StopsLevel = Int(entry, "stopsLevel", 0, where);
            symbol.FreezeLevel = Int(entry, "freezeLevel", 0, where);
            symbol.TradeMode = Int(entry, "tradeMode", symbol.TradeMode, where);
            symbol.MarginFigure = Dec(entry, "marginFigure", Decimal(), where);
            symbol.SecurityIndex = Int(entry, "securityIndex", 0, where);
            symbol.InitialBid = Dec(entry, "bid", Decimal(), where);
            // A missing bid reads as zero, so this check also makes the member mandatory.
            if (symbol.InitialBid <= Decimal()) {
                Bad(where, "bid must be positive");
            }
            symbol.SpreadPoints = Int(entry, "spreadPoints", symbol.SpreadPoints, where);
            symbol.VolatilityPoints = Int(entry, "volatilityPoints", symbol.VolatilityPoints, where);
            symbol.CommissionPerLot = Dec(entry, "commissionPerLot", Decimal(), where);
            symbol.SwapLong = Dec(entry, "swapLong", Decimal(), where);
            symbol.SwapShort = Dec(entry, "swapShort", Decimal(), where);
            symbol.HasEx = Bool(entry, "hasEx", true, where);
            if (const Json* info = Find(entry, "info")) {
                // Copied into the symbol, because root and the pointers into it are gone once
                // Parse returns.
                symbol.InfoOverrides = *info;
            }
            if (const Json* ex = Find(entry, "ex")) {
                symbol.ExOverrides = *ex;
            }
            if (const Json* sessions = Find(entry, "sessions")) {
                for (const auto& window : *sessions) {
                    SessionWindow value;
                    value.Day = Int(window, "day", 0, where + " session");
                    // The defaults span the whole day, so {"day": 1} alone gives Monday from 00:00
                    // up to, but not including, the next midnight. An entry without sessions
                    // leaves the list empty, which means always open.
                    value.From = Clock(Str(window, "from", "00:00", where), where);
                    value.To = Clock(Str(window, "to", "1.00:00", where), where);
                    symbol.Sessions.push_back(value);
                }
            }
            config.Symbols.push_back(std::move(symbol));
        }
    }

    if (const Json* accounts = Find(root, "accounts")) {
        for (const auto& entry : *accounts) {
            AccountConfig account;
            account.Login = Int(entry, "login", 0, "account");
            // A missing login reads as 0, so the messages for such an entry say "account 0".
            const std::string where = "account " + std::to_string(account.Login);
            account.Name = Str(entry, "name", "", where);
            account.Salt = Str(entry, "salt", "", where);
            account.PasswordKey = Str(entry, "passwordKey", "", where);
            account.InvestorKey = Str(entry, "investorKey", "", where);
            // A key of 32 bytes is 64 hex characters. Salt and passwordKey are mandatory, as a
            // missing one reads as empty and is refused here; the salt may have any other length
            // that is valid hex. An empty investorKey is accepted and means no investor login.
            // SetPasswords writes the fields in this same form.
            if (!Protocol::FromHex(account.Salt) || account.Salt.empty() || !Protocol::FromHex(account.PasswordKey) ||
                account.PasswordKey.size() != 64 ||
                (!account.InvestorKey.empty() && (!Protocol::FromHex(account.InvestorKey) || account.InvestorKey.size() != 64))) {
                Bad(where, "salt, passwordKey and investorKey must be hex (keys of 32 bytes)");
            }
            account.Currency = Str(entry, "currency", account.Currency, where);
            account.Leverage = Int(entry, "leverage", account.Leverage, where);
            // An absent member keeps the default of 100, so this stops only an explicit zero or
            // negative value.
            if (account.Leverage <= 0) {
                Bad(where, "leverage must be positive");
            }
            account.Balance = Dec(entry, "balance", Decimal(), where);
            account.Credit = Dec(entry, "credit", Decimal(), where);
            account.Group = Str(entry, "group", "", where);
            account.TradeAllowed = Bool(entry, "tradeAllowed", true, where);
            config.Accounts.push_back(std::move(account));
        }
    }

    // Without this section the defaults of ExecutionConfig stay: no latency, no slippage and no
    // random refusals.
    if (const Json* execution = Find(root, "execution")) {
        config.Execution.Latency = TimeSpan::FromMilliseconds(Int(*execution, "latencyMs", 0, "execution"));
        config.Execution.SlippagePoints = Int(*execution, "slippagePoints", 0, "execution");
        config.Execution.RejectProbability = Probability(*execution, "rejectProbability", "execution");
        config.Execution.RequoteProbability = Probability(*execution, "requoteProbability", "execution");
        config.Execution.RejectText = Str(*execution, "rejectText", config.Execution.RejectText, "execution");
    }
    if (const Json* quotes = Find(root, "quotes")) {
        const Json* seed = Find(*quotes, "seed");
        if (seed && seed->is_number_integer()) {
            // Read directly because Int returns an int, while the seed is 64 bits wide and may
            // exceed that range.
            config.Quotes.Seed = seed->get<std::uint64_t>();
        }
        // The 500 repeats the default in QuoteFeedConfig. Change both together, or an empty quotes
        // section would behave differently from none. An explicit 0 turns the feed timer off.
        config.Quotes.Interval = TimeSpan::FromMilliseconds(Int(*quotes, "intervalMs", 500, "quotes"));
        config.Quotes.PriceOffsetPoints = Int(*quotes, "priceOffsetPoints", 0, "quotes");
    }
    return config;
}

ServerConfig ServerConfig::Load(const std::string& path) {
    // Binary mode hands the bytes to the parser as they are, without newline translation.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // A file that cannot be opened gives IOException, while bad contents give the
        // FormatException of Parse, so a caller can tell the two apart.
        throw Base::IOException("Cannot read the trade server configuration '" + path + "'.");
    }
    std::ostringstream text;
    text << file.rdbuf();
    return Parse(text.str());
}

} // namespace Norv::TradeServerSim
