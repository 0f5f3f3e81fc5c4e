/*
 * Searches logs and exception texts for a leaked key and proves which key a protector works under.
 * The leak check gathers every message as text and looks in each for the key's encodings, which
 * the small encoders here produce. The key proof lets a second protector, built on a scratch key
 * file, open what the first one sealed. Nothing is kept between calls.
 */
#pragma once

#include "CredentialsTestSupport.h"

#include "Norv/Base/LogEntry.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/Credentials/AesGcmDataProtector.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <exception>
#include <string>
#include <vector>

namespace Norv::Vorerev::Credentials::Testing {

inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : bytes) {
        // High half first, so 0xAF becomes "af".
        text += Digits[byte >> 4];
        text += Digits[byte & 0x0F];
    }
    return text;
}

inline std::string Base64Text(const std::vector<std::uint8_t>& bytes) {
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Packs up to three bytes into 24 bits, with zeros for those past the end. The single byte
        // 0x4D gives 0x4D0000, whose first two six-bit groups are 19 and 16, so the text is
        // "TQ==".
        const unsigned chunk = (bytes[i] << 16) | ((i + 1 < bytes.size() ? bytes[i + 1] : 0) << 8) |
                               (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        text += Alphabet[(chunk >> 18) & 63];
        text += Alphabet[(chunk >> 12) & 63];
        text += i + 1 < bytes.size() ? Alphabet[(chunk >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? Alphabet[chunk & 63] : '=';
    }
    return text;
}

inline std::string ExceptionText(const std::exception_ptr& error) {
    // std::rethrow_exception must not be given a null pointer, so an entry without an exception
    // yields empty text.
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return {};
    }
}

// No trace of the key in what was logged or thrown: raw, hexadecimal or Base64.
inline ::testing::AssertionResult KeyNowhereIn(const std::vector<std::uint8_t>& key,
                                               const std::vector<Norv::Base::LogEntry>& entries,
                                               const std::vector<std::string>& thrown = {}) {
    std::vector<std::string> texts = thrown;
    for (const auto& entry : entries) {
        texts.push_back(entry.Message);
        texts.push_back(ExceptionText(entry.Exception));
    }
    const std::string raw(key.begin(), key.end());
    // A 32-byte key takes 44 Base64 characters, the last one padding. The first 40 encode its
    // first 30 bytes alone, so they still match where the padding was dropped or other data
    // follows directly. Empty forms are skipped below because every text contains the empty
    // string.
    const std::string forms[] = {raw, Hex(key), Base64Text(key), Base64Text(key).substr(0, 40)};
    for (const std::string& text : texts)
        for (const std::string& form : forms)
            if (!form.empty() && text.find(form) != std::string::npos)
                return ::testing::AssertionFailure() << "the key appears in: " << text;
    return ::testing::AssertionSuccess();
}

// Whether protector works under exactly this key: a value it protects opens under a protector
// of the key file alone holding that key.
inline ::testing::AssertionResult ProtectsUnder(IDataProtector& protector, const std::vector<std::uint8_t>& key) {
    if (key.size() != AesGcmDataProtector::KeySize) return ::testing::AssertionFailure() << "not a key";
    Norv::Testing::TempDir scratch("norv-key-probe");
    WriteAllBytes(scratch / "probe.key", std::string(key.begin(), key.end()));
    AesGcmDataProtector probe((scratch / "probe.key").string());
    try {
        // Sealing and opening go through different objects, so success needs the same key in both.
        // An exception from either side becomes a failed assertion with its text.
        const auto opened = probe.Unprotect(protector.Protect(Bytes("probe")));
        if (opened == Bytes("probe")) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "opened to something else";
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << e.what();
    }
}

inline std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    const std::string text = ReadAllBytes(path);
    return {text.begin(), text.end()};
}

} // namespace Norv::Vorerev::Credentials::Testing
