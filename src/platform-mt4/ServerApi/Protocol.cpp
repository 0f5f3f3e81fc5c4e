/*
 * Defines the wire format: framing, JSON parsing, typed reading of members, and the hashing used
 * at login. Incoming bodies go through a SAX builder that limits nesting and keeps fractional
 * numbers as text, and the Read functions then check type and range, throwing a ProtocolError on a
 * mismatch. Prices and amounts pass as decimal text or integers, which avoids binary rounding in
 * JSON. For login, a key is derived from salt and password and then used to sign the server's
 * nonce.
 */
#include "VorerevAPI/MT4Server/Protocol.h"

#include "VorerevAPI/MT4Server/ServerException.h"

#include "Norv/Base/JsonNesting.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <limits>
#include <vector>

namespace VorerevAPI::MT4Server::Protocol {

using Norv::Base::Decimal;

namespace {

// Being noreturn lets functions such as ReadDecimal end with a call to it and no return value.
[[noreturn]] void Bad(const std::string& what) {
    throw ServerException("Protocol error: " + what, ServerErrorCode::ProtocolError);
}

// Builds a json value from parser events; numbers with a fraction keep their text as a string.
class Builder final : public nlohmann::json_sax<Json> {
public:
    bool null() override { return Put(Json(nullptr)); }
    bool boolean(bool value) override { return Put(Json(value)); }
    bool number_integer(number_integer_t value) override { return Put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Put(Json(value)); }
    // The double computed by the parser is dropped and the source text kept: 1.10 is stored as the
    // string "1.10", which ReadDecimal can parse exactly.
    bool number_float(number_float_t, const string_t& text) override { return Put(Json(text)); }
    bool string(string_t& value) override { return Put(Json(value)); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return Open(Json::object()); }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(Json::array()); }
    bool end_array() override { return Close(); }
    bool key(string_t& name) override {
        // Kept until the value event that follows. A nested object may overwrite it, but by then
        // that object is already attached to its parent.
        m_key = name;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    // Moves the tree out, so it can be taken only once.
    Json Result() { return std::move(m_root); }
    bool TooDeep() const noexcept { return m_tooDeep; }

private:
    // Adds a finished value to the innermost open container, or makes it the root if none is open.
    bool Put(Json value) {
        if (m_stack.empty()) {
            m_root = std::move(value);
            return true;
        }
        Json& top = *m_stack.back();
        if (top.is_array()) {
            top.push_back(std::move(value));
        } else {
            // A repeated key replaces the earlier value, so the last one wins.
            top[m_key] = std::move(value);
        }
        return true;
    }
    bool Open(Json value) {
        // Tested before the container is added; returning false makes the parser stop, and the
        // flag lets ParseBody tell this from a syntax error.
        if (m_stack.size() >= Norv::Base::MaxJsonNesting) {
            m_tooDeep = true;
            return false;
        }
        if (m_stack.empty()) {
            m_root = std::move(value);
            m_stack.push_back(&m_root);
            return true;
        }
        Json& top = *m_stack.back();
        Json* child = nullptr;
        if (top.is_array()) {
            top.push_back(std::move(value));
            child = &top.back();
        } else {
            top[m_key] = std::move(value);
            // The pointer stays valid while the child is open, because until Close pops it new
            // values go into the child or its descendants and never into this parent.
            child = &top[m_key];
        }
        m_stack.push_back(child);
        return true;
    }
    bool Close() {
        m_stack.pop_back();
        return true;
    }

    Json m_root;
    // The path of open containers from the root to the innermost one. The pointers refer into
    // m_root.
    std::vector<Json*> m_stack;
    std::string m_key;
    bool m_tooDeep = false;
};

} // namespace

std::string ToHex(const std::uint8_t* data, std::size_t size) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text.push_back(Digits[data[i] >> 4]);
        text.push_back(Digits[data[i] & 0x0F]);
    }
    return text;
}

std::string ToHex(const std::vector<std::uint8_t>& bytes) { return ToHex(bytes.data(), bytes.size()); }

// Accepts both letter cases. An odd length or a non-hex character gives nullopt, while empty text
// gives an empty vector, so the two results must be told apart.
std::optional<std::vector<std::uint8_t>> FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<std::uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = nibble(hex[i]);
        const int low = nibble(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

std::vector<std::uint8_t> RandomBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    // RAND_bytes reports success only with 1; anything else throws, so unfilled bytes are not
    // returned as random ones.
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        throw ServerException("Random number generator failed.");
    }
    return bytes;
}

// Hashes the salt followed by the password with SHA-256. The order is part of the protocol: both
// ends must use the same one to get the same key.
std::vector<std::uint8_t> DeriveKey(const std::vector<std::uint8_t>& salt, std::string_view password) {
    std::vector<std::uint8_t> input(salt);
    input.insert(input.end(), password.begin(), password.end());
    std::vector<std::uint8_t> key(SHA256_DIGEST_LENGTH);
    SHA256(input.data(), input.size(), key.data());
    // The buffer holds the password. OPENSSL_cleanse is used because a compiler may drop an
    // ordinary clear of memory that is about to be freed.
    OPENSSL_cleanse(input.data(), input.size());
    return key;
}

std::string ComputeProof(const std::vector<std::uint8_t>& key, int login, std::string_view nonceHex) {
    std::string message(AuthContext);
    message += std::to_string(login);
    // The separator keeps the fields apart: without it login 12 with nonce "3a" and login 1 with
    // nonce "23a" would sign the same text. The nonce is signed as hex text, not decoded.
    message += '|';
    message += nonceHex;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &length) == nullptr) {
        throw ServerException("HMAC computation failed.");
    }
    return ToHex(mac, length);
}

// Lengths are compared first because CRYPTO_memcmp reads a.size() bytes from both. Its running
// time does not depend on where the first difference is.
bool ProofsEqual(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string EncodeFrame(const Json& message) {
    // The dump throws if a string in the message is not valid UTF-8, so no frame is produced then.
    const std::string body = message.dump();
    const auto size = static_cast<std::uint32_t>(body.size());
    std::string frame;
    frame.reserve(HeaderBytes + body.size());
    // The length goes first, high byte first: a body of 70000 bytes starts with 00 01 11 70. It
    // counts the body only, not the header.
    frame.push_back(static_cast<char>((size >> 24) & 0xFF));
    frame.push_back(static_cast<char>((size >> 16) & 0xFF));
    frame.push_back(static_cast<char>((size >> 8) & 0xFF));
    frame.push_back(static_cast<char>(size & 0xFF));
    frame += body;
    return frame;
}

Json ParseBody(std::string_view body) {
    Builder builder;
    // The last argument makes the parse strict, so anything but whitespace after the first value
    // is an error.
    const bool ok = Json::sax_parse(body.begin(), body.end(), &builder, Json::input_format_t::json, true);
    // Tested before ok, since excessive nesting also makes the parse fail and would otherwise be
    // reported as malformed JSON.
    if (builder.TooDeep()) {
        Bad("a frame nests deeper than " + std::to_string(Norv::Base::MaxJsonNesting) + " levels");
    }
    if (!ok) {
        Bad("malformed JSON frame");
    }
    Json result = builder.Result();
    if (!result.is_object()) {
        Bad("a frame must hold one JSON object");
    }
    return result;
}

std::string DecimalText(const Decimal& value) { return value.ToString(); }

Decimal ReadDecimal(const Json& value) {
    if (value.is_string()) {
        if (auto parsed = Decimal::TryParse(value.get_ref<const std::string&>())) {
            return *parsed;
        }
        Bad("not a decimal: " + value.get<std::string>());
    }
    if (value.is_number_integer()) {
        // Non-negative integers are parsed as unsigned, so reading them as uint64 keeps values
        // above the signed 64-bit maximum.
        return value.is_number_unsigned() ? Decimal(value.get<std::uint64_t>()) : Decimal(value.get<std::int64_t>());
    }
    Bad("a decimal must be text or an integer");
}

double ReadDouble(const Json& value) { return ReadDecimal(value).ToDouble(); }

std::string DoubleText(double value) {
    // Only NaN differs from itself, so the first test catches it; the other two catch the
    // infinities.
    if (!(value == value) || value == std::numeric_limits<double>::infinity() ||
        value == -std::numeric_limits<double>::infinity()) {
        throw ServerException("Invalid number.", ServerErrorCode::InvalidRequest);
    }
    return Decimal::FromDouble(value).ToString();
}

std::int64_t TimeValue(const Norv::Base::Instant& time) { return time.UtcTicks(); }

Norv::Base::Instant ReadTime(const Json& value) {
    if (!value.is_number_integer()) {
        Bad("a time must be an integer");
    }
    try {
        return Norv::Base::Instant::FromUtcTicks(value.get<std::int64_t>());
    } catch (const std::exception&) {
        // A range failure becomes a protocol error, so callers see the same kind of exception as
        // for a wrong type.
        Bad("time out of range");
    }
}

// The returned reference points into the given object and must not outlive it, so a temporary must
// not be passed if the result is kept.
const Json& Member(const Json& object, std::string_view name) {
    if (!object.is_object()) {
        Bad("expected an object");
    }
    auto it = object.find(name);
    if (it == object.end()) {
        Bad("missing member '" + std::string(name) + "'");
    }
    return *it;
}

int ReadInt(const Json& object, std::string_view name) {
    const Json& value = Member(object, name);
    if (!value.is_number_integer()) {
        Bad("member '" + std::string(name) + "' must be an integer");
    }
    // Read as 64 bits first, so 3000000000 is refused as out of range instead of wrapping to a
    // negative int.
    const auto number = value.get<std::int64_t>();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        Bad("member '" + std::string(name) + "' is out of range");
    }
    return static_cast<int>(number);
}

std::string ReadString(const Json& object, std::string_view name) {
    const Json& value = Member(object, name);
    if (!value.is_string()) {
        Bad("member '" + std::string(name) + "' must be text");
    }
    return value.get<std::string>();
}

} // namespace VorerevAPI::MT4Server::Protocol
