#include "generate/ScratchFolder.h"

#include <string>
#include <system_error>

#include "platform/Paths.h"
#include "platform/PrivateFolder.h"

namespace fyllark::generate {

ExcelResult<std::unique_ptr<ScratchFolder>> ScratchFolder::Create()
{
    std::error_code ec;
    const auto base = std::filesystem::temp_directory_path(ec);
    if (ec) {
        return ExcelError{kErrPathFileAccess, "Det finns ingen tillfällig mapp att arbeta i: " + ec.message() + "."};
    }
    // The copies of the template in here are the user's own: the folder is private from the start.
    std::string error;
    auto folder = platform::CreatePrivateFolder(base, "fyllark-", &error);
    if (!folder) {
        return ExcelError{kErrPathFileAccess, "Kan inte skapa en privat arbetsmapp: " + error + "."};
    }
    return std::unique_ptr<ScratchFolder>(new ScratchFolder(std::move(*folder)));
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

}  // namespace fyllark::generate
