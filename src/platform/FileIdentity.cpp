#ifdef _WIN32

#include "platform/FileIdentity.h"

#include <chrono>
#include <system_error>

namespace fyllark::platform {

// Without the file index of the Win32 API: size and modification time (in 100 ns steps), which
// change with every replacement this program makes.
std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        return FileIdentity{};
    }
    if (ec) {
        return std::nullopt;
    }
    FileIdentity identity;
    identity.exists = true;
    if (std::filesystem::is_regular_file(status)) {
        identity.size = std::filesystem::file_size(path, ec);
    }
    const auto modified = std::filesystem::last_write_time(path, ec);
    if (ec) {
        return std::nullopt;
    }
    identity.modifiedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    return identity;
}

}  // namespace fyllark::platform

#endif  // _WIN32
