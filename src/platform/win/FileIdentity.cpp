/*
 * Describes the file behind a path by volume, file index, size and times, all read through one
 * open handle. A path that does not exist gives a default FileIdentity, while nullopt means that
 * the file could not be examined.
 */
#ifdef _WIN32

#include "platform/FileIdentity.h"

#include <windows.h>

namespace fyllark::platform {

namespace {

std::int64_t Ticks(LARGE_INTEGER time)
{
    return static_cast<std::int64_t>(time.QuadPart) * 100;  // 100 ns steps
}

}  // namespace

// The volume and file index stand for the device and inode; the times come in 100 ns steps.
std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path)
{
    // Asks only for attributes and shares everything, so the open seldom clashes with other users
    // of the file. Backup semantics let folders be opened too, and links are followed.
    const HANDLE handle =
        ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD failure = ::GetLastError();
        if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) {
            return FileIdentity{};
        }
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    FILE_BASIC_INFO basic{};
    // Both queries use the same handle, so they describe one file even if the path is replaced
    // between them.
    const bool known = ::GetFileInformationByHandle(handle, &information) != 0 &&
                       ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0;
    ::CloseHandle(handle);
    if (!known) {
        return std::nullopt;
    }
    FileIdentity identity;
    identity.exists = true;
    identity.device = information.dwVolumeSerialNumber;
    identity.inode = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity.size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    identity.modifiedNs = Ticks(basic.LastWriteTime);
    identity.changedNs = Ticks(basic.ChangeTime);
    return identity;
}

}  // namespace fyllark::platform

#endif  // _WIN32
