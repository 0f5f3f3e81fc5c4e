#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Core/EnumNames.h"
#include "Norv/Vorerev/Engine/Deciders/OrderRole.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Engine {

// Writes one ledger payload in its fixed byte form: a JSON object without spaces, members in
// the order they are added. Every text goes through Escape, so no outside text (a broker's
// message, an exception's) can end a string early or add members. Decimals are bare and keep
// their scale, instants are the UTC round-trip form with "Z", enumerations their member names.
class LedgerPayloadWriter {
public:
    LedgerPayloadWriter() { m_out = "{"; m_first.push_back(true); }

    // A missing text is written as "".
    LedgerPayloadWriter& Text(std::string_view key, std::string_view value);
    LedgerPayloadWriter& Text(std::string_view key, const std::string& value) {
        return Text(key, std::string_view(value));
    }
    LedgerPayloadWriter& Text(std::string_view key, const char* value) { return Text(key, std::string_view(value)); }
    LedgerPayloadWriter& Text(std::string_view key, const std::optional<std::string>& value);
    // A missing text is written as null.
    LedgerPayloadWriter& TextOrNull(std::string_view key, const std::optional<std::string>& value);
    LedgerPayloadWriter& Number(std::string_view key, const Norv::Base::Decimal& value);
    LedgerPayloadWriter& Number(std::string_view key, const std::optional<Norv::Base::Decimal>& value);
    LedgerPayloadWriter& Integer(std::string_view key, std::int64_t value);
    LedgerPayloadWriter& Boolean(std::string_view key, bool value);
    LedgerPayloadWriter& Time(std::string_view key, const std::optional<Norv::Base::Instant>& value);
    // Role names joined by a comma: "A,B".
    LedgerPayloadWriter& Roles(std::string_view key, std::span<const OrderRole> roles);

    template<Core::NamedEnum E>
    LedgerPayloadWriter& Name(std::string_view key, E value) {
        return Text(key, Core::EnumToString(value));
    }
    template<Core::NamedEnum E>
    LedgerPayloadWriter& NameOrNull(std::string_view key, const std::optional<E>& value) {
        if (!value) return Null(key);
        return Name(key, *value);
    }

    LedgerPayloadWriter& Null(std::string_view key);
    LedgerPayloadWriter& BeginObject(std::string_view key);
    LedgerPayloadWriter& EndObject();

    // The finished object; the writer is spent afterwards.
    std::string Finish();

    // JSON string content: backslash and double quote escaped, U+0000-U+001F as JSON escapes;
    // everything else as is, except that a byte sequence that is not UTF-8 becomes U+FFFD so
    // the payload stays valid JSON.
    static std::string Escape(std::string_view text);

private:
    void BeginMember(std::string_view key);

    std::string m_out;
    std::vector<bool> m_first;
};

} // namespace Norv::Vorerev::Engine
