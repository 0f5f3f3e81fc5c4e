/*
 * Builds one ZIP of diagnostics: a copy of the state database, its backups on request, planned log
 * slices and two manifests. Create drives the run: it copies the database, plans the logs, gathers
 * manifest data, then leases the destination and fills the archive. A missing database copy or an
 * unreadable log becomes a reason in the manifest, while archive errors and cancellation go to the
 * caller. The manifests are added last, so they can name logs that could not be read. The
 * temporary copy is deleted on leaving the nested scope in Create, after the archive has closed.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticBundleService.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/Text.h"
#include "Norv/Sqlite/Backup.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticManifestWriter.h"
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticTempFolder.h"
#include "Norv/Vorerev/App/Services/Diagnostics/LogBudgetPlanner.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SystemMachineFacts.h"
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/State/LocalAppData.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <openssl/rand.h>
#include <zip.h>

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace Norv::Vorerev::App::Services::Diagnostics {

namespace {

namespace fs = std::filesystem;
using Norv::Base::EventId;
using Norv::Base::IOException;

const EventId LogStateBackupFailed{2116579449, "LogStateBackupFailed"};
const EventId LogTempCleanupFailed{915861276, "LogTempCleanupFailed"};

std::string ErrnoText(int error) {
    return std::strerror(error);
}

void RemoveQuietly(const std::string& path) noexcept {
    std::error_code error;
    fs::remove(path, error);
}

// 128 random bits as 32 lower-case hexadecimal digits, laid out as a version-4 identifier.
std::string NewHexId() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw IOException("No random bytes are available for a temporary file name.");
    }
    // Six bits are fixed here and the other 122 stay random. A byte 6 of 0xAB becomes 0x4B, and a
    // byte 8 of 0xFF becomes 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += Hex[b >> 4];
        text += Hex[b & 0xF];
    }
    return text;
}

// Gives different spellings of one destination the same key: /data/x/../b.zip and /data/b.zip both
// become /data/b.zip when x is a plain folder. The file need not exist yet, as weakly_canonical
// resolves the part that does. If resolving fails, the key is the absolute path tidied as text,
// with symbolic links left unresolved.
std::string DestinationKey(const std::string& path) {
    std::error_code error;
    fs::path key = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) key = fs::absolute(path, error).lexically_normal();
    return key.string();
}

// Destinations being written by a call of this process: the file is not shared.
class BusyDestinations {
public:
    static bool TryTake(const std::string& key) {
        std::lock_guard lock(Mutex());
        return Paths().insert(key).second;
    }
    static void Release(const std::string& key) {
        std::lock_guard lock(Mutex());
        Paths().erase(key);
    }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::set<std::string>& Paths() {
        static std::set<std::string> paths;
        return paths;
    }
};

// Holds a destination for as long as the object lives. When the key is taken the constructor
// throws, and as no destructor runs for a half-built object, the other writer's claim stays in
// place. Copying is barred because two copies would release one key twice.
class DestinationLease {
public:
    explicit DestinationLease(const std::string& path) : m_key(DestinationKey(path)) {
        if (!BusyDestinations::TryTake(m_key)) {
            throw IOException("The destination file is being written by another diagnostic bundle.");
        }
    }
    ~DestinationLease() { BusyDestinations::Release(m_key); }
    DestinationLease(const DestinationLease&) = delete;
    DestinationLease& operator=(const DestinationLease&) = delete;

private:
    std::string m_key;
};

// Opens path for reading as a stdio stream for the archive, which reads it when it closes.
FILE* OpenForArchive(const std::string& path, std::int64_t* length) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw IOException("The file '" + fs::path(path).filename().string() + "' cannot be opened: " + ErrnoText(errno));
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = errno;
        ::close(fd);
        throw IOException("The file '" + fs::path(path).filename().string() + "' is not a readable file: " +
                          ErrnoText(error));
    }
    // On success the stream owns the descriptor, and fclose closes both. If fdopen fails, the
    // descriptor is still open and has to be closed separately.
    FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        throw IOException("The file cannot be read: " + ErrnoText(error));
    }
    if (length) *length = static_cast<std::int64_t>(info.st_size);
    return file;
}

} // namespace

// The ZIP file being written. libzip reads each source when the archive closes, so every source
// file is opened when it is added: a file deleted afterwards still gives what it held then.
struct DiagnosticBundleService::ArchiveWriter {
    explicit ArchiveWriter(const std::string& path) {
        // The archive is written to a temporary file beside the destination that takes the
        // destination's mode, so the destination exists first, readable only by its owner.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) throw IOException("The diagnostic bundle cannot be created: " + ErrnoText(errno));
        // The mode given to open applies only to a file it creates, so an existing destination is
        // tightened here.
        const bool privateMode = ::fchmod(fd, 0600) == 0;
        const int error = errno;
        ::close(fd);
        if (!privateMode) throw IOException("The diagnostic bundle cannot be made private: " + ErrnoText(error));
        int zipError = 0;
        // ZIP_TRUNCATE makes libzip ignore the present content, so entries of an earlier bundle do
        // not carry over.
        m_archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zipError);
        if (m_archive == nullptr) {
            zip_error_t details;
            zip_error_init_with_code(&details, zipError);
            std::string text = zip_error_strerror(&details);
            zip_error_fini(&details);
            throw IOException("The diagnostic bundle cannot be opened for writing: " + text);
        }
    }
    ~ArchiveWriter() {
        if (m_archive) zip_discard(m_archive);
    }
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // Takes over the stream: on success the source closes it, and on failure it is closed before
    // the exception leaves, so a caller must not touch file after the call. A length of -1 means
    // up to the end of the file.
    void AddStream(std::string_view name, FILE* file, std::int64_t start, std::int64_t length) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source =
            zip_source_filep_create(file, static_cast<zip_uint64_t>(start), static_cast<zip_int64_t>(length), &error);
        if (source == nullptr) {
            std::fclose(file);
            std::string text = zip_error_strerror(&error);
            zip_error_fini(&error);
            throw IOException("The diagnostic bundle cannot take an entry: " + text);
        }
        zip_error_fini(&error);
        Add(name, source);
    }

    void AddFile(const std::string& path, std::string_view name) {
        FILE* file = OpenForArchive(path, nullptr);
        AddStream(name, file, 0, -1);
    }

    // libzip reads the buffer when the archive closes, after the caller's string may be gone, so
    // it gets its own copy. The copy comes from malloc because the last argument of
    // zip_source_buffer tells libzip to release it with free. An empty text is passed as a null
    // pointer with length 0.
    void AddText(std::string_view name, const std::string& text) {
        void* copy = nullptr;
        if (!text.empty()) {
            copy = std::malloc(text.size());
            if (copy == nullptr) throw std::bad_alloc();
            std::memcpy(copy, text.data(), text.size());
        }
        zip_source_t* source = zip_source_buffer(m_archive, copy, text.size(), 1);
        if (source == nullptr) {
            std::free(copy);
            throw IOException(std::string("The diagnostic bundle cannot take an entry: ") + zip_strerror(m_archive));
        }
        Add(name, source);
    }

    // Writes the central directory and closes the file.
    void Close() {
        // A failed zip_close leaves the archive allocated. The message is read before zip_discard
        // frees it, and the pointer is cleared so that the destructor does not free it again.
        if (zip_close(m_archive) != 0) {
            std::string text = zip_strerror(m_archive);
            zip_discard(m_archive);
            m_archive = nullptr;
            throw IOException("The diagnostic bundle cannot be written: " + text);
        }
        m_archive = nullptr;
    }

    // Keeps what was added so far; used while another failure goes on to the caller.
    void CloseQuietly() noexcept {
        if (m_archive && zip_close(m_archive) != 0) zip_discard(m_archive);
        m_archive = nullptr;
    }

private:
    // Takes over source: the archive owns it once zip_file_add succeeds, otherwise it is freed
    // here. A name already in the archive is refused, since ZIP_FL_OVERWRITE is not given.
    void Add(std::string_view name, zip_source_t* source) {
        const std::string entry(name);
        const zip_int64_t index = zip_file_add(m_archive, entry.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            throw IOException(std::string("The diagnostic bundle cannot take an entry: ") + zip_strerror(m_archive));
        }
        // By now the archive owns the source, so this failure must not free it.
        if (zip_set_file_compression(m_archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) {
            throw IOException(std::string("The diagnostic bundle cannot compress an entry: ") + zip_strerror(m_archive));
        }
    }

    zip_t* m_archive = nullptr;
};

// Client options may be null, and the manifest then reports the app version as unknown. A null
// logger, machine reader or temp folder function is replaced by a default; the other services are
// required.
DiagnosticBundleService::DiagnosticBundleService(
    std::shared_ptr<const Core::Configuration::VorerevClientOptions> clientOptions,
    std::shared_ptr<Norv::Base::ITimeProvider> clock, std::shared_ptr<State::IStateDb> stateDb,
    std::shared_ptr<State::IStateDataScope> stateScope, std::shared_ptr<IGlobalSession> session,
    std::shared_ptr<ISentryEventTracker> sentryEvents, std::shared_ptr<Norv::Base::ILogger> logger,
    DiagnosticBundleEnvironment environment)
    : m_clientOptions(std::move(clientOptions)),
      m_clock(Norv::Base::Required(std::move(clock), "clock")),
      m_stateDb(Norv::Base::Required(std::move(stateDb), "stateDb")),
      m_stateScope(Norv::Base::Required(std::move(stateScope), "stateScope")),
      m_session(Norv::Base::Required(std::move(session), "session")),
      m_sentryEvents(Norv::Base::Required(std::move(sentryEvents), "sentryEvents")),
      m_logger(logger ? std::move(logger) : Norv::Base::NullLogger()),
      m_machine(environment.Machine ? std::move(environment.Machine) : std::make_shared<SystemMachineFacts>()),
      m_tempFolder(environment.TempFolder ? std::move(environment.TempFolder) : &DiagnosticTempFolder::Path) {}

// Looks for the fragments as plain substrings of the lower-cased text, so a match inside a longer
// word counts too, and the fragments have to be lower-case. If lower-casing throws, for example
// for lack of memory, the answer is true: the broker is left out rather than shown.
bool DiagnosticBundleService::IsSensitiveKey(std::string_view text) noexcept {
    if (text.empty()) return false;
    std::string lower;
    try {
        lower = Norv::Base::ToLowerAscii(text);
    } catch (...) {
        return true;
    }
    for (std::string_view fragment : SensitiveKeyFragments) {
        if (lower.find(fragment) != std::string::npos) return true;
    }
    return false;
}

std::string DiagnosticBundleService::RuntimeDescription() {
    return std::string("Qt ") + QT_VERSION_STR + ", GCC " + __VERSION__;
}

std::string DiagnosticBundleService::AssemblyVersion() {
#ifdef NORV_APP_VERSION
    if (std::string_view(NORV_APP_VERSION).size() > 0) return NORV_APP_VERSION;
#endif
    return "unknown";
}

DiagnosticBundleResult DiagnosticBundleService::Create(const DiagnosticBundleCreateOptions& options,
                                                       std::stop_token token) {
    if (Norv::Base::IsBlank(options.DestinationZipPath)) {
        throw Norv::Base::ArgumentException("A destination path for the diagnostic bundle is required.",
                                            "options.DestinationZipPath");
    }
    // An empty override counts as none. The chosen root decides only where logs are read; the
    // database copy and its backups come from the injected state services.
    const std::string dataRoot = options.OverrideDataRoot && !options.OverrideDataRoot->empty()
                                     ? *options.OverrideDataRoot
                                     : State::LocalAppData::Root();
    const std::string logsFolder = (fs::path(dataRoot) / "logs").string();
    const std::string& destination = options.DestinationZipPath;

    std::vector<std::string> reasons;
    std::int32_t fileCount = 0;
    bool truncated = false;
    std::optional<std::string> snapshotPath;

    {
        // Bound to the optional by reference before the copy is made, so it sees the path filled
        // in later and deletes the file on success or failure. As the first object of this scope
        // it is destroyed last, after the archive and the lease.
        struct TempFileCleanup {
            const DiagnosticBundleService& Service;
            const std::optional<std::string>& Path;
            ~TempFileCleanup() {
                if (Path) Service.RemoveTempFile(*Path);
            }
        } cleanup{*this, snapshotPath};

        snapshotPath = CreateStateSnapshot(token);
        std::int64_t snapshotSize = 0;
        if (snapshotPath) {
            std::error_code error;
            const auto size = fs::file_size(*snapshotPath, error);
            if (error) throw IOException("The database copy cannot be read: " + error.message());
            snapshotSize = static_cast<std::int64_t>(size);
        } else {
            reasons.emplace_back(BackupFailedReason);
        }

        // The planner is given the copy's size, or 0 when there is none, which is why the copy is
        // made before the logs are planned.
        const LogPlan plan = LogBudgetPlanner::PlanLogs(logsFolder, options, snapshotSize);
        truncated = truncated || plan.Truncated;
        reasons.insert(reasons.end(), plan.Reasons.begin(), plan.Reasons.end());

        std::vector<ManifestBroker> brokers;
        if (options.IncludeBrokerMetadata) brokers = CollectBrokers();
        std::vector<ManifestSentryEvent> sentryEvents;
        if (options.IncludeSentryEventIds) sentryEvents = CollectSentryEvents();
        // Checked while the destination is still untouched: cancelling up to here leaves an
        // earlier bundle in place.
        Norv::Base::ThrowIfCancellationRequested(token);

        // Taken before the archive is opened, so a second call for the same file fails without
        // touching it. It is released after the archive object is gone.
        DestinationLease lease(destination);
        ArchiveWriter archive(destination);
        try {
            if (snapshotPath) {
                archive.AddFile(*snapshotPath, SnapshotEntryName);
                ++fileCount;
            }
            if (options.IncludeStateBackups) fileCount += AddStateBackups(archive);
            for (const LogPlanEntry& entry : plan.AuditEntries) {
                // An unreadable log still gets an empty entry but is not counted. With a database
                // copy, one backup and two logs of which one is unreadable, the count is 1 + 1 + 1
                // + 2 manifests = 5.
                if (TryAddLogEntry(archive, entry, "audit", reasons)) ++fileCount;
            }
            for (const LogPlanEntry& entry : plan.AppEntries) {
                if (TryAddLogEntry(archive, entry, "app", reasons)) ++fileCount;
            }

            // Copies the reasons at this point, after the logs have been tried, so the manifest
            // names the unreadable ones. A reason added after the archive closes reaches only the
            // result.
            ManifestTruncation truncation{truncated, plan.KeptAppDays, plan.KeptAuditDays, reasons};
            const DiagnosticManifest manifest = BuildManifest(options, std::move(brokers), std::move(sentryEvents),
                                                              std::move(truncation), snapshotPath.has_value());
            Norv::Base::ThrowIfCancellationRequested(token);
            archive.AddText("manifest.json", DiagnosticManifestWriter::ToJson(manifest));
            ++fileCount;
            archive.AddText("manifest.txt", DiagnosticManifestWriter::ToText(manifest));
            ++fileCount;
        } catch (...) {
            // Closing before the rethrow can leave a partial bundle at the destination; the first
            // failure is the one the caller sees.
            archive.CloseQuietly();
            throw;
        }
        archive.Close();
    }

    std::error_code error;
    const auto size = fs::file_size(destination, error);
    if (error) throw IOException("The diagnostic bundle cannot be read back: " + error.message());

    DiagnosticBundleResult result;
    result.Path = destination;
    result.SizeBytes = static_cast<std::int64_t>(size);
    result.FileCount = fileCount;
    // The limit is checked on the finished, compressed file, and going over it is reported, not
    // refused: the bundle stays on disk. A size equal to MaxBytes is still within it. The reason
    // may already be in the list, so it is added only when absent.
    if (result.SizeBytes > options.MaxBytes) {
        result.BundleTooLarge = true;
        truncated = true;
        if (std::find(reasons.begin(), reasons.end(), OverBudgetReason) == reasons.end()) {
            reasons.emplace_back(OverBudgetReason);
        }
    }
    result.CreatedAt = m_clock->GetUtcNow();
    result.WasTruncated = truncated;
    result.OmittedReasons = std::move(reasons);
    return result;
}

// Returns the path of a private copy, which the caller then has to delete. Cancellation is
// rethrown, while any other failure is logged and gives nullopt so the bundle goes on without a
// copy. In both cases a file already created here is removed.
std::optional<std::string> DiagnosticBundleService::CreateStateSnapshot(std::stop_token token) {
    std::optional<std::string> path;
    try {
        Norv::Base::ThrowIfCancellationRequested(token);
        const std::string folder = m_tempFolder();
        State::LocalAppData::EnsurePrivateDirectory(folder);
        path = (fs::path(folder) / ("norv-state-" + NewHexId() + ".db")).string();
        // Created here, owner-only, before SQLite opens it: the copy holds the whole ledger.
        const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int error = errno;
            // O_EXCL fails when the name already exists, and that file belongs to someone else.
            // Clearing the path keeps the handlers below from deleting it.
            path.reset();
            throw IOException("The temporary database copy cannot be created: " + ErrnoText(error));
        }
        ::close(fd);
        {
            Norv::Sqlite::Connection destination(*path, Norv::Sqlite::OpenFlags::ReadWrite |
                                                            Norv::Sqlite::OpenFlags::NoFollow);
            // One pass while the state database's execute lock is held: no repository
            // operation interleaves, and what the write-ahead log holds is part of the copy.
            m_stateDb->Execute(
                [&destination](Norv::Sqlite::Connection& source, std::stop_token) {
                    Norv::Sqlite::Backup backup(destination, source);
                    backup.Step(-1);
                    backup.Finish();
                },
                token);
            destination.Close();
        }
        return path;
    } catch (const Norv::Base::OperationCanceledException&) {
        if (path) RemoveQuietly(*path);
        throw;
    } catch (...) {
        m_logger->LogWarning(LogStateBackupFailed, std::current_exception(),
                             "Failed to back up state.db for diagnostic bundle.");
        if (path) RemoveQuietly(*path);
        return std::nullopt;
    }
}

std::vector<ManifestBroker> DiagnosticBundleService::CollectBrokers() const {
    std::vector<ManifestBroker> brokers;
    for (const State::Repositories::BrokerAccountRecord& record : m_session->AccountRecords()) {
        // A match in either name drops the whole account from the manifest, not just the matching
        // text.
        if (IsSensitiveKey(record.DisplayName) || IsSensitiveKey(record.Server)) continue;
        ManifestBroker broker;
        broker.Id = record.Id;
        broker.DisplayName = record.DisplayName;
        if (!record.CompanyName.empty()) broker.CompanyName = record.CompanyName;
        broker.Platform = record.Platform;
        broker.Server = record.Server;
        broker.ServerAddress = record.ServerAddress;
        broker.Login = record.Login;
        broker.Enabled = record.Enabled;
        broker.CreatedAt = record.CreatedAt;
        broker.UpdatedAt = record.UpdatedAt;
        broker.ConnectionState = Platforms::Abstractions::ToString(Platforms::Abstractions::PlatformConnectionState::Disconnected);
        if (const auto api = m_session->GetAccountApi(Core::AccountId(record.Id))) {
            broker.ConnectionState = Platforms::Abstractions::ToString(api->State());
        }
        brokers.push_back(std::move(broker));
    }
    return brokers;
}

std::vector<ManifestSentryEvent> DiagnosticBundleService::CollectSentryEvents() const {
    std::vector<ManifestSentryEvent> events;
    for (const RecordedSentryEvent& recorded : m_sentryEvents->Snapshot()) {
        events.push_back({recorded.Id, recorded.CapturedAt, recorded.Message});
    }
    return events;
}

int DiagnosticBundleService::AddStateBackups(ArchiveWriter& archive) {
    // The backups lie beside the state database, in the signed-in identity's own folder.
    const fs::path folder = m_stateScope->CurrentDirectory();
    int written = 0;
    const auto tryAdd = [&](const fs::path& file) {
        try {
            archive.AddFile(file.string(), "state-snapshot/" + file.filename().string());
            ++written;
        } catch (const IOException&) {
            // An unreadable backup is skipped; the others are still tried.
        }
    };
    std::error_code error;
    const fs::path single = folder / State::StateDb::BackupFileName;
    if (fs::is_regular_file(single, error)) tryAdd(single);
    if (!fs::is_directory(folder, error)) return written;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        constexpr std::string_view Prefix = "state.db.failed.";
        constexpr std::string_view Suffix = ".bak";
        // The length test keeps prefix and suffix from sharing characters. state.db.failed.bak has
        // 19 characters, fewer than 16 + 4 = 20, and is refused although it starts and ends
        // correctly; state.db.failed.1.bak has 21 and passes.
        if (name.size() < Prefix.size() + Suffix.size() || name.compare(0, Prefix.size(), Prefix) != 0 ||
            name.compare(name.size() - Suffix.size(), Suffix.size(), Suffix) != 0) {
            continue;
        }
        // Kept apart from error, so that a failed type check skips one file instead of ending the
        // loop.
        std::error_code kind;
        if (it->is_regular_file(kind)) tryAdd(it->path());
    }
    return written;
}

// Only opening the log may fail without ending the bundle; a failure to add the stream to the
// archive goes to the caller. The label tells in the reason whether it was an audit or an app log.
bool DiagnosticBundleService::TryAddLogEntry(ArchiveWriter& archive, const LogPlanEntry& entry, std::string_view label,
                                             std::vector<std::string>& reasons) {
    const std::string name = "logs/" + entry.FileName;
    FILE* file = nullptr;
    std::int64_t length = 0;
    try {
        file = OpenForArchive(entry.FullPath, &length);
    } catch (const IOException&) {
        // The entry stays, empty, and the manifest says the file is missing from it.
        archive.AddText(name, std::string());
        reasons.push_back(std::string(label) + ": could not read " + entry.FileName);
        return false;
    }
    // The tail as the file is now; a file that shrank below the slice goes in whole.
    const std::int64_t start =
        entry.SliceFromEnd > 0 && entry.SliceFromEnd < length ? length - entry.SliceFromEnd : 0;
    // For a 1000-byte log and a slice of 300, start is 700 and 300 bytes go in; a slice of 0, or
    // of 1000 or more, gives start 0 and the whole file. The fixed length keeps out lines appended
    // after the log was opened.
    archive.AddStream(name, file, start, length - start);
    return true;
}

DiagnosticManifest DiagnosticBundleService::BuildManifest(const DiagnosticBundleCreateOptions& options,
                                                          std::vector<ManifestBroker> brokers,
                                                          std::vector<ManifestSentryEvent> sentryEvents,
                                                          ManifestTruncation truncation, bool snapshotPresent) const {
    constexpr std::int64_t Mebibyte = 1'048'576;
    const MachineFacts facts = m_machine->Read();
    DiagnosticManifest manifest;
    manifest.SchemaVersion = 1;
    manifest.GeneratedUtc = m_clock->GetUtcNow().ToUniversal();
    manifest.AppVersion = m_clientOptions && !m_clientOptions->CurrentVersion.empty() ? m_clientOptions->CurrentVersion
                                                                                      : "unknown";
    manifest.AssemblyVersion = AssemblyVersion();
    manifest.QtRuntime = RuntimeDescription();
    manifest.OsDescription = facts.OsDescription;
    manifest.OsArchitecture = facts.OsArchitecture;
    manifest.ProcessArchitecture = ProcessArchitecture;
    manifest.RuntimeId = RuntimeId;
    manifest.Culture = facts.Culture;
    manifest.TimeZoneId = facts.TimeZoneId;
    manifest.ProcessUptimeSeconds = facts.UptimeSeconds;
    // Integer division rounds down: 157,286,399 bytes are reported as 149, and one byte more gives
    // 150.
    manifest.WorkingSetMb = facts.WorkingSetBytes / Mebibyte;
    manifest.GcTotalMemoryMb = facts.HeapInUseBytes / Mebibyte;
    manifest.UserMessage = options.UserMessage;
    manifest.ContactEmail = options.ContactEmail;
    manifest.Brokers = std::move(brokers);
    manifest.RecentSentryEventIds = std::move(sentryEvents);
    manifest.Truncation = std::move(truncation);
    manifest.Excluded.assign(ExcludedByDesign.begin(), ExcludedByDesign.end());
    if (!options.IncludeStateBackups) manifest.Excluded.emplace_back(State::StateDb::BackupFileName);
    manifest.StateDbBackupMethod = snapshotPresent ? OnlineBackupMethod : "none";
    manifest.WalMerged = snapshotPresent;
    return manifest;
}

// Runs from a destructor in Create, so a failure must not escape: it is thrown only to be caught
// and logged below.
void DiagnosticBundleService::RemoveTempFile(const std::string& path) const {
    try {
        std::error_code error;
        // symlink_status looks at the link itself, so a dangling link still counts as present and
        // is removed.
        if (!fs::exists(fs::symlink_status(path, error))) return;
        // remove gives false without an error when the file has vanished since the check, and that
        // is not a failure.
        if (!fs::remove(path, error) && error) {
            throw IOException("The temporary database copy cannot be deleted: " + error.message());
        }
    } catch (...) {
        m_logger->LogDebug(LogTempCleanupFailed, std::current_exception(), "Failed to delete diagnostic temp file.");
    }
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
