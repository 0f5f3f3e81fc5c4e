/*
 * Hashes a file with OpenSSL and checks the result against an expected digest text.
 * FileMatchesSha256 first validates that text with IsSha256Text, then compares it with the
 * lower-case output of Sha256OfFile. A malformed digest therefore gives false without the file
 * being opened, while a file that cannot be read throws an IOException instead of counting as a
 * mismatch.
 */
#include "Norv/Vorerev/App/Updater/Sha256File.h"

#include "Norv/Base/Exceptions.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>

namespace Norv::Vorerev::App::Updater {

std::string Sha256OfFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw Norv::Base::IOException("Cannot read '" + file.string() + "'.");
    }
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw Norv::Base::IOException("SHA-256 is not available.");
    }
    std::array<char, 64 * 1024> buffer{};
    // The last read usually comes up short and sets both eof and fail, so gcount decides what is
    // hashed and the loop then ends. An empty file adds nothing and yields the digest of zero
    // bytes.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize read = in.gcount();
        if (read > 0 && EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(read)) != 1) {
            throw Norv::Base::IOException("SHA-256 of '" + file.string() + "' failed.");
        }
    }
    // Reaching the end sets fail too, so only bad tells a real read error from a normal finish.
    if (in.bad()) {
        throw Norv::Base::IOException("Cannot read '" + file.string() + "'.");
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        throw Norv::Base::IOException("SHA-256 of '" + file.string() + "' failed.");
    }
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: the byte 0xAF gives index 10, 'a', then index 15, 'f'.
        text += Hex[digest[i] >> 4];
        text += Hex[digest[i] & 0x0F];
    }
    return text;
}

bool IsSha256Text(std::string_view text) noexcept {
    if (text.size() != 64) {
        return false;
    }
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

bool FileMatchesSha256(const std::filesystem::path& file, std::string_view expected) {
    if (!IsSha256Text(expected)) {
        return false;
    }
    const std::string actual = Sha256OfFile(file);
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // The check above guarantees 64 characters, as many as a SHA-256 in hex, so the index
        // stays in range.
        char c = expected[i];
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != actual[i]) {
            return false;
        }
    }
    return true;
}

} // namespace Norv::Vorerev::App::Updater
