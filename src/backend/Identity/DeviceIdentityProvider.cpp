/*
 * Works out a stable identity for this device and keeps it in memory once found. Get first asks
 * the seed reader, by default the machine id files: with a seed, id and fingerprint are hashed
 * from it and nothing is written to disk. Without one, the identity is read from the storage path,
 * or made at random and saved there. GetAsync hands the same Get to RunBlocking. A mutex guards
 * the cached value for short moments only, while a separate gate covers the slow work.
 */
#include "Norv/Vorerev/Auth/Identity/DeviceIdentityProvider.h"

#include "State/BlockingWork.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/PrivateFiles.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/Identity/DeviceIdentityFile.h"
#include "Norv/Vorerev/State/LocalAppData.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace Norv::Vorerev::Auth::Identity {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";
// An identity file is a few hundred bytes; anything far larger is not one.
constexpr std::streamsize MaxFileSize = 64 * 1024;

std::array<std::uint8_t, 32> Sha256(std::string_view text) {
    std::array<std::uint8_t, 32> digest{};
    // OpenSSL fills this in, but SHA-256 yields exactly the 32 bytes the array holds, so it needs
    // no check.
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw Norv::Base::InvalidOperationException("SHA-256 failed.");
    }
    return digest;
}

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // High half first, so 0x4F becomes "4f".
        text += HexDigits[bytes[i] >> 4];
        text += HexDigits[bytes[i] & 0x0F];
    }
    return text;
}

// Expects 32 digits without hyphens and cuts them 8-4-4-4-12. Fewer than 20 would make substr
// throw, and digits past the 32nd are dropped.
std::string Hyphenate(const std::string& digits) {
    return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" +
           digits.substr(16, 4) + "-" + digits.substr(20, 12);
}

// Changes A to Z only and ignores the locale, so text that is hashed afterwards comes out the same
// under any locale setting.
std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool IsHex(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The source is part of the hashed text, so one value under two sources gives two different
// hashes. Any change to this layout changes the ids derived from seeds and the fingerprints made
// from now on.
std::string HashInput(std::string_view source, std::string_view value) {
    std::string text(DeviceIdentityProvider::DerivationLabel);
    text += '\n';
    text += source;
    text += '\n';
    text += value;
    return text;
}

std::string NewRandomUuid() {
    std::array<std::uint8_t, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw Norv::Base::InvalidOperationException("The random generator failed.");
    }
    // The high half of byte 6 becomes 4, for a random UUID, and the top two bits of byte 8 become
    // 10, the standard variant: 0xA7 turns into 0x47, and 0xFF into 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Hyphenate(Hex(bytes.data(), bytes.size()));
}

std::string ErrnoText(int error) { return std::strerror(error); }

// One write may take fewer bytes than asked for, so the loop carries on from the first unwritten
// byte until all are out.
void WriteAll(int fd, const std::string& data, const std::string& path) {
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            // A signal came before any byte was written; the same range is tried again.
            if (errno == EINTR) continue;
            throw Norv::Base::IOException("Could not write '" + path + "': " + ErrnoText(errno));
        }
        written += static_cast<std::size_t>(n);
    }
}

} // namespace

// The machine id reader used here ignores the stop token; Get checks the token itself as soon as
// the reader returns.
DeviceIdentityProvider::DeviceIdentityProvider(std::shared_ptr<Norv::Base::ITimeProvider> clock)
    : DeviceIdentityProvider((std::filesystem::path(DefaultStorageDirectory()) / FileName).string(),
                             [](std::stop_token) { return ReadMachineIdSeed(); }, std::move(clock)) {}

DeviceIdentityProvider::DeviceIdentityProvider(std::string storagePath, SeedReader seedReader,
                                               std::shared_ptr<Norv::Base::ITimeProvider> clock)
    : m_path(std::move(storagePath)), m_seedReader(std::move(seedReader)), m_clock(std::move(clock)) {
    // The members are tested, not the parameters, which have been moved from by now.
    if (!m_seedReader) throw Norv::Base::ArgumentNullException("seedReader");
    if (!m_clock) throw Norv::Base::ArgumentNullException("clock");
}

std::string DeviceIdentityProvider::DefaultStorageDirectory() { return Norv::Vorerev::State::LocalAppData::Root(); }

// A cached identity is returned without starting any work. Otherwise the body captures this, so
// the provider must outlive the awaited task.
QCoro::Task<DeviceIdentity> DeviceIdentityProvider::GetAsync(std::stop_token token) {
    {
        std::lock_guard guard(m_cacheMutex);
        if (m_cached) {
            // co_return of an lvalue that is not a local moves it out; hand back a copy.
            DeviceIdentity copy = *m_cached;
            co_return copy;
        }
    }
    // Named locals: see RunBlocking.
    std::function<DeviceIdentity()> body = [this, token] { return Get(token); };
    Detail::RunBlocking<DeviceIdentity> work(std::move(body));
    co_return co_await work;
}

DeviceIdentity DeviceIdentityProvider::Get(std::stop_token token) {
    {
        std::lock_guard guard(m_cacheMutex);
        if (m_cached) return *m_cached;
    }
    // Held until the return, so callers that arrive together wait here while the first one does
    // the work.
    auto lease = m_gate.Acquire(token);
    {
        // Another caller may have filled the cache during the wait. Without this second look, each
        // waiter would repeat the seed read and the file work.
        std::lock_guard guard(m_cacheMutex);
        if (m_cached) return *m_cached;
    }
    const auto seed = m_seedReader(token);
    // The seed reader may not have looked at the token, so a stop is honoured here before anything
    // is created.
    Norv::Base::ThrowIfCancellationRequested(token);
    DeviceIdentity identity = seed ? CreateFromSeed(*seed) : ReadOrCreateStoredIdentity(token);
    std::lock_guard guard(m_cacheMutex);
    // Set only after success: if a step above throws, the cache stays empty and the next call
    // starts afresh.
    m_cached = identity;
    return identity;
}

std::optional<MachineIdentitySeed> DeviceIdentityProvider::ReadMachineIdSeed() {
    return ReadMachineIdSeed({"/etc/machine-id", "/var/lib/dbus/machine-id"});
}

// The first path that opens and holds more than white space wins. Missing, unreadable or blank
// files are passed over; if none is left, nullopt sends Get to the stored identity.
std::optional<MachineIdentitySeed> DeviceIdentityProvider::ReadMachineIdSeed(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::string value;
        std::array<char, 256> buffer{};
        in.read(buffer.data(), buffer.size());
        // A file shorter than the buffer leaves the stream in a failed state, so gcount, not the
        // stream, tells how much was read.
        value.assign(buffer.data(), static_cast<std::size_t>(in.gcount()));
        if (!Norv::Base::IsBlank(value)) {
            return MachineIdentitySeed{MachineIdSource, value};
        }
    }
    return std::nullopt;
}

// Trimming and lower-casing come first, so "ABC" with a line end and plain "abc" give the same
// identity. Id and fingerprint share one digest: the id uses its first 16 bytes, the fingerprint
// all 32.
DeviceIdentity DeviceIdentityProvider::CreateFromSeed(const MachineIdentitySeed& seed) {
    const std::string normalised = AsciiLower(Norv::Base::Trim(seed.Value));
    const std::string text = HashInput(seed.Source, normalised);
    return DeviceIdentity{CreateDeterministicGuid(text), Sha256Hex(text), seed.Source};
}

std::string DeviceIdentityProvider::CreateDeterministicGuid(std::string_view text) {
    auto digest = Sha256(text);
    // Marks the id as version 5, the name-based kind, so 0x3C becomes 0x5C. The digest is SHA-256,
    // not the SHA-1 of the standard's version 5, so an ordinary version 5 routine gives another
    // id.
    digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x50);
    digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);
    return Hyphenate(Hex(digest.data(), 16));
}

std::string DeviceIdentityProvider::Sha256Hex(std::string_view text) {
    const auto digest = Sha256(text);
    return Hex(digest.data(), digest.size());
}

// Takes 32 bare digits, or the 36-character hyphenated form with or without brackets, in either
// case, and returns lower case with hyphens. Anything else gives nullopt.
std::optional<std::string> DeviceIdentityProvider::CanonicalUuid(std::string_view text) {
    // White space only at the ends; anything inside fails the digit checks below.
    std::string_view value = Norv::Base::Trim(text);
    // 38 is the hyphenated form plus one pair of brackets. A mixed pair such as "{...)" keeps its
    // 38 characters and is refused by the length checks.
    if (value.size() == 38 && ((value.front() == '{' && value.back() == '}') ||
                               (value.front() == '(' && value.back() == ')'))) {
        value = value.substr(1, 36);
    }
    std::string digits;
    if (value.size() == 36) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            // The hyphens follow groups of 8, 4, 4 and 4 digits, hence 8, 8+1+4=13, 18 and 23; 32
            // digits remain for Hyphenate.
            const bool hyphenAt = i == 8 || i == 13 || i == 18 || i == 23;
            if (hyphenAt) {
                if (value[i] != '-') return std::nullopt;
            } else {
                if (!IsHex(value[i])) return std::nullopt;
                digits += value[i];
            }
        }
    } else if (value.size() == 32) {
        for (char c : value) {
            if (!IsHex(c)) return std::nullopt;
        }
        digits.assign(value);
    } else {
        return std::nullopt;
    }
    return Hyphenate(AsciiLower(digits));
}

DeviceIdentity DeviceIdentityProvider::ReadOrCreateStoredIdentity(std::stop_token token) {
    if (auto stored = TryReadStoredIdentity()) {
        return *stored;
    }
    const std::string id = NewRandomUuid();
    DeviceIdentity identity{id, Sha256Hex(HashInput(FallbackSource, id)), FallbackSource};
    // A failed write throws, so an identity that was not saved is neither returned nor cached; the
    // next run could not find it again.
    WriteStoredIdentity(identity, token);
    return identity;
}

// Nullopt makes the caller create a new identity and replace the file, so a damaged file does not
// stop the program.
std::optional<DeviceIdentity> DeviceIdentityProvider::TryReadStoredIdentity() const {
    try {
        std::ifstream in(m_path, std::ios::binary);
        if (!in) return std::nullopt;
        std::string text;
        std::array<char, 4096> buffer{};
        // The size is tested before each chunk, so at most one chunk beyond the limit is held. A
        // file of exactly 65536 bytes passes; one byte more is refused.
        while (in && static_cast<std::streamsize>(text.size()) <= MaxFileSize) {
            in.read(buffer.data(), buffer.size());
            text.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
        }
        if (static_cast<std::streamsize>(text.size()) > MaxFileSize || in.bad()) return std::nullopt;
        const auto file = AuthJsonContext::DeserializeText<DeviceIdentityFile>(text);
        if (!file || !file->DeviceId || Norv::Base::IsBlank(file->Fingerprint)) return std::nullopt;
        // The id becomes a header value: only the canonical form leaves this function.
        auto id = CanonicalUuid(*file->DeviceId);
        if (!id) return std::nullopt;
        // A missing or blank source is filled in, while a missing id or fingerprint has already
        // rejected the file.
        return DeviceIdentity{*id, AsciiLower(*file->Fingerprint),
                              Norv::Base::IsBlank(file->Source) ? std::string(FallbackSource) : *file->Source};
    } catch (const std::exception&) {
        return std::nullopt;  // unreadable or malformed: counts as none
    }
}

// Writes a temporary file beside the target and renames it over the old one. Staying in one
// directory keeps the rename on one file system, where it replaces in a single step; a failure
// before it leaves the old file as it was.
void DeviceIdentityProvider::WriteStoredIdentity(const DeviceIdentity& identity, std::stop_token token) const {
    const std::filesystem::path target(m_path);
    if (target.has_parent_path()) {
        Norv::Vorerev::State::LocalAppData::EnsurePrivateDirectory(target.parent_path());
    }
    const DeviceIdentityFile record{identity.DeviceId, identity.Fingerprint, identity.Source,
                                    m_clock->GetUtcNow().ToUniversal()};
    const std::string json = AuthJsonContext::Serialize(record);

    // O_EXCL below refuses a name that exists, so each attempt gets a random one.
    std::string unique = NewRandomUuid();
    std::erase(unique, '-');
    const std::string temporary = m_path + "." + unique + ".tmp";
    // The last point where a stop is noticed; from here on the write runs to its end or fails.
    Norv::Base::ThrowIfCancellationRequested(token);
    // Created new and owner-only; a reader never sees a half-written identity file.
    Norv::Base::FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.Get() < 0) {
        throw Norv::Base::IOException("Could not create '" + temporary + "': " + ErrnoText(errno));
    }
    WriteAll(fd.Get(), json, temporary);
    // The content must reach the disk before the rename does, or a crash could leave the final
    // name on an empty file.
    if (::fsync(fd.Get()) != 0) {
        throw Norv::Base::IOException("Could not flush '" + temporary + "': " + ErrnoText(errno));
    }
    // Release gives up ownership first, so the destructor does not close the same number again.
    // The result is checked because close can report a late write error.
    const int closed = ::close(fd.Release());
    if (closed != 0) {
        throw Norv::Base::IOException("Could not close '" + temporary + "': " + ErrnoText(errno));
    }
    if (::rename(temporary.c_str(), m_path.c_str()) != 0) {
        throw Norv::Base::IOException("Could not replace '" + m_path + "': " + ErrnoText(errno));
    }
}

} // namespace Norv::Vorerev::Auth::Identity
