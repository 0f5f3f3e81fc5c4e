/*
 * Installs an update by unpacking a checked package into a staging folder beside the install
 * folder, then swapping the two with renames. The running copy stays untouched until the new one
 * is complete, with its program and marker in place. Each helper reports trouble by throwing, and
 * InstallPackage turns that into a message in its result and removes the staging folder it made.
 * After a success the old copy is left on disk and its path returned.
 */
#include "Norv/Vorerev/App/Updater/PackageInstaller.h"

#include "Norv/Vorerev/App/Updater/InstallLayout.h"
#include "Norv/Vorerev/App/Updater/Sha256File.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

namespace Norv::Vorerev::App::Updater {

namespace fs = std::filesystem;

namespace {

// Carries a finished sentence for the result's Message. InstallPackage catches std::exception, so
// library failures such as bad_alloc take the same way out.
class Refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An entry name that stays inside the staging folder: relative, '/'-separated, no "." or ".."
// part, no empty part except a directory's trailing '/'.
bool IsSafeEntryName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return false;
    }
    if (name.back() == '/') {
        name.remove_suffix(1);
    }
    std::size_t start = 0;
    // The <= lets an empty last part be seen. "a//" is trimmed to "a/", of size 2; after "a" the
    // start is 2, the part is empty and the name is refused.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Goes on after partial writes and interrupted calls, so a return means the kernel took every
// byte; target serves only the message.
void WriteAll(int fd, const char* data, std::size_t size, const fs::path& target) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            throw Refused("Cannot write '" + target.string() + "': " + std::strerror(errno));
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

class FdCloser {
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser() { if (m_fd >= 0) ::close(m_fd); }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    // Closes early so the caller can see the error. The -1 keeps the destructor from closing the
    // number again, when it might already belong to another file.
    int Close() { const int result = ::close(m_fd); m_fd = -1; return result; }

private:
    int m_fd;
};

// Writes every entry below staging or throws at the first one it refuses. What was written by then
// stays there, for InstallPackage to remove.
void Unpack(const fs::path& package, const fs::path& staging) {
    int error = 0;
    // zip_discard closes the archive without writing changes. ZIP_CHECKCONS adds stricter
    // consistency checks at opening, before any entry is written.
    const std::unique_ptr<zip_t, decltype(&zip_discard)> archive(
        zip_open(package.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error), &zip_discard);
    if (!archive) {
        zip_error_t detail;
        zip_error_init_with_code(&detail, error);
        std::string message = "The package is not a readable ZIP archive: ";
        message += zip_error_strerror(&detail);
        zip_error_fini(&detail);
        throw Refused(message);
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        const auto entry = static_cast<zip_uint64_t>(index);
        const char* rawName = zip_get_name(archive.get(), entry, ZIP_FL_ENC_RAW);
        // A name that cannot be read becomes empty, which IsSafeEntryName refuses.
        const std::string name = rawName ? rawName : "";
        if (!IsSafeEntryName(name)) {
            throw Refused("The package holds an entry outside its folder: '" + name + "'.");
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive.get(), entry, 0, &system, &attributes);
        mode_t mode = 0;
        if (system == ZIP_OPSYS_UNIX) {
            // Unix archives keep the file mode in the upper 16 bits: 0x81ED0000 gives 0100755, a
            // regular file with execute bits. For other systems the mode stays 0 and the name
            // alone tells a folder from a file.
            mode = static_cast<mode_t>(attributes >> 16);
        }
        const bool isDirectory = name.back() == '/' || S_ISDIR(mode);
        // A mode without type bits passes as a plain file or folder. Links are refused because a
        // later entry could be written through one to a place outside staging.
        if ((mode & S_IFMT) != 0 && !S_ISDIR(mode) && !S_ISREG(mode)) {
            throw Refused("The package holds an entry that is neither a file nor a folder: '" + name + "'.");
        }
        const fs::path target = staging / fs::path(name).relative_path();
        std::error_code fsError;
        if (isDirectory) {
            fs::create_directories(target, fsError);
            if (fsError) throw Refused("Cannot create '" + target.string() + "': " + fsError.message());
            continue;
        }
        // Archives need not list folders before their files, so the parents are made here.
        fs::create_directories(target.parent_path(), fsError);
        if (fsError) throw Refused("Cannot create '" + target.parent_path().string() + "': " + fsError.message());

        zip_stat_t stat;
        zip_stat_init(&stat);
        // The declared size must be known, since the unpacked byte count is compared with it
        // below.
        if (zip_stat_index(archive.get(), entry, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
            throw Refused("Cannot read the package entry '" + name + "'.");
        }
        const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> in(zip_fopen_index(archive.get(), entry, 0),
                                                                    &zip_fclose);
        if (!in) {
            throw Refused("Cannot read the package entry '" + name + "'.");
        }
        // Execute bits survive; nothing else (set-id, sticky, group or world write) does.
        const mode_t permissions = (mode & 0111) != 0 ? 0755 : 0644;
        // O_EXCL also refuses an entry that appears twice.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
        if (fd < 0) {
            throw Refused("Cannot create '" + target.string() + "': " + std::strerror(errno));
        }
        FdCloser closer(fd);
        std::array<char, 64 * 1024> buffer{};
        zip_uint64_t total = 0;
        for (;;) {
            const zip_int64_t read = zip_fread(in.get(), buffer.data(), buffer.size());
            if (read < 0) {
                throw Refused("The package entry '" + name + "' is damaged.");
            }
            if (read == 0) break;
            total += static_cast<zip_uint64_t>(read);
            WriteAll(fd, buffer.data(), static_cast<std::size_t>(read), target);
        }
        // Catches an entry that ends early or runs past its declared size without a read error.
        if (total != stat.size) {
            throw Refused("The package entry '" + name + "' is damaged.");
        }
        // Data is flushed before the file counts as written, because the swap later relies on
        // these files. If fsync fails, closer still releases the descriptor.
        if (::fsync(fd) != 0 || closer.Close() != 0) {
            throw Refused("Cannot write '" + target.string() + "': " + std::strerror(errno));
        }
    }
}

void WriteMarker(const fs::path& folder, const InstallMarker& marker) {
    const fs::path target = folder / InstallLayout::MarkerFileName;
    std::error_code ignored;
    // A package may bring a marker of its own; O_EXCL below would fail on it.
    fs::remove(target, ignored);
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw Refused("Cannot write the install marker: " + std::string(std::strerror(errno)));
    }
    FdCloser closer(fd);
    const std::string json = marker.ToJson();
    WriteAll(fd, json.data(), json.size(), target);
    if (::fsync(fd) != 0 || closer.Close() != 0) {
        throw Refused("Cannot write the install marker: " + std::string(std::strerror(errno)));
    }
}

} // namespace

// Nothing is moved until the package is checked and unpacked. Failures in these steps are reported
// through Installed and Message, not thrown.
PackageInstallResult InstallPackage(const PackageInstallRequest& request) {
    PackageInstallResult result;
    fs::path install = request.InstallFolder.lexically_normal();
    // Same trimming as InstallLayout does, needed here because install itself is renamed and shown
    // in messages.
    if (install.filename().empty() && install.has_parent_path()) {
        install = install.parent_path();
    }
    const fs::path staging = InstallLayout::StagingFolder(install, request.Tag);
    std::error_code error;
    bool stagingCreated = false;
    try {
        if (!fs::is_directory(install, error)) {
            throw Refused("The install folder '" + install.string() + "' does not exist.");
        }
        if (!fs::is_regular_file(request.Package, error)) {
            throw Refused("The package '" + request.Package.string() + "' does not exist.");
        }
        // Checked before the archive is opened, so unpacking never starts on a file with the wrong
        // hash. A mismatch deletes the package, so it cannot be picked up again.
        if (!FileMatchesSha256(request.Package, request.Sha256)) {
            fs::remove(request.Package, error);
            throw Refused("The package '" + request.Package.string() +
                          "' does not match its SHA-256; it was deleted.");
        }
        // symlink_status does not follow links, so even a dangling link at this path counts as
        // existing.
        if (fs::exists(fs::symlink_status(staging, error))) {
            throw Refused("The staging folder '" + staging.string() + "' already exists.");
        }
        // create_directory gives false without an error when the folder already exists, so both
        // are tested.
        if (!fs::create_directory(staging, error) || error) {
            throw Refused("Cannot create the staging folder '" + staging.string() + "': " + error.message());
        }
        // From here on the folder belongs to this call. Without the flag, the handler below would
        // delete a staging folder that was there before.
        stagingCreated = true;
        // The staging folder becomes the install folder, so it takes over the same access rights.
        fs::permissions(staging, fs::status(install, error).permissions(), error);
        Unpack(request.Package, staging);

        const fs::path program = staging / InstallLayout::ProgramFileName;
        if (!fs::is_regular_file(fs::symlink_status(program, error))) {
            throw Refused("The package holds no program '" + std::string(InstallLayout::ProgramFileName) + "'.");
        }
        // Unpack gives 0644 to a file whose archive mode has no execute bit; adding them makes it
        // 0755.
        fs::permissions(program, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add, error);
        WriteMarker(staging, InstallMarker{request.Version, request.AppliedAt, request.Package.filename().string()});

        const fs::path old = InstallLayout::OldFolder(install, request.Tag);
        // The old copy must leave first, since a folder cannot be renamed over one that is not
        // empty. Until the second rename there is nothing at the install path.
        fs::rename(install, old, error);
        if (error) {
            throw Refused("Cannot move the install folder aside: " + error.message());
        }
        fs::rename(staging, install, error);
        if (error) {
            // Kept before the rollback, so the message gives the first cause; a failed rollback is
            // added to it.
            const std::string reason = error.message();
            std::error_code back;
            fs::rename(old, install, back);
            throw Refused("Cannot move the new copy into place: " + reason +
                          (back ? "; putting the old copy back failed too: " + back.message() : std::string()));
        }
        result.Installed = true;
        result.OldFolder = old;
    } catch (const std::exception& failure) {
        result.Installed = false;
        result.Message = failure.what();
        if (stagingCreated) {
            std::error_code ignored;
            // Errors are ignored so that the message keeps the real cause.
            fs::remove_all(staging, ignored);
        }
    }
    return result;
}

} // namespace Norv::Vorerev::App::Updater
