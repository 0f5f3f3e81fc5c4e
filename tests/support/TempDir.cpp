/*
 * Owns a uniquely named temporary directory and removes it with its contents on destruction. A
 * non-empty m_path marks ownership, and moves empty the source so that only one object removes the
 * directory. WriteFile and ReadFile take names relative to it.
 */
#include "Norv/Testing/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace Norv::Testing {

TempDir::TempDir(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so it needs a writable buffer ending in a null
    // character.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    m_path = buffer.data();
}

TempDir::~TempDir() {
    if (!m_path.empty()) {
        // Errors go into ec because a destructor must not throw; removal is tried even if the walk
        // stopped early.
        std::error_code ec;
        // Restore write permission below so that read-only fixtures can be removed too.
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(m_path, ec);
    }
}

TempDir::TempDir(TempDir&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        // Takes over the current directory and removes it at the end of this block.
        TempDir old(std::move(*this));
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

std::filesystem::path TempDir::WriteFile(std::string_view name, std::string_view content) const {
    const auto path = m_path / name;
    // Lets a name hold subdirectories: "a/b.txt" creates "a" first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string TempDir::ReadFile(std::string_view name) const {
    std::ifstream in(m_path / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace Norv::Testing
