#include "generate/ScratchFolder.h"

#include <random>
#include <string>
#include <system_error>

#include "platform/Paths.h"

namespace fyllark::generate {

ExcelResult<std::unique_ptr<ScratchFolder>> ScratchFolder::Create()
{
    std::error_code ec;
    const auto base = std::filesystem::temp_directory_path(ec);
    if (ec) {
        return ExcelError{kErrPathFileAccess, "There is no temporary folder to work in: " + ec.message() + "."};
    }
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("fyllark-" + std::to_string(random()) + std::to_string(random()));
        // create_directory fails when the name exists, so an existing folder is never taken over.
        if (std::filesystem::create_directory(candidate, ec)) {
            // The copies of the template in here are the user's own: a folder others could read is not used.
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
            if (ec) {
                std::error_code ignored;
                std::filesystem::remove(candidate, ignored);
                return ExcelError{kErrPathFileAccess,
                                  "Cannot make a private working folder in " + platform::PathToUtf8(base) + "."};
            }
            return std::unique_ptr<ScratchFolder>(new ScratchFolder(std::move(candidate)));
        }
    }
    return ExcelError{kErrPathFileAccess, "Cannot make a working folder in " + platform::PathToUtf8(base) + "."};
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

}  // namespace fyllark::generate
