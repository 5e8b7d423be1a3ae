/*
 * Gives tests a private folder on disk and ways to fill it, read files back and locate fixtures.
 * The folder lives as long as its object, so paths taken from it must not be used after the object
 * is gone. Problems in setting up or reading files throw, whereas cleaning up stays silent.
 */
#include "support/TempDir.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace fyllark::testing {

TempDir::TempDir()
{
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("fyllark-test-" + std::to_string(rd()));
        std::error_code ec;
        // Returns false when the folder already exists, so a name in use is passed over and
        // another one is tried, up to 100 times.
        if (std::filesystem::create_directory(candidate, ec)) {
            m_path = std::move(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    // The error code keeps both calls from throwing, since an exception leaving a destructor would
    // end the program.
    std::error_code ec;
    // Gives the owner access again in case a test took it away, which would stop remove_all from
    // emptying the folder. It covers the top folder only, not folders inside it.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path TempDir::WriteFile(std::string_view name, std::string_view bytes) const
{
    const auto path = m_path / std::filesystem::path(std::string(name));
    // Lets the name contain subfolders, such as "a/b.ini".
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    // Stream buffer iterators skip no whitespace, so the bytes come back unchanged.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path SharedFixture(std::string_view name)
{
    // The path is only put together; whether the file exists shows when it is opened.
    return std::filesystem::path(FYLLARK_SHARED_FIXTURES_DIR) / std::string(name);
}

std::filesystem::path TestFixture(std::string_view name)
{
    return std::filesystem::path(FYLLARK_FIXTURES_DIR) / std::string(name);
}

}  // namespace fyllark::testing
