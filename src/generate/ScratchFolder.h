#pragma once

#include <filesystem>
#include <memory>

#include "generate/ExcelError.h"

namespace fyllark::generate {

// A private folder under the system's temporary folder (only its owner may enter it), removed with
// everything in it when the object goes. Conversions work in one, so no other user can swap the files
// between the steps.
class ScratchFolder {
public:
    static ExcelResult<std::unique_ptr<ScratchFolder>> Create();

    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::filesystem::path& Path() const { return m_path; }

private:
    explicit ScratchFolder(std::filesystem::path path) : m_path(std::move(path)) {}
    std::filesystem::path m_path;
};

}  // namespace fyllark::generate
