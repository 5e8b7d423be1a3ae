#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace fyllark::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // Writes bytes exactly as given; returns the file's path.
    std::filesystem::path WriteFile(std::string_view name, std::string_view bytes) const;

private:
    std::filesystem::path m_path;
};

std::string ReadFileBytes(const std::filesystem::path& path);

// Path of a file of examples/fixtures (the realistic templates and exports).
std::filesystem::path SharedFixture(std::string_view name);
// Path of a file of tests/fixtures (small files that each show one case).
std::filesystem::path TestFixture(std::string_view name);

}  // namespace fyllark::testing
