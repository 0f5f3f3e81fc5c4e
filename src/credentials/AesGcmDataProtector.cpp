/*
 * Encrypts and authenticates byte strings with AES-256-GCM under one key, which is found on first
 * use and then held in memory. Protect and Unprotect both go through Key(), which looks under a
 * mutex in the key store, when one is given, and in a private key file. ResolveWithKeyStore
 * settles what happens when the two disagree or one of them cannot answer; UseKeyFile covers the
 * case of the file alone. A key that may still exist somewhere is not replaced by a new one: the
 * call throws instead, and the next call looks again.
 */
#include "Norv/Vorerev/Credentials/AesGcmDataProtector.h"

#include "SecretBuffer.h"
#include "Norv/Base/PrivateFiles.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Vorerev/Credentials/CryptographicException.h"
#include "Norv/Vorerev/Credentials/DataProtectorLogEvents.h"
#include "Norv/Vorerev/Credentials/ProtectionKeyUnavailableException.h"
#include "Norv/Vorerev/State/LocalAppData.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Norv::Vorerev::Credentials {

namespace {

using Norv::Base::IOException;

[[noreturn]] void ThrowIo(const std::string& what, const std::string& path, int error) {
    throw IOException(what + " '" + path + "': " + std::strerror(error));
}

// Frees the context on every way out, throws included; EVP_CIPHER_CTX_free also clears the key
// material held inside it.
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

CipherContext NewContext() {
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) throw CryptographicException("The cipher context could not be created.");
    return context;
}

using Norv::Base::FileDescriptor;

// Only these three states let the caller go on. A link, a foreign owner or a read error throws
// from TryLoadKey instead, so it is not mistaken for a missing key.
enum class KeyFileState { Absent, Loaded, Damaged };

void RandomBytes(std::uint8_t* target, std::size_t count) {
    // RAND_bytes returns 1 only on success. Any other result throws, so a buffer that was not
    // filled never serves as a key or nonce.
    if (RAND_bytes(target, static_cast<int>(count)) != 1)
        throw CryptographicException("The random generator failed.");
}

// Reads the key file. Refuses anything but a regular file of the current user, and narrows a
// mode that lets others read it. A file of the wrong length is damaged: its bytes are no key.
KeyFileState TryLoadKey(const std::string& path, std::array<std::uint8_t, AesGcmDataProtector::KeySize>& key,
                        std::size_t* damagedLength = nullptr) {
    // O_NOFOLLOW makes the open fail with ELOOP when the last part of the path is a symbolic link,
    // and O_CLOEXEC keeps the descriptor out of programs started by exec.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.Get() < 0) {
        if (errno == ENOENT) return KeyFileState::Absent;
        if (errno == ELOOP) throw IOException("The data-protection key file '" + path + "' is a symbolic link.");
        ThrowIo("Unable to open the data-protection key file", path, errno);
    }
    struct stat info{};
    // The checks ask the open descriptor, not the path, so they describe the very file that is
    // read below even if the name is given to another file meanwhile.
    if (::fstat(file.Get(), &info) != 0) ThrowIo("Unable to inspect the data-protection key file", path, errno);
    if (!S_ISREG(info.st_mode)) throw IOException("The data-protection key file '" + path + "' is not a regular file.");
    if (info.st_uid != ::geteuid())
        throw IOException("The data-protection key file '" + path + "' is not owned by the current user.");
    // 077 covers the group and other bits: mode 0644 leaves 044 and is narrowed to 0600, while
    // 0600 leaves 0 and is not touched.
    if ((info.st_mode & 077) != 0 && ::fchmod(file.Get(), 0600) != 0)
        ThrowIo("Unable to restrict the data-protection key file", path, errno);

    // One byte more than a key, so that a file that is too long shows itself: with a 32-byte key,
    // a 100-byte file stops the loop at 33, which is not 32.
    std::array<std::uint8_t, AesGcmDataProtector::KeySize + 1> buffer{};
    std::size_t total = 0;
    // A read may return fewer bytes than asked for, so the loop goes on until the buffer is full
    // or a count of 0 marks the end of the file.
    while (total < buffer.size()) {
        ssize_t count = ::read(file.Get(), buffer.data() + total, buffer.size() - total);
        if (count < 0) {
            if (errno == EINTR) continue;
            OPENSSL_cleanse(buffer.data(), buffer.size());
            ThrowIo("Unable to read the data-protection key file", path, errno);
        }
        if (count == 0) break;
        total += static_cast<std::size_t>(count);
    }
    if (total != AesGcmDataProtector::KeySize) {
        OPENSSL_cleanse(buffer.data(), buffer.size());
        // Reports the size from fstat, because total stops one byte past the key length and would
        // understate a longer file.
        if (damagedLength != nullptr) *damagedLength = static_cast<std::size_t>(info.st_size);
        return KeyFileState::Damaged;
    }
    // The caller's array is written only here, so Absent and Damaged leave it as it was.
    std::memcpy(key.data(), buffer.data(), key.size());
    OPENSSL_cleanse(buffer.data(), buffer.size());
    return KeyFileState::Loaded;
}

void WriteAll(int fd, const std::uint8_t* data, std::size_t size, const std::string& path) {
    // A write may take only part of the data; pointer and size move on together until nothing is
    // left.
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            ThrowIo("Unable to write the data-protection key file", path, errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Makes a rename or unlink in the directory last through a power loss. It is a best effort: the
// change itself has already happened, so failures are ignored. A bare file name has an empty
// parent, which means the current directory.
void SyncDirectory(const std::filesystem::path& directory) noexcept {
    int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes a new key to a temporary file of its own and moves it to its name without replacing
// anything: when another process got there first, false, and the caller reads that key.
bool TryPublishKey(const std::string& path, const std::array<std::uint8_t, AesGcmDataProtector::KeySize>& key) {
    std::array<std::uint8_t, 8> suffix{};
    RandomBytes(suffix.data(), suffix.size());
    // The temporary file lies beside the final one, so the move stays within one directory.
    // Process id and random digits keep the names of concurrent writers apart.
    std::string temporary = path + ".tmp-" + std::to_string(::getpid()) + "-";
    static constexpr char Hex[] = "0123456789abcdef";
    for (std::uint8_t byte : suffix) {
        // Each byte gives two digits, high half first: 0xA7 becomes "a7".
        temporary += Hex[byte >> 4];
        temporary += Hex[byte & 0x0F];
    }

    // O_EXCL refuses a name that already exists, and mode 0600 applies from creation on, so the
    // key bytes are at no moment readable by other users.
    FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.Get() < 0) ThrowIo("Unable to create the data-protection key file", temporary, errno);
    try {
        WriteAll(file.Get(), key.data(), key.size(), temporary);
        // The bytes must reach the disk before the file gets its final name; otherwise a crash
        // could leave a short file there, which would later load as Damaged.
        if (::fsync(file.Get()) != 0) ThrowIo("Unable to write the data-protection key file", temporary, errno);
        // Release gives up ownership first, so the descriptor is not closed a second time. The
        // result counts, since close can report a write error that came late.
        if (::close(file.Release()) != 0) ThrowIo("Unable to write the data-protection key file", temporary, errno);
        int error = Norv::Base::TryMoveWithoutReplacing(temporary, path);
        if (error == EEXIST) {
            ::unlink(temporary.c_str());
            return false;
        }
        if (error != 0) ThrowIo("Unable to create the data-protection key file", path, error);
    } catch (...) {
        ::unlink(temporary.c_str());
        // The temporary file holds key bytes, so it is removed on every failure after its
        // creation.
        throw;
    }
    SyncDirectory(std::filesystem::path(path).parent_path());
    return true;
}

} // namespace

// Only stores its parts; no key is looked for until the first Protect or Unprotect. The key store
// and the vault check may both be empty, and a missing logger becomes a null logger, so m_logger
// is used without a test.
AesGcmDataProtector::AesGcmDataProtector(std::string keyFilePath, AesGcmDataProtectorEnvironment environment)
    : m_keyFilePath(std::move(keyFilePath)),
      m_keyStore(std::move(environment.KeyStore)),
      m_holdsProtectedData(std::move(environment.HoldsProtectedData)),
      m_logger(environment.Logger ? std::move(environment.Logger) : Norv::Base::NullLogger()) {
    if (m_keyFilePath.empty()) throw Norv::Base::ArgumentException("A key file path is required.", "keyFilePath");
}

// OPENSSL_cleanse is used because a plain memset on an object about to die may be optimised away.
AesGcmDataProtector::~AesGcmDataProtector() { OPENSSL_cleanse(m_key.data(), m_key.size()); }

std::string AesGcmDataProtector::DefaultKeyFilePath() {
    return (std::filesystem::path(Norv::Vorerev::State::LocalAppData::Root()) / KeyFileName).string();
}

// The reference is used after the lock is released. That holds because m_key is not written again
// once m_haveKey is set; code that changes the key later would need another contract. The mutex
// orders threads of this process only, and other processes are dealt with by TryPublishKey.
const AesGcmDataProtector::KeyBytes& AesGcmDataProtector::Key() {
    std::lock_guard lock(m_mutex);
    if (m_haveKey) return m_key;

    const std::filesystem::path parent = std::filesystem::path(m_keyFilePath).parent_path();
    if (!parent.empty()) Norv::Vorerev::State::LocalAppData::EnsurePrivateDirectory(parent);

    if (m_keyStore) {
        ResolveWithKeyStore();
    } else {
        UseKeyFile(true, "there is no data-protection key file '" + m_keyFilePath + "'");
    }
    return m_key;
}

// Copies KeySize bytes unchecked, so the caller must have verified the length, and must hold the
// mutex through Key().
void AesGcmDataProtector::Adopt(const std::uint8_t* key) {
    std::memcpy(m_key.data(), key, KeySize);
    m_haveKey = true;
}

// Reads file and store before changing either, then decides by the store's answer. Each return
// leaves a key adopted; the other ways out throw.
void AesGcmDataProtector::ResolveWithKeyStore() {
    KeyBytes fileKey{};
    // Wipes the local copy of the file's key on every way out, including the throws below.
    struct CleanseFileKey {
        KeyBytes& Bytes;
        ~CleanseFileKey() { OPENSSL_cleanse(Bytes.data(), Bytes.size()); }
    } cleanseFileKey{fileKey};
    std::size_t damagedLength = 0;
    const KeyFileState fileState = TryLoadKey(m_keyFilePath, fileKey, &damagedLength);
    const bool haveFile = fileState == KeyFileState::Loaded;
    const bool damaged = fileState == KeyFileState::Damaged;
    const std::string store = m_keyStore->Name();

    KeyStoreResult read = m_keyStore->Read();
    // Stored answers a write, not a read, and a key of the wrong length cannot be used. Both
    // become Refused, so the Found case may read KeySize bytes without a check, and no new key is
    // made beside whatever the store holds.
    if ((read.Outcome == KeyStoreOutcome::Found && read.Key.size() != KeySize) || read.Outcome == KeyStoreOutcome::Stored)
        read = KeyStoreResult(KeyStoreOutcome::Refused, store + " holds no usable key for this folder");

    switch (read.Outcome) {
    case KeyStoreOutcome::Found:
        if (damaged) {
            // The store's key is the one; the damaged file's bytes are kept aside, not deleted.
            Adopt(read.Key.data());
            SetAsideDamagedKeyFile(damagedLength, store);
            return;
        }
        if (!haveFile) {
            Adopt(read.Key.data());
            m_logger->LogInformation(DataProtectorLogEvents::KeyInKeyStore(), "Data-protection key kept in {Store}.",
                                     store);
        } else if (CRYPTO_memcmp(fileKey.data(), read.Key.data(), KeySize) == 0) {
            // A move into the store that ended before the file was removed.
            Adopt(read.Key.data());
            RemoveKeyFile();
            m_logger->LogInformation(DataProtectorLogEvents::KeyInKeyStore(), "Data-protection key kept in {Store}.",
                                     store);
        } else {
            // The file goes only after the store has read back equal, so a file that differs
            // is the newer key: nothing is overwritten or removed.
            Adopt(fileKey.data());
            WarnKeyFileInUse(store + " holds a different key for this folder; both are kept");
        }
        return;

    // The store works but has no key. The file's key, or a new one when there is no file, is
    // offered to it; the file remains the fallback.
    case KeyStoreOutcome::NotFound: {
        KeyBytes candidate{};
        struct CleanseCandidate {
            KeyBytes& Bytes;
            ~CleanseCandidate() { OPENSSL_cleanse(Bytes.data(), Bytes.size()); }
        } cleanseCandidate{candidate};
        if (damaged) DamagedKeyUnavailable(damagedLength);
        if (haveFile) {
            candidate = fileKey;
        } else {
            // Comes before the random bytes: this throws when the vault holds data, since a new
            // key could not open it.
            RefuseNewKeyWhileDataIsKept("the key is neither in " + store + " nor in '" + m_keyFilePath + "'");
            RandomBytes(candidate.data(), candidate.size());
        }

        std::string reason;
        KeyStoreResult write = m_keyStore->Write(candidate);
        if (write.Outcome == KeyStoreOutcome::Stored) {
            // A reported success is not enough. The key is read back and compared, because the key
            // file is removed next and may be the only other copy.
            KeyStoreResult back = m_keyStore->Read();
            // The size is tested before CRYPTO_memcmp, which reads KeySize bytes from both sides
            // in a time that does not depend on where they differ.
            if (back.Outcome == KeyStoreOutcome::Found && back.Key.size() == KeySize &&
                CRYPTO_memcmp(back.Key.data(), candidate.data(), KeySize) == 0) {
                Adopt(candidate.data());
                if (haveFile) {
                    RemoveKeyFile();
                    m_logger->LogInformation(DataProtectorLogEvents::KeyMovedToKeyStore(),
                                             "Data-protection key moved from '{Path}' into {Store}.", m_keyFilePath,
                                             store);
                }
                m_logger->LogInformation(DataProtectorLogEvents::KeyInKeyStore(), "Data-protection key kept in {Store}.",
                                         store);
                return;
            }
            reason = "the key stored in " + store + " did not read back equal (" + back.Detail + ")";
        } else {
            reason = store + " did not take the key (" + write.Detail + ")";
        }

        // The store did not keep the key, so the order is: the existing file's key, then an error
        // if the store is locked, and last the candidate published as a new key file.
        if (haveFile) {
            Adopt(fileKey.data());
        } else if (write.Outcome == KeyStoreOutcome::Locked) {
            // A locked keyring may hold a key it does not show; a new one would split the two.
            Unavailable("The data-protection key cannot be made: " + write.Detail +
                        ". Unlock the keyring and try again.");
        } else if (!TryPublishKey(m_keyFilePath, candidate)) {
            // Another process made the key file meanwhile: its key is the one.
            UseKeyFile(false, "the data-protection key file '" + m_keyFilePath + "' vanished");
            WarnKeyFileInUse(reason);
            return;
        } else {
            // The candidate is taken into use only after it stands in the key file, so no value is
            // protected under a key that was never saved.
            Adopt(candidate.data());
        }
        WarnKeyFileInUse(reason);
        return;
    }

    case KeyStoreOutcome::Locked:
    case KeyStoreOutcome::Refused:
        // The store may hold a key that it will not show. An intact key file still serves for this
        // run; without one the call fails.
        if (damaged) DamagedKeyUnavailable(damagedLength);
        if (!haveFile) {
            Unavailable(read.Outcome == KeyStoreOutcome::Locked
                            ? "The data-protection key cannot be read: " + read.Detail +
                                  ". Unlock the keyring and try again; no new key is made, because secrets "
                                  "protected by the existing one would become unreadable."
                            : "The data-protection key cannot be read: " + read.Detail +
                                  ". No new key is made, because secrets protected by the existing one would "
                                  "become unreadable.");
        }
        Adopt(fileKey.data());
        WarnKeyFileInUse(read.Detail);
        return;

    case KeyStoreOutcome::Unavailable:
    // Stored was turned into Refused above, so only Unavailable leads on to the code after the
    // switch.
    case KeyStoreOutcome::Stored:
        break;
    }

    // No store answers: the key file, as on a machine without one.
    if (damaged) DamagedKeyUnavailable(damagedLength);
    if (haveFile) Adopt(fileKey.data());
    else UseKeyFile(true, read.Detail + " and there is no key file '" + m_keyFilePath + "'");
    WarnKeyFileInUse(read.Detail);
}

// The key file's key; when there is none and mayCreate, a new one published there.
void AesGcmDataProtector::UseKeyFile(bool mayCreate, const std::string& unavailableReason) {
    // A lost race means the other key is now in place; a key file that vanishes again between
    // the attempts is a sign of interference, and the loop gives up.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::size_t damagedLength = 0;
        // Loads straight into m_key; the key counts only once m_haveKey is set.
        const KeyFileState state = TryLoadKey(m_keyFilePath, m_key, &damagedLength);
        if (state == KeyFileState::Loaded) {
            m_haveKey = true;
            return;
        }
        if (state == KeyFileState::Damaged) DamagedKeyUnavailable(damagedLength);
        // With mayCreate false there is a single look at the file, and its absence ends in the
        // IOException below.
        if (!mayCreate) break;
        RefuseNewKeyWhileDataIsKept(unavailableReason);
        KeyBytes fresh{};
        try {
            RandomBytes(fresh.data(), fresh.size());
            // On false, m_haveKey stays unset and the loop comes round: attempt 0 finds no file
            // and loses the race, attempt 1 loads the winner's key.
            if (TryPublishKey(m_keyFilePath, fresh)) {
                m_key = fresh;
                m_haveKey = true;
            }
        } catch (...) {
            OPENSSL_cleanse(fresh.data(), fresh.size());
            throw;
        }
        // The local copy is wiped here and in the catch block, so neither success, a lost race nor
        // a throw leaves it on the stack.
        OPENSSL_cleanse(fresh.data(), fresh.size());
        if (m_haveKey) return;
    }
    throw IOException("The data-protection key file '" + m_keyFilePath + "' could not be created or read.");
}

void AesGcmDataProtector::RefuseNewKeyWhileDataIsKept(const std::string& reason) {
    // Without a vault check a new key is allowed. The first test also keeps an empty function from
    // being called.
    if (!m_holdsProtectedData || !m_holdsProtectedData()) return;
    Unavailable("The data-protection key cannot be found: " + reason +
                ", while the credential vault holds secrets protected by it. No new key is made, because those "
                "secrets would become unreadable; restore the key, or remove the vault to start over.");
}

void AesGcmDataProtector::Unavailable(const std::string& message) {
    // A failed lookup is repeated on each Protect or Unprotect, so the error is logged once per
    // object while the exception is thrown each time.
    if (!m_unavailableLogged) {
        m_unavailableLogged = true;
        m_logger->LogError(DataProtectorLogEvents::KeyUnavailable(), "{Message}", message);
    }
    throw ProtectionKeyUnavailableException(message);
}

// Does not return, because Unavailable throws; callers rely on this and have no branch for a
// damaged file after it.
void AesGcmDataProtector::DamagedKeyUnavailable(std::size_t length) {
    // Not a value that cannot be read: the secrets are intact, only their key is not at hand.
    Unavailable("The data-protection key file '" + m_keyFilePath + "' is damaged (" + std::to_string(length) +
                " bytes instead of " + std::to_string(KeySize) +
                "). No new key is made, because secrets protected by the key would become unreadable; restore "
                "the file from a backup, or remove it to start over with a new key.");
}

// Runs after the store's key has been adopted, so a failure here is only logged and the key stays
// in use.
void AesGcmDataProtector::SetAsideDamagedKeyFile(std::size_t length, const std::string& store) {
    // A name of its own, so that an earlier damaged copy is never replaced. A failing random
    // source must not turn into a cryptographic error here: the key itself is fine.
    std::array<std::uint8_t, 4> suffix{};
    std::string aside = m_keyFilePath + ".damaged-";
    if (RAND_bytes(suffix.data(), static_cast<int>(suffix.size())) == 1) {
        static constexpr char Hex[] = "0123456789abcdef";
        for (std::uint8_t byte : suffix) {
            aside += Hex[byte >> 4];
            aside += Hex[byte & 0x0F];
        }
    } else {
        // The process id is a weaker name, but the move below does not replace an existing file,
        // so a clash only leaves the damaged file where it is.
        aside += std::to_string(::getpid());
    }
    const int error = Norv::Base::TryMoveWithoutReplacing(m_keyFilePath, aside);
    if (error == 0) {
        SyncDirectory(std::filesystem::path(m_keyFilePath).parent_path());
        m_logger->LogWarning(DataProtectorLogEvents::KeyFileDamaged(),
                             "Data-protection key file '{Path}' was damaged ({Length} bytes) and is set aside as "
                             "'{Aside}'; the key kept in {Store} is used.",
                             m_keyFilePath, length, aside, store);
        return;
    }
    // Harmless: the store's key is used, and the next run tries again.
    m_logger->LogWarning(DataProtectorLogEvents::KeyFileDamaged(),
                         "Data-protection key file '{Path}' is damaged ({Length} bytes) and could not be set aside: "
                         "{Reason}; the key kept in {Store} is used.",
                         m_keyFilePath, length, std::string(std::strerror(error)), store);
}

// Called only while a key store is configured; without one the key file is the normal place and
// nothing is logged.
void AesGcmDataProtector::WarnKeyFileInUse(const std::string& reason) {
    m_logger->LogWarning(DataProtectorLogEvents::KeyFileInUse(),
                         "Data-protection key kept in the key file '{Path}' for this run: {Reason}.", m_keyFilePath,
                         reason);
}

void AesGcmDataProtector::RemoveKeyFile() {
    // ENOENT counts as success, since the aim is only that the file is gone.
    if (::unlink(m_keyFilePath.c_str()) == 0 || errno == ENOENT) {
        SyncDirectory(std::filesystem::path(m_keyFilePath).parent_path());
        return;
    }
    // Copied at once, because the calls that follow may overwrite errno.
    const int error = errno;
    // Harmless: the key is in the store, and the next run removes the file once it reads equal.
    m_logger->LogWarning(DataProtectorLogEvents::KeyFileNotRemoved(),
                         "Data-protection key file '{Path}' could not be removed after its key was moved: {Reason}.",
                         m_keyFilePath, std::string(std::strerror(error)));
}

// The result is laid out as version byte, nonce, ciphertext, tag. The ciphertext is as long as the
// plaintext, so 5 bytes in give Overhead + 5 bytes out, and an empty value gives Overhead bytes.
std::vector<std::uint8_t> AesGcmDataProtector::Protect(std::span<const std::uint8_t> plaintext) {
    // Keeps the whole result within INT_MAX, which the int lengths of OpenSSL need and which
    // Unprotect also demands.
    if (plaintext.size() > static_cast<std::size_t>(INT_MAX) - Overhead)
        throw Norv::Base::ArgumentOutOfRangeException("plaintext", "The value is too large to protect.");
    const auto& key = Key();

    std::vector<std::uint8_t> output(Overhead + plaintext.size());
    std::uint8_t* const nonce = output.data() + 1;
    std::uint8_t* const body = nonce + NonceSize;
    std::uint8_t* const tag = body + plaintext.size();
    output[0] = FormatVersion;
    // GCM loses its protection when a nonce repeats under one key, so each call draws a new one;
    // the same plaintext protected twice therefore gives different bytes.
    RandomBytes(nonce, NonceSize);

    CipherContext context = NewContext();
    int length = 0;
    // The order matters: cipher, nonce length, then key and nonce, and the tag only after the
    // final call. The update with a null output feeds in the version byte as authenticated but
    // unencrypted data, so changing it later makes Unprotect fail. The chain stops at the first
    // call that does not return 1.
    bool ok = EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NonceSize), nullptr) == 1 &&
              EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
              EVP_EncryptUpdate(context.get(), nullptr, &length, output.data(), 1) == 1 &&
              (plaintext.empty() || EVP_EncryptUpdate(context.get(), body, &length, plaintext.data(),
                                                      static_cast<int>(plaintext.size())) == 1) &&
              EVP_EncryptFinal_ex(context.get(), body + plaintext.size(), &length) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TagSize), tag) == 1;
    if (!ok) {
        Detail::CleanseOnExit::Cleanse(output);
        throw CryptographicException("The value could not be protected.");
    }
    return output;
}

std::vector<std::uint8_t> AesGcmDataProtector::Unprotect(std::span<const std::uint8_t> protectedData) {
    // Must come first: a shorter input would make the bodySize subtraction wrap round and place
    // the tag outside the data. Exactly Overhead bytes is valid and stands for an empty value.
    if (protectedData.size() < Overhead) throw CryptographicException("The protected data is too short to be valid.");
    if (protectedData.size() > static_cast<std::size_t>(INT_MAX))
        throw CryptographicException("The protected data is too large to be valid.");
    if (protectedData[0] != FormatVersion) throw CryptographicException("The protected data has an unknown format.");
    // Fetched after the format checks, so malformed input fails without reading the key store or
    // creating a key.
    const auto& key = Key();

    const std::uint8_t* const nonce = protectedData.data() + 1;
    const std::uint8_t* const body = nonce + NonceSize;
    const std::size_t bodySize = protectedData.size() - Overhead;
    const std::uint8_t* const tag = body + bodySize;

    std::vector<std::uint8_t> plaintext(bodySize);
    CipherContext context = NewContext();
    int length = 0;
    // The tag is read from a copy: the control call takes a non-const pointer.
    std::array<std::uint8_t, TagSize> expectedTag{};
    std::memcpy(expectedTag.data(), tag, TagSize);
    // Mirrors the steps of Protect, version byte included. The expected tag has to be set before
    // the final call, which compares it and fails on a mismatch.
    bool ok = EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NonceSize), nullptr) == 1 &&
              EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
              EVP_DecryptUpdate(context.get(), nullptr, &length, protectedData.data(), 1) == 1 &&
              (bodySize == 0 ||
               EVP_DecryptUpdate(context.get(), plaintext.data(), &length, body, static_cast<int>(bodySize)) == 1) &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TagSize),
                                  expectedTag.data()) == 1 &&
              EVP_DecryptFinal_ex(context.get(), plaintext.data() + bodySize, &length) == 1;
    if (!ok) {
        // The update has already written decrypted bytes that are not yet authenticated, so they
        // are wiped and do not reach the caller.
        Detail::CleanseOnExit::Cleanse(plaintext);
        throw CryptographicException(
            "The protected data could not be authenticated: it was protected under another key or altered.");
    }
    return plaintext;
}

} // namespace Norv::Vorerev::Credentials
