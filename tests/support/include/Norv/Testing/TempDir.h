#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Norv::Testing {

// A fresh folder under the system temporary folder, removed with everything in it on
// destruction. Move-only.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "norv-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;

    const std::filesystem::path& Path() const noexcept { return m_path; }
    // Path of a file or folder inside (not created).
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

    // Writes text to a file inside (creating parent folders) and returns its path.
    std::filesystem::path WriteFile(std::string_view name, std::string_view content) const;
    std::string ReadFile(std::string_view name) const;

private:
    std::filesystem::path m_path;
};

} // namespace Norv::Testing
